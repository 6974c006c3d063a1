#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/CoverageCalculator.h"
#include "core/engine/PropagationModelFactory.h"
#include "core/engine/SimpleLOSModel.h"
#include "core/engine/TerrainDiffractionModel.h"
#include "core/geodesy/GeoMath.h"
#include "core/link/LinkBudget.h"
#include "tests/support/SyntheticTerrain.h"
#include "tests/support/TestSite.h"

namespace vantorel {
namespace {

using testing::FlatTerrain;
using testing::HillTerrain;
using testing::RidgeTerrain;
using testing::ScriptedTerrain;
using testing::SyntheticLookupError;

const GeoCoordinate site = testing::testSite;

SiteParameters siteParameters(PropagationModelType model, double rangeKm = 50.0) {
  return testing::testSiteParameters(model, rangeKm);
}

// ---- Terrain profile sampling --------------------------------------------------

TEST(TerrainProfileSampler, SpacingAndEnds) {
  const struct {
    double distance;
    std::int64_t count;
    double spacing, last;
  } cases[] = {
      {1000, 2, 1000, 1000},
      {50000, 120, 420.16806722689074, 50000},
      {16093.44, 120, 16093.44 / 119, 16093.440000000002},
  };
  for (const auto& c : cases) {
    auto terrain = std::make_shared<FlatTerrain>(7);
    const TerrainProfile profile =
        TerrainProfileSampler(terrain).sampleProfile(site, 45, c.distance, c.count, 30, 2, 146.52);
    ASSERT_EQ(profile.points.size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(profile.points.front().distanceMeters, 0.0);
    EXPECT_EQ(profile.points[1].distanceMeters, c.spacing);
    EXPECT_EQ(profile.points.back().distanceMeters, c.last) << c.distance;
    EXPECT_EQ(profile.points.back().groundElevationMeters, 7.0);
    EXPECT_EQ(profile.transmitterAntennaHeightAGL, 30.0);
    EXPECT_EQ(profile.receiverAntennaHeightAGL, 2.0);
    EXPECT_EQ(profile.frequencyMHz, 146.52);
    EXPECT_EQ(terrain->lookups, c.count);
  }
}

TEST(TerrainProfileSampler, SiteKeepsItsLongitudeOthersAreNormalised) {
  std::mutex mutex;
  std::vector<GeoCoordinate> asked;
  auto terrain = std::make_shared<ScriptedTerrain>([&](const GeoCoordinate& c) {
    std::lock_guard lock(mutex);
    asked.push_back(c);
    return 0.0;
  });
  TerrainProfileSampler(terrain).sampleProfile({10, 180}, 90, 20000, 5, 10, 1, 146.52);
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), GeoCoordinate(10, 180)), 1);
  for (const auto& c : asked) {
    if (c == GeoCoordinate(10, 180)) continue;
    EXPECT_GE(c.longitude, -180.0);
    EXPECT_LT(c.longitude, 180.0);
  }
}

TEST(TerrainProfileSampler, ZeroDistanceAsksForTheOriginEveryTime) {
  std::atomic<int> originLookups{0};
  auto terrain = std::make_shared<ScriptedTerrain>([&](const GeoCoordinate& c) {
    if (c == site) ++originLookups;
    return 3.0;
  });
  const TerrainProfile profile = TerrainProfileSampler(terrain).sampleProfile(site, 0, 0, 6, 1, 1, 146.52);
  EXPECT_EQ(originLookups, 6);
  for (const auto& point : profile.points) EXPECT_EQ(point.distanceMeters, 0.0);
}

TEST(TerrainProfileSampler, OutOfOrderAnswersLandAtTheirIndex) {
  // The point nearest the site answers last, once the ten others have answered
  // (every point is asked for at once); the heights encode the distance.
  const GeoCoordinate first = GeoMath::destination(site, 0, 1000);
  std::mutex mutex;
  std::condition_variable answered;
  int othersAnswered = 0;
  bool othersAllAnswered = false;
  auto terrain = std::make_shared<ScriptedTerrain>([&](const GeoCoordinate& c) {
    if (c == first) {
      std::unique_lock lock(mutex);
      othersAllAnswered = answered.wait_for(lock, std::chrono::seconds(30), [&] { return othersAnswered == 10; });
    } else {
      std::lock_guard lock(mutex);
      ++othersAnswered;
      answered.notify_all();
    }
    return GeoMath::distanceMeters(site, c);
  });
  const TerrainProfile profile = TerrainProfileSampler(terrain).sampleProfile(site, 0, 10000, 11, 1, 1, 146.52);
  EXPECT_TRUE(othersAllAnswered);
  for (std::size_t i = 0; i < profile.points.size(); ++i) {
    EXPECT_NEAR(profile.points[i].groundElevationMeters, 1000.0 * static_cast<double>(i), 1e-6) << i;
  }
}

