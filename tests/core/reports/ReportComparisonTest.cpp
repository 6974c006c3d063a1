// Comparing reports with the predictions: each is the path profile's score for its
// place to the last bit, in parallel as in series; reports built from the program's
// own predictions plus a known offset give that offset back; heights, rings, bands,
// the tiles fetched, the rows no prediction serves, cancellation and failures.

#include "core/reports/ReportComparison.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/elevation/SRTMCell.h"
#include "core/engine/PathProfileCalculator.h"
#include "core/geodesy/GeoMath.h"
#include "core/run/PathProfileRunner.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel {
namespace {

using testing::HillTerrain;
using testing::RidgeTerrain;
using testing::ScriptedTerrain;
using testing::SyntheticLookupError;

// The origin of every path in these tests. It lies in the one-degree cell whose south-west corner
// is 36°N 119°W, and the fetch test names the cell to its south by number, so moving the site
// means changing that test too.
const GeoCoordinate site{36.578581, -118.291995};

SiteParameters siteParameters(PropagationModelType model = PropagationModelType::terrainDiffraction) {
  return SiteParameters(site, 30.48, 6.0, 50.0, 146.52, 30.0, model, 1.5, 0.0);
}

// Rolling ground with a ridge to the east.
std::shared_ptr<ElevationProviding> terrain() {
  // The ridge runs 0.1° east of the site, about 8.9 km at this latitude, so paths heading east
  // meet it only if their report is further out than that.
  return std::make_shared<RidgeTerrain>(site.longitude + 0.1, 350.0, 0.015);
}

// A source that records the cells it is asked to fetch.
struct RecordingSource {
  ElevationSource source;
  // One entry per call, so the outer size counts the fetches and each entry holds the cells of
  // one. It is held by shared pointer so that every copy of the callback writes to the same log.
  std::shared_ptr<std::vector<std::vector<SRTMCell>>> fetches = std::make_shared<std::vector<std::vector<SRTMCell>>>();

