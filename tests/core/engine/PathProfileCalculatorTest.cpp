#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/CoverageCalculator.h"
#include "core/engine/PathProfileCalculator.h"
#include "core/engine/PropagationModelFactory.h"
#include "core/engine/RadioFormulas.h"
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

// The path a run scored for one receiving point: its (distance, ground) pairs.
using PathKey = std::vector<std::pair<double, double>>;

PathKey keyOf(const TerrainProfileView& view) {
  PathKey key;
  for (const TerrainProfilePoint& point : view.points) {
    key.emplace_back(point.distanceMeters, point.groundElevationMeters);
  }
  return key;
}

// Passes every evaluation on to the real model and remembers each loss by the
// path it was given, so a test can ask what the run found on exactly that path.
class RecordingModel final : public PropagationModel {
 public:
  explicit RecordingModel(PropagationModelType type) : model_(PropagationModelFactory::make(type)) {}
  SignalUnit unit() const override { return model_->unit(); }
  double pathLoss(const TerrainProfileView& profile) const override {
    const double loss = model_->pathLoss(profile);
    std::lock_guard lock(mutex_);
    scores_[keyOf(profile)] = loss;
    return loss;
  }
  std::optional<double> lossFor(const PathKey& key) const {
    std::lock_guard lock(mutex_);
    const auto found = scores_.find(key);
    return found == scores_.end() ? std::nullopt : std::optional<double>(found->second);
  }

 private:
  std::shared_ptr<const PropagationModel> model_;
  mutable std::mutex mutex_;
  mutable std::map<PathKey, double> scores_;
};

PathKey keyOf(const PathProfile& profile) {
  PathKey key;
  for (const PathProfilePoint& point : profile.points) {
    key.emplace_back(point.distanceMeters, point.groundElevationMeters);
  }
  return key;
}

// ---- Agreement with a coverage run ----------------------------------------------