TEST(TerrainProfileSampler, FirstLookupFailureIsRethrownUnchanged) {
  const GeoCoordinate bad = GeoMath::destination(site, 0, 4000);
  auto terrain = std::make_shared<ScriptedTerrain>([&](const GeoCoordinate& c) -> double {
    if (c == bad) throw SyntheticLookupError("tile unavailable", 42);
    return 0.0;
  });
  try {
    TerrainProfileSampler(terrain).sampleProfile(site, 0, 10000, 11, 1, 1, 146.52);
    FAIL() << "sampling should fail";
  } catch (const SyntheticLookupError& error) {
    EXPECT_EQ(error.id, 42);
    EXPECT_STREQ(error.what(), "tile unavailable");
  }
}

// Records every batch it is asked for.
class BatchRecordingTerrain final : public ElevationProviding {
 public:
  double elevationMeters(const GeoCoordinate&) override {
    ADD_FAILURE() << "a single lookup where a batch was expected";
    return 0.0;
  }
  void elevationsMeters(std::span<const GeoCoordinate> coordinates, std::span<double> heights) override {
    std::lock_guard lock(mutex);
    batches.emplace_back(coordinates.begin(), coordinates.end());
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<double>(i);
  }
  std::mutex mutex;
  std::vector<std::vector<GeoCoordinate>> batches;
};

bool sameBits(const GeoCoordinate& a, const GeoCoordinate& b) {
  return std::bit_cast<std::uint64_t>(a.latitude) == std::bit_cast<std::uint64_t>(b.latitude) &&
         std::bit_cast<std::uint64_t>(a.longitude) == std::bit_cast<std::uint64_t>(b.longitude);
}

// One sampling is one batch of GeoMath::destination's points, to the bit; a site at
// longitude 180 walks the points of the site at -180.
TEST(TerrainProfileSampler, AsksForTheWholeProfileInOneBatchOfDestinationPoints) {
  for (const GeoCoordinate origin : {site, GeoCoordinate(10, 180)}) {
    auto terrain = std::make_shared<BatchRecordingTerrain>();
    const TerrainProfile profile = TerrainProfileSampler(terrain).sampleProfile(origin, 77.5, 40233.6, 120, 10, 1, 146.52);
    ASSERT_EQ(terrain->batches.size(), 1u);
    const std::vector<GeoCoordinate>& asked = terrain->batches[0];
    ASSERT_EQ(asked.size(), 120u);
    EXPECT_TRUE(sameBits(asked[0], origin));
    const GeoCoordinate walkedFrom(origin.latitude, origin.longitude == 180.0 ? -180.0 : origin.longitude);
    for (std::size_t i = 1; i < asked.size(); ++i) {
      const GeoCoordinate expected = GeoMath::destination(walkedFrom, 77.5, profile.points[i].distanceMeters);
      ASSERT_TRUE(sameBits(asked[i], expected)) << i;
      EXPECT_EQ(profile.points[i].groundElevationMeters, static_cast<double>(i));
    }
  }
}

TEST(TerrainProfileSamplerDeathTest, FewerThanTwoSamplesStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto terrain = std::make_shared<FlatTerrain>();
  EXPECT_DEATH(TerrainProfileSampler(terrain).sampleProfile(site, 0, 1000, 1, 1, 1, 146.52), "at least 2 samples");
}

// ---- Coverage calculator -------------------------------------------------------

TEST(CoverageCalculator, DefaultsCastSeventyTwoBearingsInOrder) {
  auto terrain = std::make_shared<FlatTerrain>(100);
  const CoverageCalculator calculator(terrain);
  EXPECT_EQ(calculator.bearingCount, 72);
  EXPECT_EQ(calculator.samplesPerBearing, 120);
  const SiteParameters parameters = siteParameters(PropagationModelType::terrainDiffraction);
  const CoverageResult result = calculator.computeCoverage(parameters);
  ASSERT_EQ(result.bearingSamples.size(), 72u);
  for (std::size_t i = 0; i < 72; ++i) {
    EXPECT_EQ(result.bearingSamples[i].bearingDegrees, 5.0 * static_cast<double>(i));
    EXPECT_EQ(result.bearingSamples[i].bandBoundaries.size(), 3u);
  }
  EXPECT_EQ(result.siteParameters, parameters);
  EXPECT_EQ(terrain->lookups, 72 * 120);
}

