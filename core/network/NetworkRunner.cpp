#include "core/network/NetworkRunner.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/elevation/SRTMCell.h"
#include "core/engine/PropagationModelType.h"
#include "core/raster/SignalResampler.h"
#include "core/run/CoverageRunner.h"
#include "core/support/Precondition.h"

namespace vantorel {

namespace {

double radiusMetersOf(const SiteRunInputs& site) { return site.parameters.maxAnalysisRangeKm * 1000.0; }

std::vector<GeoCoordinate> locationsOf(std::span<const SiteRunInputs> sites) {
  std::vector<GeoCoordinate> locations;
  locations.reserve(sites.size());
  for (const SiteRunInputs& site : sites) locations.push_back(site.parameters.location);
  return locations;
}

// Every cell any site's circle touches, each once, sorted.
std::vector<SRTMCell> cellsOf(std::span<const SiteRunInputs> sites) {
  std::vector<SRTMCell> cells;
  for (const SiteRunInputs& site : sites) {
    const std::vector<SRTMCell> touched = SRTMCell::touchedByCircle(site.parameters.location, radiusMetersOf(site));
    cells.insert(cells.end(), touched.begin(), touched.end());
  }
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  return cells;
}

// The sites' progress as one fraction: each site's completed share of its bearings,
// summed. Reports one call at a time.
class NetworkProgress {
 public:
  NetworkProgress(std::size_t siteCount, std::function<void(std::size_t, double)> report)
      : fractions_(siteCount, 0.0), report_(std::move(report)) {}

  void site(std::size_t index, double fraction) {
    if (!report_) return;
    const std::lock_guard lock(mutex_);
    sum_ += fraction - fractions_[index];
    fractions_[index] = fraction;
    report_(done_, sum_ / static_cast<double>(fractions_.size()));
  }

  void finished(std::size_t index) {
    if (!report_) return;
    const std::lock_guard lock(mutex_);
    sum_ += 1.0 - fractions_[index];
    fractions_[index] = 1.0;
    ++done_;
    report_(done_, done_ == fractions_.size() ? 1.0 : sum_ / static_cast<double>(fractions_.size()));
  }