TEST(PathProfileCalculator, ScoreEqualsTheRunsScoreOfThatSample) {
  // A hill 12 km north-east of the site: some bearings cross it, some pass it.
  const GeoCoordinate summit = GeoMath::destination(site, 45.0, 12000.0);
  auto terrain = std::make_shared<HillTerrain>(summit, 1200.0, 600.0, 4000.0);
  const struct {
    PropagationModelType model;
    std::int64_t bearingIndex;
    std::int64_t sampleIndex;
    double gainOffsetDb;  // per degree of bearing: a directional antenna's pattern
    double verticalDbPerDegree = 0.0;  // off the horizontal: a vertical pattern, when not 0
  } cases[] = {
      {PropagationModelType::terrainDiffraction, 9, 60, 0.0},   // 45°, past the hill
      {PropagationModelType::terrainDiffraction, 9, 28, 0.0},   // 45°, on its slope
      {PropagationModelType::terrainDiffraction, 40, 119, 0.0},  // 200°, open ground, the last sample
      {PropagationModelType::terrainDiffraction, 10, 70, 3.0},  // a directional antenna's correction
      {PropagationModelType::terrainDiffraction, 0, 1, 0.0},    // the first sample
      // A vertical pattern as well. Only paths that cross the hill, which no other
      // bearing's path repeats, so the model saw this one path with this bearing's loss.
      {PropagationModelType::terrainDiffraction, 9, 48, 3.0, 1.5},  // the summit, above the horizontal
      {PropagationModelType::terrainDiffraction, 9, 60, 0.0, 1.5},  // past it, on its far slope
      {PropagationModelType::terrainDiffraction, 10, 70, 3.0, 1.5},
      {PropagationModelType::simpleLineOfSight, 9, 60, 0.0},
      {PropagationModelType::simpleLineOfSight, 8, 45, 3.0},    // ignored by line of sight
      {PropagationModelType::simpleLineOfSight, 71, 2, 0.0},    // 355°: near bearing 0 from below
      {PropagationModelType::simpleLineOfSight, 9, 60, 3.0, 1.5},  // the vertical pattern too
      {PropagationModelType::longleyRice, 9, 60, 0.0},
      {PropagationModelType::longleyRice, 9, 28, 0.0},
      {PropagationModelType::longleyRice, 10, 70, 3.0},
      {PropagationModelType::longleyRice, 0, 1, 0.0},
      {PropagationModelType::longleyRice, 10, 70, 3.0, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << rawValue(c.model) << " bearing " << c.bearingIndex << " sample "
                                      << c.sampleIndex << " vertical " << c.verticalDbPerDegree);
    const SiteParameters parameters = siteParameters(c.model, 30.0);
    const RecordingModel model(c.model);
    CoverageCalculator run(terrain);
    AntennaOffsets pattern([&](double bearing) { return c.gainOffsetDb * std::sin(GeoMath::degreesToRadians(bearing)); });
    if (c.verticalDbPerDegree != 0.0) {
      pattern.verticalLossDb = [&](double bearing, double depression) {
        return c.verticalDbPerDegree * std::fabs(depression) + 0.001 * bearing;
      };
    }
    const CoverageResult result = run.computeCoverage(parameters, model, bands(c.model), pattern, {});

    const double bearing = static_cast<double>(c.bearingIndex) * (360.0 / 72.0);
    const double distance = static_cast<double>(c.sampleIndex) * (30000.0 / 119.0);
    const PathProfileCalculator calculator(terrain);
    const GeoCoordinate point = GeoMath::destination(site, bearing, distance);
    const PathProfile profile = calculator.computeProfile(parameters, point, pattern);

    ASSERT_EQ(profile.points.size(), static_cast<std::size_t>(c.sampleIndex + 1));
    EXPECT_EQ(profile.bearingDegrees, bearing);
    EXPECT_EQ(profile.distanceMeters, distance);
    const std::optional<double> runLoss = model.lossFor(keyOf(profile));
    ASSERT_TRUE(runLoss.has_value()) << "the run never scored this path";
    // The run's level of that loss, with the gain the run gave its bearing.
    double runScore = LinkBudget(parameters, model.unit())
                          .talkOut(*runLoss, pattern.gainOffsetDbForBearing(bearing) + parameters.antennaGainDbi);
    if (c.verticalDbPerDegree != 0.0) {
      ASSERT_TRUE(profile.verticalPattern.has_value());
      const double depression =
          GeoMath::depressionAngleDegrees(profile.transmitterHeightASL, profile.receiverHeightASL, distance);
      EXPECT_EQ(profile.verticalPattern->depressionDegrees, depression);
      EXPECT_EQ(profile.verticalPattern->lossDb, pattern.verticalLossDb(bearing, depression));
      if (c.model != PropagationModelType::simpleLineOfSight) {
        runScore -= profile.verticalPattern->lossDb;
      }
    } else {
      EXPECT_FALSE(profile.verticalPattern.has_value());
    }
    EXPECT_EQ(profile.score, runScore);
    // What the run kept of that point is the profile's score.
    EXPECT_EQ(result.signalGrid->score(c.bearingIndex, c.sampleIndex), static_cast<float>(profile.score));
    EXPECT_FALSE(profile.beyondAnalysisRange);

    std::optional<std::string> strongest;
    for (const CoverageBand& band : bands(c.model)) {
      if (runScore >= band.minimumScore) strongest = band.id;
    }
    EXPECT_EQ(profile.band ? std::optional(profile.band->id) : std::nullopt, strongest);
  }
}