TEST(CoverageCalculator, LineOfSightReachesTheFirstSampleEverywhere) {
  // A two-point path has nothing in between, so it scores 100 even behind a ridge.
  auto terrain = std::make_shared<RidgeTerrain>(site.longitude + 0.05, 2000, 0.02);
  const CoverageResult result =
      CoverageCalculator(terrain).computeCoverage(siteParameters(PropagationModelType::simpleLineOfSight));
  for (const auto& sample : result.bearingSamples) {
    for (const auto& [id, reach] : sample.bandBoundaries) {
      EXPECT_GE(reach, 420.16806722689074) << id << " at " << sample.bearingDegrees;
    }
  }
}

TEST(CoverageCalculator, BandsComeBackSortedStably) {
  const std::vector<CoverageBand> given = {
      {"c", "C", 3, -200, {}}, {"a1", "A1", 1, -200, {}}, {"b", "B", 2, -200, {}}, {"a2", "A2", 1, -200, {}}};
  CoverageCalculator calculator(std::make_shared<FlatTerrain>());
  calculator.bearingCount = 0;
  const CoverageResult result = calculator.computeCoverage(siteParameters(PropagationModelType::terrainDiffraction),
                                                           TerrainDiffractionModel(), given, {}, {});
  std::vector<std::string> ids;
  for (const auto& band : result.bands) ids.push_back(band.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a2", "b", "c"}));
  EXPECT_TRUE(result.bearingSamples.empty());
}

// A model whose score depends only on the index of the receiving point, to test the
// reduction in isolation. Its figure is a clearance, which the link budget passes on
// as the score unchanged.
class IndexScoredModel final : public PropagationModel {
 public:
  explicit IndexScoredModel(std::function<double(std::size_t)> score) : score_(std::move(score)) {}
  SignalUnit unit() const override { return SignalUnit::clearancePercent; }
  double pathLoss(const TerrainProfileView& profile) const override { return score_(profile.points.size() - 1); }

 private:
  std::function<double(std::size_t)> score_;
};

TEST(CoverageCalculator, FarthestQualifyingPointWinsAcrossAShadow) {
  const IndexScoredModel model([](std::size_t k) {
    if (k == 40 || k == 91) return 10.0;
    if (k < 40) return 10.0;
    return -10.0;
  });
  CoverageCalculator calculator(std::make_shared<FlatTerrain>());
  calculator.bearingCount = 4;
  const SiteParameters parameters = siteParameters(PropagationModelType::terrainDiffraction, 50.0);
  const std::vector<CoverageBand> bandList = {{"at", "exact", 1, 10.0, {}}, {"above", "higher", 2, 10.5, {}}};
  const CoverageResult result = calculator.computeCoverage(parameters, model, bandList, {}, {});
  const double spacing = 50000.0 / 119.0;
  for (const auto& sample : result.bearingSamples) {
    // A score exactly at the threshold meets the band.
    EXPECT_EQ(sample.bandBoundaries.at("at"), 91.0 * spacing);
    EXPECT_EQ(sample.bandBoundaries.at("above"), 0.0);
  }
}

TEST(CoverageCalculator, NaNScoresMeetNoBand) {
  const IndexScoredModel model([](std::size_t) { return std::nan(""); });
  CoverageCalculator calculator(std::make_shared<FlatTerrain>());
  calculator.bearingCount = 3;
  const CoverageResult result = calculator.computeCoverage(
      siteParameters(PropagationModelType::terrainDiffraction), model,
      {{"any", "any", 1, -INFINITY, {}}}, {}, {});
  for (const auto& sample : result.bearingSamples) EXPECT_EQ(sample.bandBoundaries.at("any"), 0.0);
}

TEST(CoverageCalculator, ZeroWattsReachesNothingUnderDiffraction) {
  SiteParameters parameters = siteParameters(PropagationModelType::terrainDiffraction);
  parameters.transmitPowerWatts = 0;
  CoverageCalculator calculator(std::make_shared<FlatTerrain>());
  calculator.bearingCount = 8;
  for (const auto& sample : calculator.computeCoverage(parameters).bearingSamples) {
    for (const auto& [id, reach] : sample.bandBoundaries) EXPECT_EQ(reach, 0.0) << id;
  }
}

TEST(CoverageCalculator, WeakerBandsReachAtLeastAsFarAsStronger) {
  auto terrain = std::make_shared<HillTerrain>(GeoMath::destination(site, 120, 15000), 200, 900, 6000);
  for (const auto model : allCases<PropagationModelType>()) {
    const CoverageResult result = CoverageCalculator(terrain).computeCoverage(siteParameters(model));
    for (const auto& sample : result.bearingSamples) {
      for (std::size_t b = 1; b < result.bands.size(); ++b) {
        EXPECT_GE(sample.bandBoundaries.at(result.bands[b - 1].id), sample.bandBoundaries.at(result.bands[b].id));
      }
    }
  }
}

TEST(CoverageCalculator, ProgressIsReportedOncePerBearingRising) {
  std::vector<double> reports;
  std::atomic<int> concurrentCalls{0};
  bool overlapped = false;
  auto terrain = std::make_shared<FlatTerrain>();
  CoverageCalculator calculator(terrain);
  const long allLookups = calculator.bearingCount * calculator.samplesPerBearing;
  calculator.computeCoverage(siteParameters(PropagationModelType::terrainDiffraction), {}, [&](double fraction) {
    if (++concurrentCalls > 1) overlapped = true;
    reports.push_back(fraction);
    if (reports.size() == 1) {
      // The first report stays until another bearing has looked up its whole
      // profile meanwhile (or every bearing has), so that a report of that bearing
      // made beside this one would be seen.
      const long target = std::min(terrain->lookups.load() + calculator.samplesPerBearing, allLookups);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (terrain->lookups.load() < target && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
    }
    --concurrentCalls;
  });
  ASSERT_EQ(reports.size(), 72u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i], static_cast<double>(i + 1) / 72.0);
  }
  EXPECT_EQ(reports.back(), 1.0);
  EXPECT_FALSE(overlapped);
}