  explicit RecordingSource(std::shared_ptr<ElevationProviding> provider) {
    source.provider = std::move(provider);
    // Captures the log's pointer and not the struct, so the callback stays valid when the source
    // or the callback is copied or moved elsewhere.
    source.prefetchTiles = [fetches = fetches](std::span<const SRTMCell> cells, const TileDownloadProgressCallback&,
                                               const tasks::CancellationToken&) {
      fetches->emplace_back(cells.begin(), cells.end());
      // An empty list tells the caller that no tile is missing.
      return std::vector<std::string>{};
    };
  }
};

// Reports on a spiral out to 70 km (past the 30 km radius), so the paths cross the
// ridge, the rings and the bands.
std::vector<SignalReport> spiral(std::size_t count, double measuredDbm = -90.0) {
  std::vector<SignalReport> reports;
  for (std::size_t i = 0; i < count; ++i) {
    // Steps of 37° share no factor with 360, so the bearings only repeat after 360 reports.
    const double bearing = std::fmod(static_cast<double>(i) * 37.0, 360.0);
    // Starts at 300 m and not at 0, because a report at the site itself is left out of a
    // comparison. With 300 reports the step is about 233 m, and those from index 128 (30 167 m) on
    // lie past the 30 km radius.
    const double distance = 300.0 + 70000.0 * static_cast<double>(i) / static_cast<double>(count);
    reports.push_back(SignalReport{static_cast<std::int64_t>(i) + 2, GeoMath::destination(site, bearing, distance),
                                   measuredDbm, std::nullopt});
  }
  return reports;
}

SignalReportSet setOf(std::vector<SignalReport> reports) {
  SignalReportSet set;
  set.reports = std::move(reports);
  return set;
}

// Every test compares through here, so all of them run with the same two comparer sizes. Tests
// that pass no callbacks or token get empty ones and a token nobody cancels.
ReportComparisonOutcome compareWith(const ElevationSource& source, const SiteParameters& parameters,
                                    const ModelSettings& settings, const SignalReportSet& reports,
                                    const ReportComparer::Callbacks& callbacks = {},
                                    const tasks::CancellationToken& cancellation = {}) {
  const ReportComparer comparer{source, 72, 120};
  return comparer.compare(parameters, settings, {}, reports, callbacks, cancellation);
}

TEST(ReportComparison, EachPredictionIsThePathProfilesScoreForItsPlace) {
  const auto provider = terrain();
  const std::vector<SignalReport> reports = spiral(300);
  for (const auto model : {PropagationModelType::terrainDiffraction, PropagationModelType::longleyRice}) {
    const SiteParameters parameters = siteParameters(model);
    const ReportComparison comparison =
        compareWith(plainElevationSource(provider), parameters, ModelSettings{}, setOf(reports)).comparison;
    // Stops here on a different count, since the loop below reads both lists by the same index and
    // needs them in the same order.
    ASSERT_EQ(comparison.reports.size(), reports.size());
    // One calculator working through the reports in turn is the reference. The scores are compared
    // with ==, so the comparer has to do the same arithmetic for each place, not merely come
    // close.
    PathProfileCalculator calculator(provider);
    bool beyond = false;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const PathProfile profile = calculator.computeProfile(parameters, reports[i].location);
      const ComparedReport& compared = comparison.reports[i];
      EXPECT_EQ(compared.report, reports[i]);
      EXPECT_EQ(compared.predictedDbm, profile.score) << i;
      // Predicted less measured: a prediction of -85 dBm against a measured -90 dBm is an error of
      // +5 dB, too strong.
      EXPECT_EQ(compared.errorDb, profile.score - reports[i].measuredDbm);
      EXPECT_EQ(compared.distanceKm, profile.distanceMeters / 1000.0);
      EXPECT_EQ(compared.beyondAnalysisRange, profile.beyondAnalysisRange);
      // Both have a band or neither has, which must hold before the index is dereferenced below.
      ASSERT_EQ(compared.bandIndex.has_value(), profile.band.has_value());
      if (profile.band) {
        EXPECT_EQ(comparison.modelBands[*compared.bandIndex].id, profile.band->id);
      }
      beyond = beyond || profile.beyondAnalysisRange;
    }
    EXPECT_TRUE(beyond) << "reports beyond the radius are predicted too";
  }
}

// The dB measured are the program's own predictions plus 7.25 dB, give or take 2 dB
// in turn: the fit gives the 7.25 dB back and, applied, leaves no bias and the 2 dB.
TEST(ReportComparison, ItsOwnPredictionsPlusAnOffsetGiveTheOffsetBack) {
  const auto provider = terrain();
  const SiteParameters parameters = siteParameters();
  constexpr double offset = 7.25;
  std::vector<SignalReport> reports = spiral(400);
  PathProfileCalculator calculator(provider);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    // Alternating signs cancel only over an even number of reports: 400 gives 200 of each, and an
    // odd count would shift the mean away from the offset.
    const double scatter = i % 2 == 0 ? 2.0 : -2.0;
    reports[i].measuredDbm = calculator.computeProfile(parameters, reports[i].location).score + offset + scatter;
  }
  const ReportComparison fitted =
      compareWith(plainElevationSource(provider), parameters, ModelSettings{}, setOf(reports)).comparison;
  EXPECT_EQ(fitted.overall.count, 400);
  // The errors are -9.25 dB for even reports and -5.25 dB for odd ones, so the mean is -7.25 and
  // the offset that cancels it is +7.25.
  EXPECT_NEAR(fitted.overall.meanErrorDb, -offset, 1e-9);
  EXPECT_NEAR(fitted.overall.calibrationOffsetDb, offset, 1e-9);
  // Bias and spread add as squares: 52.5625 + 4 = 56.5625, whose root is about 7.52 dB.
  EXPECT_NEAR(fitted.overall.rmseDb, std::sqrt(offset * offset + 4.0), 1e-9);
  EXPECT_NEAR(fitted.overall.stdDevDb, 2.0, 1e-9);
  EXPECT_NEAR(fitted.overall.rmseAfterOffsetDb, 2.0, 1e-9);
  // Half the absolute errors are 5.25 and half 9.25, so the tolerance accepts a median anywhere
  // from one to the other.
  EXPECT_NEAR(fitted.overall.medianAbsErrorDb, offset, 2.0 + 1e-9);

  ModelSettings calibrated;
  // The fitted offset goes back in with the sign it came out with. It raises each prediction by
  // 7.25 dB, which leaves errors of -2 and +2 dB.
  calibrated.calibrationOffsetDb = fitted.overall.calibrationOffsetDb;
  const ReportComparison applied =
      compareWith(plainElevationSource(provider), parameters, calibrated, setOf(reports)).comparison;
  EXPECT_NEAR(applied.overall.meanErrorDb, 0.0, 1e-9);
  EXPECT_NEAR(applied.overall.rmseDb, 2.0, 1e-9);
  EXPECT_NEAR(applied.overall.calibrationOffsetDb, 0.0, 1e-9);
  EXPECT_NEAR(applied.overall.medianAbsErrorDb, 2.0, 1e-9);
}