// A profile gives both levels whatever its direction, each the run's level of that
// direction at that sample; its score and band are those of its direction, both
// ways the weaker. Line of sight has no levels, its clearance the same every way.
TEST(PathProfileCalculator, GivesBothLevelsAndScoresInItsDirection) {
  const GeoCoordinate summit = GeoMath::destination(site, 45.0, 12000.0);
  auto terrain = std::make_shared<HillTerrain>(summit, 1200.0, 600.0, 4000.0);
  for (const auto type : allCases<PropagationModelType>()) {
    SCOPED_TRACE(rawValue(type));
    SiteParameters parameters = siteParameters(type, 30.0);
    parameters.stationTransmitPowerWatts = 5.0;
    parameters.feedLineLossDb = 2.0;
    CoverageCalculator run(terrain);
    run.direction = LinkDirection::bothWays;
    const CoverageResult result = run.computeCoverage(parameters);
    const GeoCoordinate point = GeoMath::destination(site, 45.0, 60.0 * (30000.0 / 119.0));
    for (const LinkDirection direction : allCases<LinkDirection>()) {
      PathProfileCalculator calculator(terrain);
      calculator.direction = direction;
      const PathProfile profile = calculator.computeProfile(parameters, point);
      EXPECT_EQ(profile.direction, direction);
      const auto j = static_cast<std::size_t>(direction);
      EXPECT_EQ(static_cast<float>(profile.score), result.directions[j].signalGrid->score(9, 60)) << rawValue(direction);
      if (type == PropagationModelType::simpleLineOfSight) {
        EXPECT_FALSE(profile.talkOutLevelDbm || profile.talkInLevelDbm);
        EXPECT_EQ(profile.score, profile.pathLoss);
        continue;
      }
      ASSERT_TRUE(profile.talkOutLevelDbm && profile.talkInLevelDbm);
      EXPECT_EQ(static_cast<float>(*profile.talkOutLevelDbm), result.directions[0].signalGrid->score(9, 60));
      EXPECT_EQ(static_cast<float>(*profile.talkInLevelDbm), result.directions[1].signalGrid->score(9, 60));
      const double expected = direction == LinkDirection::talkOut ? *profile.talkOutLevelDbm
                              : direction == LinkDirection::talkIn
                                  ? *profile.talkInLevelDbm
                                  : std::min(*profile.talkOutLevelDbm, *profile.talkInLevelDbm);
      EXPECT_EQ(profile.score, expected);
      std::optional<std::string> strongest;
      for (const CoverageBand& band : bands(type)) {
        if (expected >= band.minimumScore) strongest = band.id;
      }
      EXPECT_EQ(profile.band ? std::optional(profile.band->id) : std::nullopt, strongest);
    }
  }
}

TEST(PathProfileCalculator, BandIsTheStrongestTheScoreMeets) {
  // Flat ground, 5 km: no edge reaches the line, so the score is the free-space
  // level, about antennaGainDbi − 42.7 dBm; the gain moves it through the bands.
  auto terrain = std::make_shared<FlatTerrain>(100.0);
  const PathProfileCalculator calculator(terrain);
  const struct {
    double antennaGainDbi;
    std::optional<std::string> band;
  } cases[] = {
      {6.0, "diff.excellent"}, {-45.0, "diff.good"}, {-60.0, "diff.marginal"}, {-80.0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.antennaGainDbi);
    SiteParameters parameters = siteParameters(PropagationModelType::terrainDiffraction);
    parameters.antennaGainDbi = c.antennaGainDbi;
    const PathProfile profile = calculator.computeProfile(parameters, GeoMath::destination(site, 90.0, 5000.0));
    ASSERT_EQ(profile.bands.size(), 3u);
    EXPECT_EQ(profile.bands[0].id, "diff.marginal");
    EXPECT_EQ(profile.bands[2].id, "diff.excellent");
    EXPECT_EQ(profile.band ? std::optional(profile.band->id) : std::nullopt, c.band);
  }
}