TEST(CoverageCalculator, NoBearingsMeansNoLookupsAndNoProgress) {
  auto terrain = std::make_shared<FlatTerrain>();
  CoverageCalculator calculator(terrain);
  calculator.bearingCount = 0;
  int calls = 0;
  const CoverageResult result =
      calculator.computeCoverage(siteParameters(PropagationModelType::terrainDiffraction), {},
                                 [&](double) { ++calls; });
  EXPECT_TRUE(result.bearingSamples.empty());
  EXPECT_EQ(result.bands.size(), 3u);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(terrain->lookups, 0);
}

TEST(CoverageCalculator, ZeroRangeLeavesEveryBoundaryAtZero) {
  CoverageCalculator calculator(std::make_shared<FlatTerrain>());
  calculator.bearingCount = 6;
  const CoverageResult result =
      calculator.computeCoverage(siteParameters(PropagationModelType::simpleLineOfSight, 0.0));
  for (const auto& sample : result.bearingSamples) {
    for (const auto& [id, reach] : sample.bandBoundaries) EXPECT_EQ(reach, 0.0) << id;
  }
}

// Both models that score a received level take the antenna's offset into it, on its
// bearing only: the level there is the link budget's over the same loss with the
// offset added to the gain, and the other bearings are as without the pattern.
TEST(CoverageCalculator, GainOffsetRaisesTheLevelScoresOnItsBearingOnly) {
  auto terrain = std::make_shared<HillTerrain>(GeoMath::destination(site, 90, 12000), 100, 500, 5000);
  CoverageCalculator calculator(terrain);
  calculator.bearingCount = 4;  // 0, 90, 180, 270
  const CoverageCalculator::GainOffsetFunction offset = [](double bearing) { return bearing == 90.0 ? 3.0 : 0.0; };
  for (const auto type : {PropagationModelType::terrainDiffraction, PropagationModelType::longleyRice}) {
    SCOPED_TRACE(rawValue(type));
    const SiteParameters parameters = siteParameters(type);
    const auto model = PropagationModelFactory::make(type);
    const CoverageResult plain = calculator.computeCoverage(parameters, *model, bands(type), {}, {});
    const CoverageResult shaped = calculator.computeCoverage(parameters, *model, bands(type), offset, {});
    EXPECT_EQ(shaped.siteParameters.antennaGainDbi, 6.0);

    const TerrainProfile profile = calculator.sampler.sampleProfile(site, 90, 50000, 120, 30.48, 1.5, 146.52);
    const LinkBudget budget(parameters, SignalUnit::dBm);
    for (std::size_t k = 1; k < profile.points.size(); ++k) {
      const auto sample = static_cast<std::int64_t>(k);
      const double loss = model->pathLoss(profile.truncated(sample));
      // The offset first, then the gain, as the calculator adds them.
      EXPECT_EQ(shaped.signalGrid->score(1, sample), static_cast<float>(budget.talkOut(loss, 3.0 + 6.0))) << k;
      EXPECT_EQ(plain.signalGrid->score(1, sample), static_cast<float>(budget.talkOut(loss, 6.0))) << k;
      EXPECT_NEAR(shaped.signalGrid->score(1, sample) - plain.signalGrid->score(1, sample), 3.0, 1e-4) << k;
      for (const std::int64_t other : {0, 2, 3}) {
        EXPECT_EQ(shaped.signalGrid->score(other, sample), plain.signalGrid->score(other, sample)) << other;
      }
    }
  }

  // Line of sight ignores the gain, so the offset changes nothing there.
  const SiteParameters los = siteParameters(PropagationModelType::simpleLineOfSight);
  const auto a = calculator.computeCoverage(los, SimpleLOSModel(), bands(los.propagationModel), offset, {});
  const auto b = calculator.computeCoverage(los, SimpleLOSModel(), bands(los.propagationModel), {}, {});
  for (std::size_t i = 0; i < a.bearingSamples.size(); ++i) {
    EXPECT_EQ(a.bearingSamples[i].bandBoundaries, b.bearingSamples[i].bandBoundaries);
  }
}

