/*
 * Predicts the level at the place of each signal report and sums up how far the predictions lie
 * from the measurements. compare() fetches the terrain for all places at once, predicts in
 * parallel into one slot per report, then walks the slots in order, so the result does not depend
 * on which task ended first. A report without a prediction carries a reason and joins the skipped
 * rows. summarize() comes after the reports and the sorted bands are in place, because it reads
 * both.
 */
#include "core/reports/ReportComparison.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "core/engine/PathProfileCalculator.h"
#include "core/run/PathProfileRunner.h"
#include "core/run/RunRefusals.h"
#include "core/support/Precondition.h"
#include "platform/tasks/ConcurrentTaskGroup.h"

namespace vantorel {

namespace {

// A sentence of the engine as a reason: "The destination is … point." → "the
// destination is … point".
std::string asReason(std::string_view sentence) {
  std::string reason(sentence);
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  if (!reason.empty() && reason.front() >= 'A' && reason.front() <= 'Z') {
    reason.front() = static_cast<char>(reason.front() - 'A' + 'a');
  }
  return reason;
}

std::string shortest(double value) {
  // Without a precision, to_chars writes the fewest digits that read back as the same double: 5.0
  // gives "5", 0.1 gives "0.1". That never needs 32 characters, so the error code is not looked
  // at.
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

// One report's prediction, or why there is none.
struct Prediction {
  double distanceMeters = 0.0;
  double score = 0.0;
  std::optional<std::size_t> bandIndex;
  bool beyondAnalysisRange = false;
  std::string skipReason;  // empty: predicted
};

// Reports per parallel task: enough to outweigh a task's cost, few enough to keep
// every worker busy to the end and the progress moving.
constexpr std::size_t reportsPerTask = 64;

// Walks outward for as long as the next edge is reached: 4.9 km stays in ring 0, 5.0 km gives ring
// 1 and 73 km ring 4. The size check comes first and leaves the last ring open.
std::size_t ringOf(double distanceKm) {
  const auto& edges = ReportComparison::ringEdgesKm;
  std::size_t ring = 0;
  while (ring + 1 < edges.size() && distanceKm >= edges[ring + 1]) {
    ++ring;
  }
  return ring;
}

}  // namespace

// Builds all figures anew from `reports` and `modelBands`, so a second call replaces the first
// one's rings and bands. `modelBands` must already be in ascending strength, since the band rows
// are made by running through it backwards.
void ReportComparison::summarize() {
  std::vector<double> all;
  all.reserve(reports.size());
  std::vector<std::vector<double>> byRing(ringEdgesKm.size());
  // Band i of modelBands at i; the reports that meet none at the end.
  std::vector<std::vector<double>> byBand(modelBands.size() + 1);
  for (const ComparedReport& compared : reports) {
    all.push_back(compared.errorDb);
    byRing[ringOf(compared.distanceKm)].push_back(compared.errorDb);
    byBand[compared.bandIndex.value_or(modelBands.size())].push_back(compared.errorDb);
  }
  overall = ErrorStatistics::of(all);
  rings.clear();
  for (std::size_t ring = 0; ring < ringEdgesKm.size(); ++ring) {
    const std::optional<double> toKm =
        ring + 1 < ringEdgesKm.size() ? std::optional<double>(ringEdgesKm[ring + 1]) : std::nullopt;
    rings.push_back(RingStatistics{ringEdgesKm[ring], toKm, ErrorStatistics::of(byRing[ring])});
  }
  bands.clear();
  // The test compares before it decrements, so three bands are visited as 2, 1, 0, and an empty
  // list is not entered. A plain `band >= 0` would hold forever for an unsigned index.
  for (std::size_t band = modelBands.size(); band-- > 0;) {
    bands.push_back(BandStatistics{band, ErrorStatistics::of(byBand[band])});
  }
  bands.push_back(BandStatistics{std::nullopt, ErrorStatistics::of(byBand.back())});
}

std::string ReportComparison::ringLabel(const RingStatistics& ring) {
  if (!ring.toKm) {
    return shortest(ring.fromKm) + "+ km";
  }
  return shortest(ring.fromKm) + "\u2013" + shortest(*ring.toKm) + " km";
}

std::string ReportComparison::bandLabel(const BandStatistics& band) const {
  // at() throws std::out_of_range for an index outside this comparison's modelBands.
  return band.bandIndex ? modelBands.at(*band.bandIndex).label : std::string("No band");
}

std::optional<std::string> ReportComparison::bandId(std::optional<std::size_t> bandIndex) const {
  return bandIndex ? std::optional<std::string>(modelBands.at(*bandIndex).id) : std::nullopt;
}

ReportComparisonOutcome ReportComparer::compare(const SiteParameters& parameters, const ModelSettings& modelSettings,
                                                const AntennaOffsets& antenna, const SignalReportSet& reportSet,
                                                const Callbacks& callbacks,
                                                const tasks::CancellationToken& cancellation) const {
  VANTOREL_PRECONDITION(parameters.propagationModel != PropagationModelType::simpleLineOfSight,
                        "reports are compared with a model of levels");
  ReportComparisonOutcome outcome;
  // The source counts over its whole life: readings before and after leave this one's.
  const DataGapCounts gapsBefore = source.dataGapCounts ? source.dataGapCounts() : DataGapCounts{};
  const std::size_t unusableBefore = source.unusableCacheFiles ? source.unusableCacheFiles().size() : 0;

  const std::vector<SignalReport>& reports = reportSet.reports;
  const PathProfileRunner runner{source, bearingCount, samplesPerBearing, direction, stationSurroundings};
  std::vector<GeoCoordinate> places;
  places.reserve(reports.size());
  for (const SignalReport& report : reports) {
    places.push_back(report.location);
  }
  outcome.missingTileKeys = runner.fetchTilesUnder(parameters, places, callbacks.onDownload, cancellation);
  places = {};
  if (callbacks.onTerrainReady) {
    // A cancellation that came in during the download ends the comparison here, before the caller
    // is told that predictions start.
    cancellation.throwIfCancelled();
    callbacks.onTerrainReady();
  }

  // Sized in full before the tasks start: they hold references into it, which growing the vector
  // would break.
  std::vector<Prediction> predictions(reports.size());
  const auto predict = [&](const SignalReport& report, Prediction& prediction) {
    // `parameters` is shared by the tasks, so a report's own height goes into a copy.
    SiteParameters own = parameters;
    if (report.stationHeightMeters) {
      own.receiverHeightAboveGroundMeters = *report.stationHeightMeters;
      // The other inputs passed before the comparison; the height is this report's.
      if (const auto refused = RunRefusals::check(own, std::nullopt, modelSettings)) {
        prediction.skipReason = "height_m " + shortest(*report.stationHeightMeters) + ": " + asReason(refused->message);
        return;
      }
    }
    // A PathProfileError costs only this report its prediction. Other exceptions leave predict()
    // and are not turned into a skip reason.
    try {
      const PathProfile profile = runner.runFetched(own, modelSettings, report.location, antenna);
      prediction.distanceMeters = profile.distanceMeters;
      prediction.score = profile.score;
      prediction.beyondAnalysisRange = profile.beyondAnalysisRange;
      if (profile.band) {
        const auto found = std::find_if(profile.bands.begin(), profile.bands.end(),
                                        [&profile](const CoverageBand& band) { return band.id == profile.band->id; });
        prediction.bandIndex = static_cast<std::size_t>(found - profile.bands.begin());
      }
      // An infinite or NaN score would pass through the subtraction into errorDb and on into the
      // statistics.
      if (!std::isfinite(prediction.score)) {
        prediction.skipReason = "the model gives no level for this place";
      }
    } catch (const PathProfileError& error) {
      prediction.skipReason = error.kind() == PathProfileError::Kind::destinationIsSite
                                  ? "the report is at the site itself, where nothing is predicted"
                                  : asReason(error.what());
    }
  };

  // Rounds up, so a partly filled last task counts: 130 reports give 193 / 64 = 3 tasks of 64, 64
  // and 2. No reports give no tasks.
  const std::size_t taskCount = (reports.size() + reportsPerTask - 1) / reportsPerTask;
  std::size_t predicted = 0;
  tasks::runConcurrently(
      taskCount,
      [&](std::size_t task) {
        const std::size_t first = task * reportsPerTask;
        const std::size_t last = std::min(reports.size(), first + reportsPerTask);
        for (std::size_t i = first; i < last; ++i) {
          cancellation.throwIfCancelled();
          // Each task writes its own reports' slots only.
          predict(reports[i], predictions[i]);
        }
        return last - first;
      },
      [&](std::size_t, std::size_t done) {
        // `predicted` has no lock and relies on these calls coming one at a time. Skipped reports
        // count as done too, so the fraction ends at 1. The division is reached only after a task,
        // hence with at least one report.
        predicted += done;
        if (callbacks.onProgress) {
          callbacks.onProgress(static_cast<double>(predicted) / static_cast<double>(reports.size()));
        }
      });

  ReportComparison& comparison = outcome.comparison;
  comparison.siteParameters = parameters;
  comparison.modelSettings = modelSettings;
  comparison.direction = direction;
  comparison.modelBands = bands(parameters.propagationModel);
  // Must come before summarize(), which lists the bands from the back to put the strongest first.
  std::stable_sort(comparison.modelBands.begin(), comparison.modelBands.end(),
                   [](const CoverageBand& a, const CoverageBand& b) { return a.strength < b.strength; });
  comparison.skipped = reportSet.skipped;
  comparison.reports.reserve(reports.size());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const Prediction& prediction = predictions[i];
    if (!prediction.skipReason.empty()) {
      comparison.skipped.push_back(SkippedReport{reports[i].lineNumber, prediction.skipReason});
      continue;
    }
    ComparedReport compared;
    compared.report = reports[i];
    compared.distanceKm = prediction.distanceMeters / 1000.0;
    compared.predictedDbm = prediction.score;
    // Positive when the model promises more than was heard: -90 predicted against -100 measured
    // gives +10.
    compared.errorDb = prediction.score - reports[i].measuredDbm;
    compared.bandIndex = prediction.bandIndex;
    compared.beyondAnalysisRange = prediction.beyondAnalysisRange;
    comparison.reports.push_back(std::move(compared));
  }
  // The file's own skipped rows come first in the list and those found here were appended, so the
  // two are merged by line: 3 and 9 with 5 become 3, 5, 9. Entries on the same line keep that
  // order.
  std::stable_sort(comparison.skipped.begin(), comparison.skipped.end(),
                   [](const SkippedReport& a, const SkippedReport& b) { return a.lineNumber < b.lineNumber; });
  comparison.summarize();

  if (source.dataGapCounts) {
    outcome.dataGaps = source.dataGapCounts().since(gapsBefore);
  }
  if (source.unusableCacheFiles) {
    // The list only grows, each file once, in the order found.
    std::vector<UnusableCacheFile> unusable = source.unusableCacheFiles();
    // With 2 files listed before and 5 now, the last 3 are handed back. The smaller of the two
    // sizes keeps the start within the list.
    const auto earlier = static_cast<std::ptrdiff_t>(std::min(unusableBefore, unusable.size()));
    outcome.unusableCacheFiles.assign(unusable.begin() + earlier, unusable.end());
  }
  return outcome;
}

}  // namespace vantorel