// The profile carries the prediction behind an ITM score, made with the settings it
// was given; the other models leave it empty.
TEST(PathProfileCalculator, LongleyRiceProfileCarriesThePredictionBehindItsScore) {
  const GeoCoordinate summit = GeoMath::destination(site, 45.0, 12000.0);
  auto terrain = std::make_shared<HillTerrain>(summit, 1200.0, 600.0, 4000.0);
  const PathProfileCalculator calculator(terrain);
  const GeoCoordinate behindTheHill = GeoMath::destination(site, 45.0, 20000.0);
  ModelSettings settings;
  settings.longleyRice.polarization = Polarization::horizontal;
  settings.longleyRice.percentages = TimeLocationSituation{10.0, 50.0, 50.0};

  const SiteParameters parameters = siteParameters(PropagationModelType::longleyRice, 30.0);
  const PathProfile profile = calculator.computeProfile(parameters, settings, behindTheHill);
  EXPECT_EQ(profile.modelSettings, settings);
  ASSERT_TRUE(profile.longleyRice.has_value());
  EXPECT_EQ(profile.longleyRice->propagationMode, PropagationMode::diffraction);
  EXPECT_EQ(profile.score, (parameters.eirpDbm() - profile.longleyRice->basicTransmissionLossDb) +
                               parameters.receiverAntennaGainDbi);
  // The hill's crest, some 12 km out, is the site's horizon.
  EXPECT_NEAR(profile.longleyRice->transmitterHorizon.distanceMeters, 12000.0, 600.0);
  EXPECT_TRUE(profile.diffractionEdges.empty());
  EXPECT_FALSE(profile.limitingPointIndex.has_value());

  const PathProfile withDefaults = calculator.computeProfile(parameters, behindTheHill);
  EXPECT_EQ(withDefaults.modelSettings, ModelSettings{});
  EXPECT_NE(withDefaults.score, profile.score);

  for (const auto other : {PropagationModelType::simpleLineOfSight, PropagationModelType::terrainDiffraction}) {
    const PathProfile otherProfile = calculator.computeProfile(siteParameters(other, 30.0), settings, behindTheHill);
    EXPECT_FALSE(otherProfile.longleyRice.has_value()) << rawValue(other);
  }
}

// ---- Geometry against the models' own formulas --------------------------------

// Ground by distance from the site, so the path has exactly the heights of the
// models' reference profiles.
std::shared_ptr<ScriptedTerrain> terrainByDistance(std::map<double, double> groundByDistance) {
  return std::make_shared<ScriptedTerrain>([groundByDistance](const GeoCoordinate& c) {
    const double d = GeoMath::distanceMeters(site, c);
    for (const auto& [distance, ground] : groundByDistance) {
      if (std::fabs(d - distance) < 1.0) return ground;
    }
    return 100.0;
  });
}