// Both ways keeps the three directions, each from the very losses one direction
// alone would find: talk-out and talk-in as their own runs give them, both ways the
// weaker of the two at every sample, so it never reaches farther than either.
TEST(CoverageCalculator, BothWaysKeepsEveryDirectionFromTheSameLosses) {
  auto terrain = std::make_shared<HillTerrain>(GeoMath::destination(site, 200, 9000), 300, 700, 4000);
  CoverageCalculator calculator(terrain);
  calculator.bearingCount = 12;
  calculator.samplesPerBearing = 60;
  for (const auto type : allCases<PropagationModelType>()) {
    SCOPED_TRACE(rawValue(type));
    SiteParameters parameters = siteParameters(type, 25.0);
    parameters.stationTransmitPowerWatts = 5.0;
    parameters.feedLineLossDb = 1.5;
    const auto runIn = [&](LinkDirection direction) {
      calculator.direction = direction;
      return calculator.computeCoverage(parameters);
    };
    const CoverageResult out = runIn(LinkDirection::talkOut);
    const CoverageResult in = runIn(LinkDirection::talkIn);
    const CoverageResult both = runIn(LinkDirection::bothWays);

    ASSERT_EQ(out.directions.size(), 1u);
    ASSERT_EQ(in.directions.size(), 1u);
    ASSERT_EQ(both.directions.size(), 3u);
    EXPECT_EQ(out.direction, LinkDirection::talkOut);
    EXPECT_EQ(in.direction, LinkDirection::talkIn);
    EXPECT_EQ(both.direction, LinkDirection::bothWays);
    for (std::size_t j = 0; j < 3; ++j) {
      EXPECT_EQ(both.directions[j].direction, allCases<LinkDirection>()[j]);
      EXPECT_EQ(both.directions[j].signalGrid->direction(), allCases<LinkDirection>()[j]);
    }
    EXPECT_EQ(both.signalGrid, both.directions[2].signalGrid);
    EXPECT_TRUE(both.hasDirection(LinkDirection::talkIn));
    EXPECT_FALSE(out.hasDirection(LinkDirection::talkIn));

    const auto model = PropagationModelFactory::make(type);
    const LinkBudget budget(parameters, model->unit());
    const SignalGrid& outGrid = *both.directions[0].signalGrid;
    const SignalGrid& inGrid = *both.directions[1].signalGrid;
    const SignalGrid& bothGrid = *both.directions[2].signalGrid;
    for (std::int64_t b = 0; b < 12; ++b) {
      const TerrainProfile profile =
          calculator.sampler.sampleProfile(site, static_cast<double>(b) * 30.0, 25000, 60, 30.48, 1.5, 146.52);
      for (std::int64_t k = 1; k < 60; ++k) {
        const double loss = model->pathLoss(profile.truncated(k));
        EXPECT_EQ(outGrid.score(b, k), out.signalGrid->score(b, k));
        EXPECT_EQ(inGrid.score(b, k), in.signalGrid->score(b, k));
        EXPECT_EQ(inGrid.score(b, k), static_cast<float>(budget.talkIn(loss, 6.0)));
        EXPECT_EQ(bothGrid.score(b, k), std::min(outGrid.score(b, k), inGrid.score(b, k)));
        if (type == PropagationModelType::simpleLineOfSight) {
          EXPECT_EQ(inGrid.score(b, k), outGrid.score(b, k)) << "a clearance is the same either way";
        } else {
          // The handheld's 5 W against the repeater's 50 W: 10 dB down.
          EXPECT_NEAR(outGrid.score(b, k) - inGrid.score(b, k), 10.0, 1e-4);
        }
      }
      const auto index = static_cast<std::size_t>(b);
      EXPECT_EQ(both.directions[0].bearingSamples[index].bandBoundaries, out.bearingSamples[index].bandBoundaries);
      EXPECT_EQ(both.directions[1].bearingSamples[index].bandBoundaries, in.bearingSamples[index].bandBoundaries);
      for (const CoverageBand& band : both.bands) {
        const double reachBoth = both.bearingSamples[index].bandBoundaries.at(band.id);
        EXPECT_LE(reachBoth, out.bearingSamples[index].bandBoundaries.at(band.id)) << band.id;
        EXPECT_LE(reachBoth, in.bearingSamples[index].bandBoundaries.at(band.id)) << band.id;
      }
    }
    const CoverageResult shownIn = both.inDirection(LinkDirection::talkIn);
    EXPECT_EQ(shownIn.direction, LinkDirection::talkIn);
    EXPECT_EQ(shownIn.signalGrid, both.directions[1].signalGrid);
    EXPECT_EQ(shownIn.bearingSamples.size(), in.bearingSamples.size());
    for (std::size_t i = 0; i < in.bearingSamples.size(); ++i) {
      EXPECT_EQ(shownIn.bearingSamples[i].bandBoundaries, in.bearingSamples[i].bandBoundaries);
    }
  }
}

