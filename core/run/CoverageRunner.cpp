#include "core/run/CoverageRunner.h"

#include <algorithm>
#include <cstddef>

#include "core/run/TerrainNotes.h"

namespace vantorel {

CoverageRunOutcome CoverageRunner::run(const SiteParameters& parameters, const ModelSettings& modelSettings,
                                       const AntennaOffsets& antenna,
                                       const Callbacks& callbacks,
                                       const tasks::CancellationToken& cancellation) const {
  CoverageRunOutcome outcome;
  // The source counts over its whole life: readings before and after leave this run's.
  const DataGapCounts gapsBefore = source.dataGapCounts ? source.dataGapCounts() : DataGapCounts{};
  const std::size_t unusableBefore = source.unusableCacheFiles ? source.unusableCacheFiles().size() : 0;
  // Without bearings nothing is looked up, so nothing needs fetching.
  if (source.prefetchTiles && bearingCount > 0) {
    const std::vector<SRTMCell> cells =
        SRTMCell::touchedByCircle(parameters.location, parameters.maxAnalysisRangeKm * 1000.0);
    outcome.missingTileKeys = source.prefetchTiles(cells, callbacks.onDownload, cancellation);
  }
  if (source.prepareDisc && bearingCount > 0) {
    cancellation.throwIfCancelled();
    source.prepareDisc(parameters.location, parameters.maxAnalysisRangeKm * 1000.0);
  }
  if (callbacks.onTerrainReady) {
    cancellation.throwIfCancelled();
    callbacks.onTerrainReady();
  }
  CoverageCalculator calculator(source.provider);
  calculator.bearingCount = bearingCount;
  calculator.samplesPerBearing = samplesPerBearing;
  calculator.keepsSignalGrid = keepsSignalGrid;
  calculator.direction = direction;
  calculator.stationSurroundings = stationSurroundings;
  outcome.result =
      calculator.computeCoverage(parameters, modelSettings, antenna, callbacks.onProgress, cancellation);
  if (source.dataGapCounts) {
    outcome.dataGaps = source.dataGapCounts().since(gapsBefore);
  }
  if (source.unusableCacheFiles) {
    // The list only grows, each file once, in the order found.
    std::vector<UnusableCacheFile> unusable = source.unusableCacheFiles();
    const auto earlier = static_cast<std::ptrdiff_t>(std::min(unusableBefore, unusable.size()));
    outcome.unusableCacheFiles.assign(unusable.begin() + earlier, unusable.end());
  }
  outcome.result.terrainNotes = TerrainNotes::ofRun(outcome.missingTileKeys, outcome.dataGaps);
  return outcome;
}

}  // namespace vantorel