TEST(PathProfileCalculator, ReferencePathsScoreAsTheModelsReferenceValues) {
  // 10 km radius over 3 samples: points at 0, 5000 and 10000 m. Antennas 30 m and
  // 10 m, 146.52 MHz, 50 W, 6 dBi, 0 dBi.
  const struct {
    PropagationModelType model;
    double middleGround;
    double score;
    std::size_t edgeCount;
  } cases[] = {
      {PropagationModelType::simpleLineOfSight, 100.0, 25.90646107086772, 0},
      {PropagationModelType::terrainDiffraction, 100.0, -42.76823815648996, 0},
      {PropagationModelType::simpleLineOfSight, 200.0, -113.91315304451055, 0},
      {PropagationModelType::terrainDiffraction, 200.0, -60.098565537069376, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << rawValue(c.model) << " middle " << c.middleGround);
    SiteParameters parameters(site, 30.0, 6.0, 50.0, 146.52, 10.0, c.model, 10.0, 0.0);
    PathProfileCalculator calculator(terrainByDistance({{0.0, 100.0}, {5000.0, c.middleGround}, {10000.0, 100.0}}));
    calculator.samplesPerBearing = 3;
    const PathProfile profile =
        calculator.computeProfile(parameters, GeoMath::destination(site, 30.0, 10000.0));
    ASSERT_EQ(profile.points.size(), 3u);
    EXPECT_EQ(profile.score, c.score);
    EXPECT_EQ(profile.diffractionEdges.size(), c.edgeCount);
    EXPECT_EQ(profile.transmitterHeightASL, 130.0);
    EXPECT_EQ(profile.receiverHeightASL, 110.0);

    const PathProfilePoint& middle = profile.points[1];
    EXPECT_EQ(middle.distanceMeters, 5000.0);
    EXPECT_EQ(middle.earthBulgeMeters, GeoMath::earthBulgeMeters(5000.0, 5000.0));
    EXPECT_EQ(middle.lineHeightMeters, 120.0);
    EXPECT_EQ(middle.firstFresnelRadiusMeters, 71.5207237787687);
    if (c.model == PropagationModelType::simpleLineOfSight) {
      EXPECT_EQ(profile.limitingPointIndex, std::optional<std::int64_t>(1));
    } else {
      EXPECT_FALSE(profile.limitingPointIndex.has_value());
    }
    if (c.edgeCount == 1) {
      const DiffractionEdge& edge = profile.diffractionEdges.front();
      EXPECT_EQ(edge.pointIndex, 1);
      EXPECT_EQ(edge.level, 0);
      EXPECT_EQ(edge.lossDb, 17.33032738057942);
    }
    for (std::size_t end : {std::size_t{0}, std::size_t{2}}) {
      EXPECT_EQ(profile.points[end].earthBulgeMeters, 0.0);
      EXPECT_EQ(profile.points[end].firstFresnelRadiusMeters, 0.0);
    }
    EXPECT_EQ(profile.points.front().lineHeightMeters, 130.0);
    EXPECT_EQ(profile.points.back().lineHeightMeters, 110.0);
  }
}

TEST(PathProfileCalculator, GeometryAlongAHillMatchesTheFormulasAndTheClearanceScore) {
  const GeoCoordinate summit = GeoMath::destination(site, 90.0, 9000.0);
  auto terrain = std::make_shared<HillTerrain>(summit, 1200.0, 150.0, 3000.0);
  const SiteParameters parameters = siteParameters(PropagationModelType::simpleLineOfSight, 20.0);
  const PathProfile profile =
      PathProfileCalculator(terrain).computeProfile(parameters, GeoMath::destination(site, 90.0, 17000.0));

  const double total = profile.distanceMeters;
  const double hTx = profile.transmitterHeightASL;
  const double hRx = profile.receiverHeightASL;
  double worst = std::numeric_limits<double>::max();
  std::int64_t worstIndex = -1;
  for (std::size_t i = 1; i + 1 < profile.points.size(); ++i) {
    const PathProfilePoint& p = profile.points[i];
    const double d2 = total - p.distanceMeters;
    EXPECT_EQ(p.earthBulgeMeters, GeoMath::earthBulgeMeters(p.distanceMeters, d2));
    EXPECT_EQ(p.lineHeightMeters, (p.distanceMeters / total) * (hRx - hTx) + hTx);
    EXPECT_EQ(p.firstFresnelRadiusMeters, FresnelZone::firstZoneRadiusMeters(p.distanceMeters, d2, 146.52));
    EXPECT_EQ(p.groundElevationMeters, terrain->elevationMeters(p.coordinate));
    const double clearance =
        ((p.lineHeightMeters - (p.earthBulgeMeters + p.groundElevationMeters)) / p.firstFresnelRadiusMeters) * 100.0;
    if (clearance < worst) {
      worst = clearance;
      worstIndex = static_cast<std::int64_t>(i);
    }
  }
  EXPECT_EQ(profile.score, worst);
  EXPECT_EQ(profile.limitingPointIndex, std::optional(worstIndex));
  EXPECT_LT(profile.score, 0.0) << "the hill stands in the line";
  const double summitDistance = profile.points[static_cast<std::size_t>(worstIndex)].distanceMeters;
  EXPECT_NEAR(summitDistance, 9000.0, 1500.0);
}