// The vertical pattern's loss comes off each point's level, at the angle of that
// point below the antenna; a clearance takes none of it.
TEST(CoverageCalculator, VerticalLossComesOffEachPointsLevelAtItsAngle) {
  // A hill 6 km west of the site, 400 m above the plain the site stands on: points
  // below the antenna's horizontal and above it.
  auto terrain = std::make_shared<HillTerrain>(GeoMath::destination(site, 270, 6000), 900, 400, 5000);
  CoverageCalculator calculator(terrain);
  calculator.bearingCount = 4;
  calculator.samplesPerBearing = 40;
  std::atomic<int> calls{0};
  const AntennaOffsets::VerticalLossFunction vertical = [&calls](double bearing, double depression) {
    ++calls;
    return 0.75 * std::fabs(depression - 2.0) + bearing / 1000.0;
  };
  for (const auto type : allCases<PropagationModelType>()) {
    SCOPED_TRACE(rawValue(type));
    const SiteParameters parameters = siteParameters(type, 20.0);
    const auto model = PropagationModelFactory::make(type);
    calls = 0;
    const CoverageResult plain = calculator.computeCoverage(parameters, *model, bands(type), {}, {});
    const CoverageResult tilted =
        calculator.computeCoverage(parameters, *model, bands(type), AntennaOffsets({}, vertical), {});
    // A function that takes nothing off leaves every score as it was, to the bit.
    const CoverageResult nothing = calculator.computeCoverage(
        parameters, *model, bands(type), AntennaOffsets({}, [](double, double) { return 0.0; }), {});
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(nothing.bearingSamples[i].bandBoundaries, plain.bearingSamples[i].bandBoundaries);
    }
    EXPECT_TRUE(std::ranges::equal(std::as_bytes(nothing.signalGrid->scores()),
                                   std::as_bytes(plain.signalGrid->scores())));
    if (type == PropagationModelType::simpleLineOfSight) {
      EXPECT_EQ(calls, 0);
      for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tilted.bearingSamples[i].bandBoundaries, plain.bearingSamples[i].bandBoundaries);
      }
      continue;
    }
    EXPECT_EQ(calls, 4 * 39);
    int below = 0, above = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const double bearing = static_cast<double>(i) * 90.0;
      const TerrainProfile profile = calculator.sampler.sampleProfile(site, bearing, 20000, 40, 30.48, 1.5, 146.52);
      const double antennaASL = profile.points[0].groundElevationMeters + 30.48;
      std::vector<double> scores(profile.points.size() - 1);
      model->pathLossOfEveryPrefix(profile.view(), scores, {});
      for (double& score : scores) score = LinkBudget(parameters, model->unit()).talkOut(score, 6.0);
      for (std::size_t k = 1; k < profile.points.size(); ++k) {
        const double depression = GeoMath::depressionAngleDegrees(
            antennaASL, profile.points[k].groundElevationMeters + 1.5, profile.points[k].distanceMeters);
        (depression > 0.0 ? below : above) += 1;
        scores[k - 1] -= 0.75 * std::fabs(depression - 2.0) + bearing / 1000.0;
        EXPECT_EQ(tilted.signalGrid->score(static_cast<std::int64_t>(i), static_cast<std::int64_t>(k)),
                  static_cast<float>(scores[k - 1]))
            << bearing << " " << k;
      }
      for (const CoverageBand& band : tilted.bands) {
        double reach = 0.0;
        for (std::size_t k = 1; k < profile.points.size(); ++k) {
          if (scores[k - 1] >= band.minimumScore) reach = profile.points[k].distanceMeters;
        }
        EXPECT_EQ(tilted.bearingSamples[i].bandBoundaries.at(band.id), reach) << band.id << " @ " << bearing;
      }
    }
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
  }
}