TEST(ReportComparison, RingsAndBandsGroupTheReports) {
  const auto provider = std::make_shared<testing::FlatTerrain>(100.0);
  // On flat ground the level falls with distance alone, through every band: the
  // strongest to 26 km, then good at 28 km, marginal to 34 km, none beyond the
  // horizon's shadow.
  std::vector<SignalReport> reports;
  // 4.999 and 5.001 lie 2 m apart on either side of the 5 km ring edge, and 39 and 40.001 on
  // either side of the last one. The order matters: the first two must be the whole of the first
  // ring.
  const double distancesKm[] = {1.0,  4.999, 5.001, 12.0, 19.5, 25.0,   26.0, 28.0,
                                30.0, 32.0,  34.0,  39.0, 40.001, 55.0, 300.0};
  for (std::size_t i = 0; i < std::size(distancesKm); ++i) {
    reports.push_back(SignalReport{static_cast<std::int64_t>(i + 2),
                                   GeoMath::destination(site, 90.0, distancesKm[i] * 1000.0), -100.0, std::nullopt});
  }
  SiteParameters parameters = siteParameters();
  // The distances at which the bands change depend on this power. Another value moves reports
  // between bands and may leave one empty, which the band loop below rejects.
  parameters.transmitPowerWatts = 0.5;
  const ReportComparison comparison =
      compareWith(plainElevationSource(provider), parameters, ModelSettings{}, setOf(reports)).comparison;
  ASSERT_EQ(comparison.rings.size(), 5u);
  const std::int64_t perRing[] = {2, 1, 2, 7, 3};
  for (std::size_t ring = 0; ring < 5; ++ring) {
    EXPECT_EQ(comparison.rings[ring].fromKm, ReportComparison::ringEdgesKm[ring]);
    EXPECT_EQ(comparison.rings[ring].statistics.count, perRing[ring]) << ring;
  }
  EXPECT_EQ(comparison.rings[0].toKm, 5.0);
  // The last ring has no outer edge, so the report at 300 km still counts in it.
  EXPECT_EQ(comparison.rings[4].toKm, std::nullopt);
  EXPECT_EQ(comparison.rings[0].statistics.meanErrorDb,
            ErrorStatistics::of(std::vector<double>{comparison.reports[0].errorDb, comparison.reports[1].errorDb})
                .meanErrorDb);

  // Strongest band first, then the reports that meet none; every report in one.
  ASSERT_EQ(comparison.bands.size(), comparison.modelBands.size() + 1);
  std::int64_t total = 0;
  for (std::size_t b = 0; b < comparison.bands.size(); ++b) {
    const BandStatistics& band = comparison.bands[b];
    if (b + 1 < comparison.bands.size()) {
      ASSERT_TRUE(band.bandIndex.has_value());
      // The model's bands run from weakest to strongest and the statistics the other way: with
      // three model bands, entries 0, 1 and 2 carry indices 2, 1 and 0, and entry 3 carries none.
      EXPECT_EQ(*band.bandIndex, comparison.modelBands.size() - 1 - b);
    } else {
      EXPECT_FALSE(band.bandIndex.has_value());
    }
    std::int64_t members = 0;
    for (const ComparedReport& compared : comparison.reports) {
      // Two empty optionals compare equal, so the same line counts the reports without a band for
      // the last entry.
      members += compared.bandIndex == band.bandIndex;
    }
    EXPECT_EQ(band.statistics.count, members);
    EXPECT_GT(members, 0) << "each band and none has reports on this line";
    total += members;
  }
  // With the counts per band checked above, this shows that no report is dropped or counted twice.
  EXPECT_EQ(total, static_cast<std::int64_t>(reports.size()));
}