TEST(PathProfileCalculator, SingleRidgeGivesItsCrestAsTheMainEdge) {
  // A ridge 0.1° east of the site (about 9 km), 400 m above the rolling ground.
  const double ridgeLongitude = site.longitude + 0.1;
  auto terrain = std::make_shared<RidgeTerrain>(ridgeLongitude, 400.0, 0.01);
  const SiteParameters parameters = siteParameters(PropagationModelType::terrainDiffraction, 30.0);
  const PathProfile profile =
      PathProfileCalculator(terrain).computeProfile(parameters, GeoMath::destination(site, 90.0, 25000.0));

  ASSERT_FALSE(profile.diffractionEdges.empty());
  EXPECT_LE(profile.diffractionEdges.size(), 7u);
  const DiffractionEdge& main = profile.diffractionEdges.front();
  EXPECT_EQ(main.level, 0);
  EXPECT_EQ(main.lowIndex, 0);
  EXPECT_EQ(main.highIndex, static_cast<std::int64_t>(profile.points.size()) - 1);
  const PathProfilePoint& crest = profile.points[static_cast<std::size_t>(main.pointIndex)];
  EXPECT_NEAR(crest.coordinate.longitude, ridgeLongitude, 0.01);
  // The main edge stands highest above the antenna-to-antenna line.
  for (const PathProfilePoint& p : profile.points) {
    EXPECT_LE(p.earthBulgeMeters + p.groundElevationMeters - p.lineHeightMeters, main.heightAboveLineMeters + 1e-9);
  }
  EXPECT_NEAR(main.heightAboveLineMeters, crest.earthBulgeMeters + crest.groundElevationMeters - crest.lineHeightMeters,
              1e-9);
  EXPECT_EQ(main.lossDb,
            KnifeEdgeDiffraction::diffractionLossDb(main.diffractionParameter));
  EXPECT_GT(main.lossDb, 6.0);

  // The edges are what the score was charged: EIRP − free space − Σ edges + gain.
  double edgeLoss = 0.0;
  for (const DiffractionEdge& edge : profile.diffractionEdges) {
    EXPECT_GT(edge.heightAboveLineMeters, 0.0);
    EXPECT_LE(edge.level, 2);
    edgeLoss += edge.lossDb;
  }
  const double expected =
      parameters.eirpDbm() - FreeSpacePathLoss::lossDb(profile.distanceMeters, 146.52) - edgeLoss;
  EXPECT_NEAR(profile.score, expected, 1e-9);
}

TEST(TerrainDiffractionModel, EdgesAreTheOnesTheScoreIsChargedFor) {
  // Two hills: the main edge at 7500 m, the second found in the left sub-path at
  // 2500 m; the point at 5000 m stays below its sub-path's line.
  const TerrainProfile profile({{0, 100}, {2500, 180}, {5000, 150}, {7500, 190}, {10000, 100}}, 30, 10, 146.52);
  const TerrainDiffractionModel model;
  const SiteParameters parameters(site, 30, 6, 50, 146.52, 10, PropagationModelType::terrainDiffraction, 10, 0);
  const auto edgesOf = [&](const TerrainProfile& path) {
    const ModelEvaluation evaluation = model.evaluateWithDiagnostics(path, parameters);
    EXPECT_EQ(evaluation.score, model.evaluate(path, parameters));
    const auto* diffraction = std::get_if<DiffractionDiagnostics>(&evaluation.diagnostics);
    return diffraction ? diffraction->edges : std::vector<DiffractionEdge>{};
  };
  const std::vector<DiffractionEdge> edges = edgesOf(profile);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[0].pointIndex, 3);
  EXPECT_EQ(edges[0].level, 0);
  EXPECT_EQ(edges[1].pointIndex, 1);
  EXPECT_EQ(edges[1].level, 1);
  EXPECT_EQ(edges[1].lowIndex, 0);
  EXPECT_EQ(edges[1].highIndex, 3);
  EXPECT_EQ(edges[0].lossDb, 17.920319857452956);
  EXPECT_NEAR(edges[0].lossDb + edges[1].lossDb, 30.088089656698152, 1e-12);
  // No edges where the score charges none: a path of two points, or of 1 m.
  EXPECT_TRUE(edgesOf(TerrainProfile({{0, 1}, {10, 2}}, 30, 10, 146.52)).empty());
  EXPECT_TRUE(edgesOf(TerrainProfile({{0, 1}, {0.5, 900}, {1, 2}}, 30, 10, 146.52)).empty());
}