// The short form makes the run's model with the settings it is given and keeps them
// in the result; the models that read none come out the same with any settings.
TEST(CoverageCalculator, ModelSettingsReachTheModelAndTheResult) {
  auto terrain = std::make_shared<HillTerrain>(GeoMath::destination(site, 200, 9000), 300, 700, 4000);
  CoverageCalculator calculator(terrain);
  calculator.bearingCount = 8;
  calculator.samplesPerBearing = 60;
  ModelSettings overSea;
  overSea.longleyRice.ground = groundConstants(GroundPreset::seaWater);
  overSea.longleyRice.climate = RadioClimate::maritimeTemperateOverSea;
  overSea.longleyRice.percentages = TimeLocationSituation{90.0, 90.0, 90.0};
  for (const auto type : allCases<PropagationModelType>()) {
    SCOPED_TRACE(rawValue(type));
    const SiteParameters parameters = siteParameters(type, 25.0);
    const CoverageResult plain = calculator.computeCoverage(parameters);
    const CoverageResult chosen = calculator.computeCoverage(parameters, overSea);
    EXPECT_EQ(plain.modelSettings, ModelSettings{});
    EXPECT_EQ(chosen.modelSettings, overSea);
    const auto model = PropagationModelFactory::make(type, overSea);
    const CoverageResult direct = calculator.computeCoverage(parameters, *model, bands(type), {}, {});
    bool anyBoundaryDiffers = false;
    for (std::size_t i = 0; i < plain.bearingSamples.size(); ++i) {
      EXPECT_EQ(chosen.bearingSamples[i].bandBoundaries, direct.bearingSamples[i].bandBoundaries);
      anyBoundaryDiffers |= chosen.bearingSamples[i].bandBoundaries != plain.bearingSamples[i].bandBoundaries;
    }
    EXPECT_EQ(anyBoundaryDiffers, type == PropagationModelType::longleyRice);
  }
}

TEST(CoverageCalculator, ConcurrentRunEqualsSerialComputationBitForBit) {
  auto terrain = std::make_shared<HillTerrain>(GeoMath::destination(site, 200, 9000), 300, 700, 4000);
  CoverageCalculator calculator(terrain);
  calculator.bearingCount = 36;
  calculator.samplesPerBearing = 80;
  for (const auto type : allCases<PropagationModelType>()) {
    const SiteParameters parameters = siteParameters(type, 25.0);
    const CoverageResult result = calculator.computeCoverage(parameters);
    const auto model = PropagationModelFactory::make(type);
    // The signal grid keeps the very score each band test saw, as a float.
    ASSERT_NE(result.signalGrid, nullptr);
    const SignalGrid& grid = *result.signalGrid;
    EXPECT_EQ(grid.unit(), signalUnit(type));
    EXPECT_EQ(grid.bearingCount(), 36);
    EXPECT_EQ(grid.samplesPerBearing(), 80);
    EXPECT_EQ(grid.radiusMeters(), 25000.0);
    EXPECT_EQ(grid.site(), site);
    for (std::size_t i = 0; i < 36; ++i) {
      const double bearing = static_cast<double>(i) * 10.0;
      const TerrainProfile profile = calculator.sampler.sampleProfile(site, bearing, 25000, 80, 30.48, 1.5, 146.52);
      const auto b = static_cast<std::int64_t>(i);
      EXPECT_TRUE(std::isnan(grid.score(b, 0))) << "the site is never scored";
      for (std::size_t k = 1; k < profile.points.size(); ++k) {
        const auto score = static_cast<float>(model->evaluate(profile.truncated(static_cast<std::int64_t>(k)), parameters));
        EXPECT_EQ(grid.score(b, static_cast<std::int64_t>(k)), score) << "bearing " << bearing << ", sample " << k;
      }
      for (const auto& band : result.bands) {
        double expected = 0;
        for (std::size_t k = 1; k < profile.points.size(); ++k) {
          if (model->evaluate(profile.truncated(static_cast<std::int64_t>(k)), parameters) >= band.minimumScore) {
            expected = profile.points[k].distanceMeters;
          }
        }
        EXPECT_EQ(result.bearingSamples[i].bandBoundaries.at(band.id), expected) << band.id << " @ " << bearing;
      }
    }
  }
}

