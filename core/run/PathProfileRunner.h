#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/elevation/ElevationSource.h"
#include "core/elevation/TileDownloadProgress.h"
#include "core/engine/CoverageCalculator.h"
#include "core/engine/PathProfile.h"
#include "core/engine/PathProfileCalculator.h"
#include "core/run/RunDefaults.h"
#include "platform/tasks/Cancellation.h"

namespace vantorel {

// A path profile as the window and the command line make it: at the spacing of the
// run it belongs to (its bearings and samples), with the tiles under the path made
// sure of before any height is read, as a coverage run makes sure of its circle.
// Fetched that way, tiles come several at a time with the downloads reported, and an
// unreachable one fails the profile naming the tile and the folder to put it in.
//
// Thread safety: a runner is not changed by a profile; several may share one.
struct PathProfileRunner {
  ElevationSource source;
  std::int64_t bearingCount = RunDefaults::bearingCount;
  std::int64_t samplesPerBearing = RunDefaults::samplesPerBearing;
  LinkDirection direction = RunDefaults::direction;  // PathProfileCalculator::direction
  // What stands around the receiving station (CoverageCalculator::stationSurroundings);
  // none: bare ground.
  std::shared_ptr<const StationSurroundings> stationSurroundings = {};

  // Blocks until done. Throws what PathProfileCalculator::computeProfile throws,
  // TerrainUnavailableError when tiles could not be had, and
  // tasks::OperationCancelled once `cancellation` is cancelled while they download.
  PathProfile run(const SiteParameters& parameters, const ModelSettings& modelSettings,
                  const GeoCoordinate& destination, const AntennaOffsets& antenna,
                  const TileDownloadProgressCallback& onDownload, const tasks::CancellationToken& cancellation) const;

  // Many profiles from one site, as run() makes each, with all their tiles fetched
  // together first: fetchTilesUnder() the paths to every destination (several tiles
  // at a time, the downloads reported, as a coverage run fetches its circle), then
  // runFetched() for each, which reads the heights as they are. A destination the
  // calculator refuses (PathProfileError) adds no tile. Returns the sorted keys of
  // the cells that have no tile; throws TerrainUnavailableError and
  // tasks::OperationCancelled as run() does.
  std::vector<std::string> fetchTilesUnder(const SiteParameters& parameters,
                                           std::span<const GeoCoordinate> destinations,
                                           const TileDownloadProgressCallback& onDownload,
                                           const tasks::CancellationToken& cancellation) const;
  // run() over tiles already fetched. Throws what PathProfileCalculator::computeProfile
  // throws.
  PathProfile runFetched(const SiteParameters& parameters, const ModelSettings& modelSettings,
                         const GeoCoordinate& destination, const AntennaOffsets& antenna) const;

 private:
  PathProfileCalculator calculator(std::shared_ptr<ElevationProviding> terrain) const;
};

}  // namespace vantorel