TEST(ReportComparison, AReportsHeightIsItsStationsAndOneTheModelRefusesIsLeftOut) {
  const auto provider = terrain();
  SiteParameters parameters = siteParameters(PropagationModelType::longleyRice);
  std::vector<SignalReport> reports = spiral(3);
  reports[0].stationHeightMeters = 12.0;
  // Refusing one height must not end the comparison: this report moves to the skipped list and the
  // third one takes index 1 in the results.
  reports[1].stationHeightMeters = 0.2;  // below what Longley-Rice takes
  SignalReportSet set = setOf(reports);
  set.skipped = {{3, "no level"}, {9, "no latitude"}};
  const ReportComparison comparison =
      compareWith(plainElevationSource(provider), parameters, ModelSettings{}, set).comparison;
  ASSERT_EQ(comparison.reports.size(), 2u);
  SiteParameters high = parameters;
  high.receiverHeightAboveGroundMeters = 12.0;
  PathProfileCalculator calculator(provider);
  EXPECT_EQ(comparison.reports[0].predictedDbm, calculator.computeProfile(high, reports[0].location).score);
  // This report gives no height, so the parameters' own receiver height applies.
  EXPECT_EQ(comparison.reports[1].predictedDbm, calculator.computeProfile(parameters, reports[2].location).score);
  // The file's and the prediction's, in line order.
  EXPECT_EQ(comparison.skipped,
            (std::vector<SkippedReport>{
                {3, "no level"},
                {3, "height_m 0.2: receiver height must be from 0.5 to 3000 m above ground for the Longley-Rice model"},
                {9, "no latitude"}}));
}

TEST(ReportComparison, AReportAtTheSiteIsLeftOutWithItsReason) {
  const SignalReportSet set = setOf({SignalReport{7, site, -50.0, std::nullopt}, spiral(1).front()});
  const ReportComparison comparison =
      compareWith(plainElevationSource(terrain()), siteParameters(), ModelSettings{}, set).comparison;
  EXPECT_EQ(comparison.reports.size(), 1u);
  EXPECT_EQ(comparison.skipped,
            (std::vector<SkippedReport>{{7, "the report is at the site itself, where nothing is predicted"}}));
}

TEST(ReportComparison, NoReportsGiveFiguresOfNone) {
  const ReportComparison comparison =
      compareWith(plainElevationSource(terrain()), siteParameters(), ModelSettings{}, SignalReportSet{}).comparison;
  // An empty set is not an error: the figures are NaN, while all five rings and all four band
  // entries are still there with nothing in them.
  EXPECT_EQ(comparison.overall.count, 0);
  EXPECT_TRUE(std::isnan(comparison.overall.meanErrorDb));
  EXPECT_EQ(comparison.rings.size(), 5u);
  EXPECT_EQ(comparison.bands.size(), 4u);
}

