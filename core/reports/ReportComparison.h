#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/elevation/DataGapCounts.h"
#include "core/elevation/ElevationSource.h"
#include "core/elevation/TileDownloadProgress.h"
#include "core/elevation/UnusableCacheFile.h"
#include "core/engine/CoverageBand.h"
#include "core/engine/AntennaOffsets.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/SiteParameters.h"
#include "core/engine/StationSurroundings.h"
#include "core/link/LinkDirection.h"
#include "core/reports/ErrorStatistics.h"
#include "core/reports/SignalReport.h"
#include "core/run/RunDefaults.h"
#include "platform/tasks/Cancellation.h"

namespace vantorel {

// One report beside the prediction for its place.
struct ComparedReport {
  SignalReport report;
  double distanceKm = 0.0;    // from the site along the path predicted
  double predictedDbm = 0.0;  // the path profile's score (its calibration offset included)
  double errorDb = 0.0;       // predicted − measured
  // The strongest band the prediction meets, as an index into
  // ReportComparison::modelBands; none below the weakest.
  std::optional<std::size_t> bandIndex;
  bool beyondAnalysisRange = false;  // farther out than the run's radius
};

// The figures of the reports within one distance of the site.
struct RingStatistics {
  double fromKm = 0.0;
  std::optional<double> toKm;  // none: open to the far side
  ErrorStatistics statistics;
};

// The figures of the reports whose prediction meets one band.
struct BandStatistics {
  std::optional<std::size_t> bandIndex;  // into ReportComparison::modelBands; none: no band
  ErrorStatistics statistics;
};

// Measured reports against the predictions for their places.
struct ReportComparison {
  // The rings' edges: 0–5, 5–10, 10–20, 20–40 and 40+ km. A report on an edge
  // belongs to the ring beyond it.
  static constexpr std::array<double, 5> ringEdgesKm = {0.0, 5.0, 10.0, 20.0, 40.0};

  SiteParameters siteParameters;
  ModelSettings modelSettings;
  // The direction of the link the predictions are levels of.
  LinkDirection direction = LinkDirection::talkOut;
  std::vector<CoverageBand> modelBands;  // the model's, ascending strength
  std::vector<ComparedReport> reports;   // in file order
  // The rows the file left out and the reports no prediction could be made for
  // (the site itself, a height the model cannot take), in line order.
  std::vector<SkippedReport> skipped;
  ErrorStatistics overall;
  std::vector<RingStatistics> rings;  // one per ring, nearest first
  // One per band of the model, strongest first, then the reports that meet none.
  std::vector<BandStatistics> bands;

  // The figures of `reports`, by ring and by band, as compare() makes them.
  void summarize();

  // "0–5 km", …, "40+ km".
  static std::string ringLabel(const RingStatistics& ring);
  // The band's label, or "No band" for the reports that meet none.
  std::string bandLabel(const BandStatistics& band) const;
  // The band's id, or none.
  std::optional<std::string> bandId(std::optional<std::size_t> bandIndex) const;
};

// What comparing hands back besides the comparison: what its terrain lacked, as a
// coverage run reports it (CoverageRunOutcome).
struct ReportComparisonOutcome {
  ReportComparison comparison;
  std::vector<std::string> missingTileKeys;
  DataGapCounts dataGaps;
  std::vector<UnusableCacheFile> unusableCacheFiles;
};

// Predicts every report's place exactly as `vantorel-cli profile` predicts a point
// with the same inputs (PathProfileRunner: the run's sample spacing and bearings,
// the same model and score), also beyond the radius, and compares. The tiles under
// all the paths are fetched first, together; the reports are then predicted in
// parallel. A report's height_m replaces the station's antenna height for its own
// path.
//
// Thread safety: a comparer is not changed by a comparison; several may share one.
struct ReportComparer {
  struct Callbacks {
    // The downloads before the predictions (TileDownloadProgress).
    TileDownloadProgressCallback onDownload;
    // Once the tiles are at hand, just before the predictions start.
    std::function<void()> onTerrainReady;
    // The fraction of the reports predicted, rising, one call at a time, on a worker
    // thread.
    std::function<void(double fractionCompleted)> onProgress;
  };

  ElevationSource source;
  std::int64_t bearingCount = RunDefaults::bearingCount;
  std::int64_t samplesPerBearing = RunDefaults::samplesPerBearing;
  // Whose level a report is compared with: the station's receiver hearing the
  // repeater (talk-out, as a signal report is mostly taken), the repeater's hearing
  // the station (talk-in), or the weaker of the two (PathProfileCalculator::direction).
  LinkDirection direction = RunDefaults::direction;
  // What stands around the receiving station (PathProfileRunner::stationSurroundings).
  std::shared_ptr<const StationSurroundings> stationSurroundings = {};

  // Blocks until done. The inputs must be ones a run accepts (RunRefusals) and the
  // model one of levels (not simpleLineOfSight; precondition). Throws
  // TerrainUnavailableError when tiles could not be had, the terrain lookups' own
  // failures unchanged, and tasks::OperationCancelled once `cancellation` is
  // cancelled.
  ReportComparisonOutcome compare(const SiteParameters& parameters, const ModelSettings& modelSettings,
                                  const AntennaOffsets& antenna, const SignalReportSet& reports,
                                  const Callbacks& callbacks, const tasks::CancellationToken& cancellation) const;
};

}  // namespace vantorel
