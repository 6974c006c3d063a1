#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/elevation/ElevationSource.h"
#include "core/elevation/TileDownloadProgress.h"
#include "core/engine/CoverageResult.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/StationSurroundings.h"
#include "core/network/NetworkInputs.h"
#include "core/network/NetworkMap.h"
#include "core/raster/SignalRaster.h"
#include "core/run/RunDefaults.h"
#include "platform/tasks/Cancellation.h"

namespace vantorel {

// One site's share of a network: the result of a coverage run of it alone (the
// reaches per bearing; its grid of scores already dropped) and, when the network
// has a map, its values on the map's cells. What a batch keeps per site, and what
// the network's products are made from.
struct SiteProducts {
  CoverageResult result;
  std::optional<SiteRaster> raster;
};

// What a finished network run hands back.
struct NetworkRunOutcome {
  // The composed map; none when the runner was not asked for one.
  std::optional<NetworkMap> map;
  // Each site's result, in the sites' order, when the runner keeps them (the wedges
  // of every site); empty otherwise.
  std::vector<CoverageResult> results;
  // As CoverageRunOutcome has them, for the whole network.
  std::vector<std::string> missingTileKeys;
  DataGapCounts dataGaps;
  std::vector<UnusableCacheFile> unusableCacheFiles;
};

// A network run: the tiles of every site's circle fetched first, once for all,
// then the sites computed side by side, each exactly as a coverage run of it alone
// (CoverageRunner: the same samples, the same scores), its values resampled onto
// the map's cells and folded into the map as soon as it is done, so the memory
// held is the map plus, per worker, the one site it is computing.
//
// Work that computes the sites apart (a cluster's tasks, one process per share of
// the sites) makes the same products in pieces: planMap() once from the sites,
// runSite() per site, keeping its result and raster; later one NetworkComposer
// over the plan, fed every site's raster in any order, gives the very map run()
// gives, and a NetworkResult of it the very files (writeNetwork, writeNetworkFile).
//
// Thread safety: a runner is not changed by a run; several runs may share one.
struct NetworkRunner {
  struct Callbacks {
    // The downloads before any site (TileDownloadProgress).
    TileDownloadProgressCallback onDownload;
    // Once the tiles are at hand, before the first site starts.
    std::function<void()> onTerrainReady;
    // The sites finished so far and the fraction of the whole network done (every
    // site's bearings counted); one call at a time, from worker threads.
    std::function<void(std::size_t sitesDone, double fraction)> onProgress;
  };

  ElevationSource source;
  std::int64_t bearingCount = RunDefaults::bearingCount;
  std::int64_t samplesPerBearing = RunDefaults::samplesPerBearing;
  // Whether the run composes the map (NetworkRunOutcome::map) and whether it keeps
  // every site's result.
  bool composesMap = true;
  bool keepsResults = false;
  // The direction of the link each site is scored in, and so the map composed of
  // them (CoverageRunner::direction).
  LinkDirection direction = RunDefaults::direction;
  // What stands around the receiving station, for every site's run
  // (CoverageRunner::stationSurroundings); none: bare ground.
  std::shared_ptr<const StationSurroundings> stationSurroundings = {};

  // The map's cells for `sites` (SignalResampler::plan over their circles, anchored
  // on the first), with cells of `cellSizeMeters` or else the default
  // (SignalResampler::defaultCellSizeMeters of the sites). Every site shares the
  // radius of the first. Throws SignalRasterError as plan() does; callers plan
  // before a run to refuse early. Precondition: `sites` not empty.
  static SignalRasterLayout planMap(std::span<const SiteRunInputs> sites, std::int64_t samplesPerBearing,
                                    std::optional<double> cellSizeMeters);
  // The same from the sites' places and the radius they share, before their inputs
  // are resolved (a batch plans the whole map but reads only its own sites'
  // patterns). Precondition: `locations` not empty.
  static SignalRasterLayout planMap(std::span<const GeoCoordinate> locations, double radiusMeters,
                                    std::int64_t samplesPerBearing, std::optional<double> cellSizeMeters);

  // One site as the network computes it, `layout` the network's map (none: no
  // raster). Blocks until done; throws as CoverageRunner::run does. The source is
  // used as it is: its tiles are fetched first when it fetches any.
  SiteProducts runSite(const SiteRunInputs& site, const ModelSettings& modelSettings,
                       const SignalRasterLayout* layout,
                       const CoverageCalculator::ProgressCallback& onProgress,
                       const tasks::CancellationToken& cancellation) const;

  // The whole network, `layout` its map's cells (planMap; needed when composesMap).
  // Blocks until done. Throws TerrainUnavailableError when tiles could not be had,
  // the first failure of any site unchanged (the others stop once it is known), and
  // tasks::OperationCancelled once `cancellation` is cancelled. Precondition: every
  // site shares the first's model and radius.
  NetworkRunOutcome run(std::span<const SiteRunInputs> sites, const ModelSettings& modelSettings,
                        const std::optional<SignalRasterLayout>& layout, const Callbacks& callbacks,
                        const tasks::CancellationToken& cancellation) const;
};

}  // namespace vantorel