 private:
  std::vector<double> fractions_;
  std::function<void(std::size_t, double)> report_;
  std::mutex mutex_;
  double sum_ = 0.0;
  std::size_t done_ = 0;
};

}  // namespace

SignalRasterLayout NetworkRunner::planMap(std::span<const SiteRunInputs> sites, std::int64_t samplesPerBearing,
                                          std::optional<double> cellSizeMeters) {
  VANTOREL_PRECONDITION(!sites.empty(), "a network's map needs a site");
  return planMap(locationsOf(sites), radiusMetersOf(sites.front()), samplesPerBearing, cellSizeMeters);
}

SignalRasterLayout NetworkRunner::planMap(std::span<const GeoCoordinate> locations, double radiusMeters,
                                          std::int64_t samplesPerBearing, std::optional<double> cellSizeMeters) {
  VANTOREL_PRECONDITION(!locations.empty(), "a network's map needs a site");
  return SignalResampler::plan(
      locations, radiusMeters,
      cellSizeMeters.value_or(SignalResampler::defaultCellSizeMeters(locations, radiusMeters, samplesPerBearing)));
}

SiteProducts NetworkRunner::runSite(const SiteRunInputs& site, const ModelSettings& modelSettings,
                                    const SignalRasterLayout* layout,
                                    const CoverageCalculator::ProgressCallback& onProgress,
                                    const tasks::CancellationToken& cancellation) const {
  const CoverageRunner runner{source, bearingCount, samplesPerBearing, layout != nullptr, direction,
                              stationSurroundings};
  CoverageRunner::Callbacks callbacks;
  callbacks.onProgress = onProgress;
  CoverageRunOutcome outcome = runner.run(site.parameters, modelSettings, site.antennaOffsets(), callbacks, cancellation);
  // What the result says of the antenna, as a coverage run's does.
  outcome.result.antennaTilt = site.antennaTilt();
  SiteProducts products;
  if (layout != nullptr) {
    SiteRaster raster;
    raster.window = SignalResampler::window(*layout, site.parameters.location, radiusMetersOf(site));
    raster.values.resize(static_cast<std::size_t>(raster.window.cellCount()));
    SignalResampler::resampleWindow(*outcome.result.signalGrid, *layout, raster.window, raster.values);
    products.raster = std::move(raster);
  }
  // The grid is the bulk of a run's memory; the raster holds what the map needs.
  outcome.result.signalGrid.reset();
  products.result = std::move(outcome.result);
  return products;
}

NetworkRunOutcome NetworkRunner::run(std::span<const SiteRunInputs> sites, const ModelSettings& modelSettings,
                                     const std::optional<SignalRasterLayout>& layout, const Callbacks& callbacks,
                                     const tasks::CancellationToken& cancellation) const {
  VANTOREL_PRECONDITION(!composesMap || layout, "a network's map needs its layout");
  NetworkRunOutcome outcome;
  // The source counts over its whole life: readings before and after leave this run's.
  const DataGapCounts gapsBefore = source.dataGapCounts ? source.dataGapCounts() : DataGapCounts{};
  const std::size_t unusableBefore = source.unusableCacheFiles ? source.unusableCacheFiles().size() : 0;
  if (source.prefetchTiles && bearingCount > 0 && !sites.empty()) {
    const std::vector<SRTMCell> cells = cellsOf(sites);
    outcome.missingTileKeys = source.prefetchTiles(cells, callbacks.onDownload, cancellation);
  }
  cancellation.throwIfCancelled();
  if (callbacks.onTerrainReady) callbacks.onTerrainReady();

  // Each site then runs on tiles that are all at hand, without asking for them again.
  NetworkRunner siteRunner = *this;
  siteRunner.source = plainElevationSource(source.provider);
  // Elevation files read each site's blocks before it, as a run of it alone does.
  siteRunner.source.prepareDisc = source.prepareDisc;

  std::optional<NetworkComposer> composer;
  if (composesMap && !sites.empty()) {
    const PropagationModelType model = sites.front().parameters.propagationModel;
    composer.emplace(*layout, signalUnit(model), bands(model), sites.size());
  }
  if (keepsResults) outcome.results.resize(sites.size());

  // A site that fails stops the others: they are handed a token of the run's own,
  // cancelled on the first failure or when the caller cancels (seen after each
  // bearing). The first failure is what the run throws, not a sibling's
  // cancellation that it caused.
  const tasks::CancellationToken stop;
  std::mutex failureMutex;
  std::exception_ptr firstFailure;
  NetworkProgress progress(sites.size(), callbacks.onProgress);
  try {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, sites.size(), 1), [&](const auto& range) {
      for (std::size_t index = range.begin(); index != range.end(); ++index) {
        // While a worker waits for this site's bearings it takes only their tasks,
        // never another site: at most one site in hand per worker.
        tbb::this_task_arena::isolate([&] {
          try {
            stop.throwIfCancelled();
            SiteProducts products = siteRunner.runSite(
                sites[index], modelSettings, composesMap ? &*layout : nullptr,
                [&](double fraction) {
                  if (cancellation.isCancelled()) stop.cancel();
                  progress.site(index, fraction);
                },
                stop);
            if (composer) composer->add(index, *products.raster);
            if (keepsResults) outcome.results[index] = std::move(products.result);
            progress.finished(index);
          } catch (...) {
            {
              const std::lock_guard lock(failureMutex);
              if (!firstFailure && !stop.isCancelled()) firstFailure = std::current_exception();
            }
            stop.cancel();
            throw;
          }
        });
      }
    });
  } catch (...) {
    if (firstFailure) std::rethrow_exception(firstFailure);
    cancellation.throwIfCancelled();
    throw;
  }
  cancellation.throwIfCancelled();

  if (composer) outcome.map = std::move(*composer).finish();
  if (source.dataGapCounts) outcome.dataGaps = source.dataGapCounts().since(gapsBefore);
  if (source.unusableCacheFiles) {
    std::vector<UnusableCacheFile> unusable = source.unusableCacheFiles();
    const auto earlier = static_cast<std::ptrdiff_t>(std::min(unusableBefore, unusable.size()));
    outcome.unusableCacheFiles.assign(unusable.begin() + earlier, unusable.end());
  }
  return outcome;
}

}  // namespace vantorel