// ---- Sampling beyond the range and off the grid ----------------------------------

TEST(PathProfileCalculator, SamplesEvenlyUpToTheDestinationItself) {
  auto terrain = std::make_shared<FlatTerrain>(50.0);
  const SiteParameters parameters = siteParameters(PropagationModelType::terrainDiffraction, 11.9);
  const double runSpacing = 11900.0 / 119.0;
  const struct {
    double distance;
    std::size_t intervals;
    bool runSample;  // taken as a run's sample: at the run's own spacing
    bool beyond;
  } cases[] = {
      {1050.0, 11, false, false},     // between samples 10 and 11: 11 even intervals
      {1001.0, 11, false, false},     // just past sample 10: one more interval, not a 1 m one
      {11900.0, 119, true, false},    // the run's last sample
      {11900.0004, 119, true, false}, // within a millimetre of it: that sample
      {18050.0, 181, false, true},    // past the range: further out, as evenly
      {40.0, 1, false, false},        // short of the first sample: one interval
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    const PathProfile profile = PathProfileCalculator(terrain).computeProfile(
        parameters, GeoMath::destination(site, 10.0, c.distance));
    ASSERT_EQ(profile.points.size(), c.intervals + 1);
    EXPECT_EQ(profile.beyondAnalysisRange, c.beyond);
    const double spacing =
        c.runSample ? runSpacing : profile.distanceMeters / static_cast<double>(c.intervals);
    EXPECT_EQ(profile.sampleSpacingMeters, spacing);
    EXPECT_LE(profile.sampleSpacingMeters, runSpacing);
    for (std::size_t i = 0; i + 1 < profile.points.size(); ++i) {
      EXPECT_EQ(profile.points[i].distanceMeters, static_cast<double>(i) * spacing);
    }
    EXPECT_NEAR(profile.points.back().distanceMeters, c.distance, 0.001);
    EXPECT_EQ(profile.points.back().distanceMeters, profile.distanceMeters);
  }
}

TEST(PathProfileCalculator, LongleyRiceSeesARidgeWhereItIsOnTheGround) {
  // A narrow ridge four samples before the receiver, its crest on a sample of the
  // even path. Sampled at the run's spacing with a short last interval, Longley-Rice
  // (which takes its spacing as length / intervals) would see every sample nearer the
  // site than it is, and the crest a sample further from the receiver.
  const double runSpacing = 30000.0 / 119.0;
  const SiteParameters parameters = siteParameters(PropagationModelType::longleyRice, 30.0);
  for (const double fraction : {0.1, 0.5, 0.9}) {
    const double distance = (59.0 + fraction) * runSpacing;
    const double evenSpacing = distance / 60.0;
    SCOPED_TRACE(distance);
    const GeoCoordinate crest = GeoMath::destination(site, 90.0, 56.0 * evenSpacing);
    auto terrain = std::make_shared<RidgeTerrain>(crest.longitude, 300.0, 0.002);
    const PathProfile profile =
        PathProfileCalculator(terrain).computeProfile(parameters, GeoMath::destination(site, 90.0, distance));
    ASSERT_TRUE(profile.longleyRice.has_value());
    EXPECT_NEAR(profile.longleyRice->receiverHorizon.distanceMeters, 4.0 * evenSpacing, 1.0);
  }
}

