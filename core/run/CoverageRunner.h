#pragma once

#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "core/elevation/ElevationSource.h"
#include "core/elevation/TileDownloadProgress.h"
#include "core/engine/CoverageCalculator.h"
#include "core/engine/CoverageResult.h"
#include "core/engine/SiteParameters.h"
#include "core/run/RunDefaults.h"
#include "platform/tasks/Cancellation.h"

namespace vantorel {

// What a finished run hands back.
struct CoverageRunOutcome {
  CoverageResult result;
  // Sorted keys of the run's cells that have no tile: those areas were read as sea
  // level. Only this run's, whatever the source fetched for earlier ones.
  std::vector<std::string> missingTileKeys;
  // The run's terrain samples and those that fell in data gaps (read as 0 m), and
  // the cache files set aside while its tiles were fetched: what the source counted
  // between the run's start and its end. A source that answers other work at the
  // same time (a path profile) counts that work in too.
  DataGapCounts dataGaps;
  std::vector<UnusableCacheFile> unusableCacheFiles;
};

// A coverage run as the window and the command line make it: first every tile the
// analysis circle touches is made sure of (SRTMCell::touchedByCircle, fetched
// through the source's prefetchTiles, several at a time), and the rest of its
// terrain prepared (prepareDisc: elevation files' blocks), then the calculator runs
// over terrain that is all at hand. Checked inputs are the caller's business
// (RunRefusals).
//
// Thread safety: a runner is not changed by a run; several runs may share one.
struct CoverageRunner {
  struct Callbacks {
    // The downloads before the calculation (TileDownloadProgress).
    TileDownloadProgressCallback onDownload;
    // Once the tiles are at hand, just before the calculation starts (also when
    // nothing needed fetching).
    std::function<void()> onTerrainReady;
    // The calculation's completed fraction (CoverageCalculator::ProgressCallback).
    CoverageCalculator::ProgressCallback onProgress;
  };

  ElevationSource source;
  std::int64_t bearingCount = RunDefaults::bearingCount;
  std::int64_t samplesPerBearing = RunDefaults::samplesPerBearing;
  bool keepsSignalGrid = true;  // CoverageCalculator::keepsSignalGrid
  LinkDirection direction = RunDefaults::direction;  // CoverageCalculator::direction
  // What stands around the receiving station (CoverageCalculator::stationSurroundings);
  // none: bare ground.
  std::shared_ptr<const StationSurroundings> stationSurroundings = {};

  // Blocks until done. Throws TerrainUnavailableError when tiles could not be had,
  // the calculation's own failures unchanged, and tasks::OperationCancelled once
  // `cancellation` is cancelled (downloads abandoned, no bearing started after).
  // The model is made with `modelSettings` (CoverageCalculator::computeCoverage).
  CoverageRunOutcome run(const SiteParameters& parameters, const ModelSettings& modelSettings,
                         const AntennaOffsets& antenna,
                         const Callbacks& callbacks, const tasks::CancellationToken& cancellation) const;
};

}  // namespace vantorel