// The tiles under the paths, and no more: one fetch for all the reports, before any
// height is read, holding the cell of a report far out but not the circle around it.
TEST(ReportComparison, FetchesTheTilesUnderAllThePathsOnceFirst) {
  // Atomic because the terrain may be read from several threads at once while the comparison runs.
  std::atomic<bool> fetched{false};
  std::atomic<bool> readBeforeFetch{false};
  RecordingSource recording(std::make_shared<ScriptedTerrain>([&](const GeoCoordinate&) {
    if (!fetched) readBeforeFetch = true;
    return 100.0;
  }));
  // The recorder is copied out before its slot is overwritten, so the wrapper below can call it.
  // The wrapper holds references to locals, which outlive the comparison.
  const auto recordingFetch = recording.source.prefetchTiles;
  recording.source.prefetchTiles = [&](std::span<const SRTMCell> cells, const TileDownloadProgressCallback& onDownload,
                                       const tasks::CancellationToken& cancellation) {
    auto missing = recordingFetch(cells, onDownload, cancellation);
    // Set only after the fetch has returned, so a height read while it is still under way counts
    // as too early.
    fetched = true;
    return missing;
  };
  // The site lies in N36W119; one report 150 km north-east, in N37W117.
  const GeoCoordinate far = GeoMath::destination(site, 45.0, 150000.0);
  const SignalReportSet set = setOf({SignalReport{2, GeoMath::destination(site, 0.0, 2000.0), -80.0, std::nullopt},
                                     SignalReport{3, far, -120.0, std::nullopt}});
  int terrainReady = 0;
  ReportComparer::Callbacks callbacks;
  callbacks.onTerrainReady = [&] {
    EXPECT_TRUE(fetched);
    ++terrainReady;
  };
  const ReportComparison comparison = compareWith(recording.source, siteParameters(), ModelSettings{}, set, callbacks).comparison;
  EXPECT_EQ(comparison.reports.size(), 2u);
  EXPECT_EQ(terrainReady, 1);
  EXPECT_FALSE(readBeforeFetch);
  ASSERT_EQ(recording.fetches->size(), 1u);
  const std::vector<SRTMCell>& cells = recording.fetches->front();
  EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
  // A set drops duplicates, so equal sizes mean each cell is listed once, although both paths
  // start in the site's cell.
  EXPECT_EQ(std::set<SRTMCell>(cells.begin(), cells.end()).size(), cells.size());
  EXPECT_NE(std::find(cells.begin(), cells.end(), SRTMCell::containing(far)), cells.end());
  EXPECT_NE(std::find(cells.begin(), cells.end(), SRTMCell::containing(site)), cells.end());
  // The 150 km circle reaches down to about 35.2°N and would touch this cell, but paths leading
  // north and north-east do not.
  EXPECT_EQ(std::find(cells.begin(), cells.end(), SRTMCell(35, -119)), cells.end()) << "south of the site";
  EXPECT_LT(cells.size(), SRTMCell::touchedByCircle(site, 150000.0).size());
}

TEST(ReportComparison, ProgressRisesToOneCancellationAndFailuresStopIt) {
  const SignalReportSet set = setOf(spiral(500));
  std::vector<double> fractions;
  ReportComparer::Callbacks callbacks;
  // The vector has no lock, so this relies on the progress calls never overlapping.
  callbacks.onProgress = [&fractions](double fraction) { fractions.push_back(fraction); };
  (void)compareWith(plainElevationSource(terrain()), siteParameters(), ModelSettings{}, set, callbacks);
  ASSERT_FALSE(fractions.empty());
  // Equal neighbours pass: progress may stand still but not fall back.
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_EQ(fractions.back(), 1.0);

  // Cancelled before the comparison starts, so the outcome does not depend on timing.
  const tasks::CancellationToken cancelled;
  cancelled.cancel();
  EXPECT_THROW(compareWith(plainElevationSource(terrain()), siteParameters(), ModelSettings{}, set, {}, cancelled),
               tasks::OperationCancelled);

  // The error is thrown from inside a height lookup and must reach the caller with its own type
  // and id, not wrapped or turned into a skipped row.
  const auto failing = std::make_shared<ScriptedTerrain>(
      [](const GeoCoordinate&) -> double { throw SyntheticLookupError("no terrain here", 7); });
  try {
    (void)compareWith(plainElevationSource(failing), siteParameters(), ModelSettings{}, set);
    ADD_FAILURE() << "compared without terrain";
  } catch (const SyntheticLookupError& error) {
    EXPECT_EQ(error.id, 7);
  }
}

}  // namespace
}  // namespace vantorel