// What a caller fetches the tiles of first: the very points the profile looks up,
// on and off a run's bearing and sample, and beyond the range.
TEST(PathProfileCalculator, PathCoordinatesAreThePointsItLooksUp) {
  std::mutex mutex;
  std::vector<GeoCoordinate> asked;
  auto terrain = std::make_shared<ScriptedTerrain>([&](const GeoCoordinate& coordinate) {
    std::lock_guard lock(mutex);
    asked.push_back(coordinate);
    return 10.0;
  });
  const PathProfileCalculator calculator(terrain);
  const SiteParameters parameters = siteParameters(PropagationModelType::terrainDiffraction, 11.9);
  for (const GeoCoordinate& destination :
       {GeoMath::destination(site, 10.0, 1050.0), GeoMath::destination(site, 5.0, 11900.0),
        GeoMath::destination(site, 211.3, 18000.0)}) {
    asked.clear();
    const PathProfile profile = calculator.computeProfile(parameters, destination);
    const std::vector<GeoCoordinate> coordinates = calculator.pathCoordinates(parameters, destination);
    ASSERT_EQ(coordinates.size(), profile.points.size());
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
      EXPECT_EQ(coordinates[i], profile.points[i].coordinate) << i;
      EXPECT_NE(std::find(asked.begin(), asked.end(), coordinates[i]), asked.end()) << i;
    }
  }
  EXPECT_THROW((void)calculator.pathCoordinates(parameters, site), PathProfileError);
}

// ---- Errors ------------------------------------------------------------------------

TEST(PathProfileCalculator, RefusesDestinationsItCannotServeBeforeAnyLookup) {
  const struct {
    const char* name;
    GeoCoordinate destination;
    double rangeKm;
    PathProfileError::Kind kind;
  } cases[] = {
      {"the site", site, 50.0, PathProfileError::Kind::destinationIsSite},
      {"half a millimetre away", GeoMath::destination(site, 45.0, 0.0005), 50.0,
       PathProfileError::Kind::destinationIsSite},
      {"latitude 91", {91.0, 0.0}, 50.0, PathProfileError::Kind::invalidDestination},
      {"NaN", {std::nan(""), 0.0}, 50.0, PathProfileError::Kind::invalidDestination},
      {"too many samples", GeoMath::destination(site, 0.0, 500000.0), 1.0,
       PathProfileError::Kind::destinationOutOfReach},
      {"no range", GeoMath::destination(site, 0.0, 5000.0), 0.0, PathProfileError::Kind::invalidRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto terrain = std::make_shared<ScriptedTerrain>([](const GeoCoordinate&) { return 0.0; });
    const PathProfileCalculator calculator(terrain);
    try {
      calculator.computeProfile(siteParameters(PropagationModelType::terrainDiffraction, c.rangeKm), c.destination);
      ADD_FAILURE() << "no error";
    } catch (const PathProfileError& error) {
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_FALSE(std::string(error.what()).empty());
    }
    EXPECT_EQ(terrain->lookups, 0);
  }
}

TEST(PathProfileCalculator, PassesALookupFailureOnUnchanged) {
  auto terrain = std::make_shared<ScriptedTerrain>([](const GeoCoordinate& c) -> double {
    if (GeoMath::distanceMeters(site, c) > 3000.0) throw SyntheticLookupError("no tile", 7);
    return 10.0;
  });
  try {
    PathProfileCalculator(terrain).computeProfile(siteParameters(PropagationModelType::simpleLineOfSight),
                                                  GeoMath::destination(site, 0.0, 8000.0));
    ADD_FAILURE() << "no error";
  } catch (const SyntheticLookupError& error) {
    EXPECT_EQ(error.id, 7);
  }
}

}  // namespace
}  // namespace vantorel