TEST(CoverageCalculator, KeepsNoSignalGridWhenToldNot) {
  CoverageCalculator calculator(std::make_shared<FlatTerrain>(0.0));
  calculator.bearingCount = 4;
  calculator.samplesPerBearing = 10;
  calculator.keepsSignalGrid = false;
  const CoverageResult plain = calculator.computeCoverage(siteParameters(PropagationModelType::terrainDiffraction));
  EXPECT_EQ(plain.signalGrid, nullptr);
  calculator.keepsSignalGrid = true;
  const CoverageResult kept = calculator.computeCoverage(siteParameters(PropagationModelType::terrainDiffraction));
  ASSERT_NE(kept.signalGrid, nullptr);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(kept.bearingSamples[i].bandBoundaries, plain.bearingSamples[i].bandBoundaries);
  }
}

TEST(CoverageCalculator, OneFailingLookupFailsTheRunWithThatError) {
  std::atomic<long> calls{0};
  auto terrain = std::make_shared<ScriptedTerrain>([&](const GeoCoordinate&) -> double {
    if (calls++ == 0) throw SyntheticLookupError("network down", 7);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    return 10.0;
  });
  std::vector<double> reports;
  try {
    CoverageCalculator(terrain).computeCoverage(siteParameters(PropagationModelType::terrainDiffraction), {},
                                                [&](double f) { reports.push_back(f); });
    FAIL() << "the run should fail";
  } catch (const SyntheticLookupError& error) {
    EXPECT_EQ(error.id, 7);
    EXPECT_STREQ(error.what(), "network down");
  }
  EXPECT_LT(reports.size(), 72u);
  // Cancellation skips the lookups that had not started.
  EXPECT_LT(terrain->lookups.load(), 72 * 120 / 2);
}

TEST(CoverageCalculator, ACancelledRunLooksNothingUpAndReportsNothing) {
  auto terrain = std::make_shared<FlatTerrain>(5.0);
  tasks::CancellationToken cancellation;
  cancellation.cancel();
  std::vector<double> reports;
  EXPECT_THROW(CoverageCalculator(terrain).computeCoverage(siteParameters(PropagationModelType::terrainDiffraction),
                                                           {}, [&](double f) { reports.push_back(f); },
                                                           cancellation),
               tasks::OperationCancelled);
  EXPECT_EQ(terrain->lookups.load(), 0);
  EXPECT_TRUE(reports.empty());
}

// More bearings than any pool has threads, so some have not begun when the token
// is cancelled: they never begin, and the run ends without a result.
TEST(CoverageCalculator, CancellingMidRunStartsNoFurtherBearing) {
  tasks::CancellationToken cancellation;
  std::atomic<long> calls{0};
  auto terrain = std::make_shared<ScriptedTerrain>([&](const GeoCoordinate&) {
    if (++calls == 500) cancellation.cancel();
    return 10.0;
  });
  CoverageCalculator calculator(terrain);
  calculator.bearingCount = 720;
  EXPECT_THROW(calculator.computeCoverage(siteParameters(PropagationModelType::simpleLineOfSight), {}, {},
                                          cancellation),
               tasks::OperationCancelled);
  EXPECT_LT(terrain->lookups.load(), 720 * 120);
}

TEST(CoverageCalculatorDeathTest, CallerMisuseStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CoverageCalculator negative(std::make_shared<FlatTerrain>());
  negative.bearingCount = -1;
  EXPECT_DEATH(negative.computeCoverage(siteParameters(PropagationModelType::terrainDiffraction)),
               "bearing count must not be negative");
  CoverageCalculator oneSample(std::make_shared<FlatTerrain>());
  oneSample.samplesPerBearing = 1;
  EXPECT_DEATH(oneSample.computeCoverage(siteParameters(PropagationModelType::terrainDiffraction)),
               "at least 2 samples");
}

}  // namespace
}  // namespace vantorel
