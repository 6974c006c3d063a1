#include <cmath>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/LongleyRiceModel.h"
#include "core/engine/PropagationModelFactory.h"
#include "core/engine/RadioFormulas.h"
#include "core/engine/SimpleLOSModel.h"
#include "core/engine/TerrainDiffractionModel.h"

namespace vantorel {
namespace {

// Reference values for f = 146.52 MHz, antennas 30 m (transmitter) and 10 m
// (receiver), 50 W, 6 dBi, 0 dBi receiving gain.
constexpr double f = 146.52;

SiteParameters radio() {
  return SiteParameters({0, 0}, 30, 6, 50, f, 10, PropagationModelType::terrainDiffraction, 10, 0);
}

TerrainProfile profileOf(std::vector<TerrainProfilePoint> points) {
  return TerrainProfile(std::move(points), 30.0, 10.0, f);
}

TEST(RadioFormulas, ReferenceValues) {
  EXPECT_EQ(FreeSpacePathLoss::wavelengthMeters(f), 2.046085571935572);
  EXPECT_EQ(FreeSpacePathLoss::lossDb(10000, f), 95.75793819985014);
  EXPECT_EQ(FreeSpacePathLoss::lossDb(1, f), 15.757938199850145);
  EXPECT_EQ(FreeSpacePathLoss::lossDb(0.5, f), FreeSpacePathLoss::lossDb(1, f));
  EXPECT_EQ(FresnelZone::firstZoneRadiusMeters(5000, 5000, f), 71.5207237787687);
  EXPECT_EQ(FresnelZone::firstZoneRadiusMeters(0, 0, f), 0.0);
  EXPECT_EQ(KnifeEdgeDiffraction::diffractionParameter(10, 0, 5000, 2.0), -10.0);
  EXPECT_EQ(KnifeEdgeDiffraction::diffractionLossDb(-10.0), 0.0);
}

TEST(RadioFormulas, KnifeEdgeLossTable) {
  const struct {
    double v, expected;
  } cases[] = {
      {0.0, 6.032852208563606}, {1.0, 13.925728934959924}, {-0.7, 0.5361243866759882}, {-0.78, 0.0},
      {-5.0, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KnifeEdgeDiffraction::diffractionLossDb(c.v), c.expected) << "v = " << c.v;
  }
  EXPECT_EQ(KnifeEdgeDiffraction::diffractionLossDb(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

struct ProfileCase {
  const char* name;
  std::vector<TerrainProfilePoint> points;
  std::optional<double> losScore;  // no reference value for every profile
  double diffractionScore;
};

class ReferenceProfiles : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ReferenceProfiles, BothModelsScoreTheReferenceValue) {
  const auto& c = GetParam();
  const TerrainProfile profile = profileOf(c.points);
  if (c.losScore) {
    EXPECT_EQ(SimpleLOSModel().evaluate(profile, radio()), *c.losScore);
  }
  EXPECT_EQ(TerrainDiffractionModel().evaluate(profile, radio()), c.diffractionScore);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ReferenceProfiles,
    ::testing::Values(
        ProfileCase{"flat", {{0, 100}, {5000, 100}, {10000, 100}}, 25.90646107086772, -42.76823815648996},
        ProfileCase{"hill", {{0, 100}, {5000, 200}, {10000, 100}}, -113.91315304451055, -60.098565537069376},
        ProfileCase{"twoHills",
                    {{0, 100}, {2500, 180}, {5000, 150}, {7500, 190}, {10000, 100}},
                    std::nullopt,
                    -72.8563278131881},
        ProfileCase{"twoPoints", {{0, 1}, {10, 2}}, 100.0, 17.231761843510043}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerrainDiffractionModel, RecursionDepthsOnTwoHills) {
  const TerrainProfile profile = profileOf({{0, 100}, {2500, 180}, {5000, 150}, {7500, 190}, {10000, 100}});
  EXPECT_EQ(TerrainDiffractionModel::diffractionLossDb(profile, 0, 4, 0), 17.920319857452956);
  EXPECT_EQ(TerrainDiffractionModel::diffractionLossDb(profile, 0, 4, 1), 30.088089656698152);
  EXPECT_EQ(TerrainDiffractionModel::diffractionLossDb(profile, 0, 4, 2), 30.088089656698152);
  EXPECT_EQ(TerrainDiffractionModel().maxRecursionDepth(), 2);
}

TEST(TerrainDiffractionModel, OnEqualHeightsTheNearerPointIsTheMainEdge) {
  // Level ends and equal antennas: the line is flat, and the hills at 2500 m and
  // 7500 m stand exactly equally high above it (the bulge d1 × d2 is the same
  // product). The search keeps the first candidate, so the main edge is the nearer
  // hill and the farther one is found in its right sub-path.
  const TerrainProfile profile({{0, 100}, {2500, 180}, {5000, 120}, {7500, 180}, {10000, 100}}, 10.0, 10.0, f);
  const ModelEvaluation evaluation = TerrainDiffractionModel().evaluateWithDiagnostics(profile, radio());
  const auto* diagnostics = std::get_if<DiffractionDiagnostics>(&evaluation.diagnostics);
  ASSERT_NE(diagnostics, nullptr);
  ASSERT_EQ(diagnostics->edges.size(), 2u);
  EXPECT_EQ(diagnostics->edges[0].pointIndex, 1);
  EXPECT_EQ(diagnostics->edges[0].level, 0);
  EXPECT_EQ(diagnostics->edges[1].pointIndex, 3);
  EXPECT_EQ(diagnostics->edges[1].lowIndex, 1);
}

TEST(TerrainDiffractionModel, HillLoss) {
  const TerrainProfile profile = profileOf({{0, 100}, {5000, 200}, {10000, 100}});
  EXPECT_EQ(TerrainDiffractionModel::diffractionLossDb(profile, 0, 2, 2), 17.33032738057942);
}

TEST(PropagationModels, DegenerateProfiles) {
  const SiteParameters p = radio();
  const double eirpPlusGain = 10.0 * std::log10(50.0 * 1000.0) + 6.0 + 0.0;
  EXPECT_EQ(SimpleLOSModel().evaluate(profileOf({}), p), 100.0);
  EXPECT_EQ(SimpleLOSModel().evaluate(profileOf({{0, 5}, {0, 5}, {0, 5}}), p), 100.0);
  EXPECT_EQ(TerrainDiffractionModel().evaluate(profileOf({{0, 5}}), p), eirpPlusGain);
  EXPECT_EQ(TerrainDiffractionModel().evaluate(profileOf({{0, 5}, {1, 5}}), p), eirpPlusGain);

  SiteParameters silent = p;
  silent.transmitPowerWatts = 0;
  EXPECT_EQ(TerrainDiffractionModel().evaluate(profileOf({{0, 100}, {5000, 100}, {10000, 100}}), silent),
            -INFINITY);
}

TEST(PropagationModels, LineOfSightIgnoresParameters) {
  const TerrainProfile profile = profileOf({{0, 100}, {5000, 200}, {10000, 100}});
  SiteParameters other = radio();
  other.transmitPowerWatts = 0;
  other.antennaGainDbi = -100;
  other.frequencyMHz = 900;
  EXPECT_EQ(SimpleLOSModel().evaluate(profile, other), SimpleLOSModel().evaluate(profile, radio()));
}

TEST(PropagationModelFactory, MakesTheModelOfEachType) {
  EXPECT_NE(dynamic_cast<const SimpleLOSModel*>(
                PropagationModelFactory::make(PropagationModelType::simpleLineOfSight).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<const TerrainDiffractionModel*>(
                PropagationModelFactory::make(PropagationModelType::terrainDiffraction).get()),
            nullptr);
  EXPECT_NE(
      dynamic_cast<const LongleyRiceModel*>(PropagationModelFactory::make(PropagationModelType::longleyRice).get()),
      nullptr);
}

// Every model's losses of a whole bearing stop on a cancelled run, whether the
// model sweeps all prefixes at once or evaluates them one by one.
TEST(PropagationModels, LossOfEveryPrefixStopsOnceCancelled) {
  std::vector<TerrainProfilePoint> points;
  for (int i = 0; i < 400; ++i) points.push_back({i * 100.0, 100.0 + 40.0 * ((i * 7) % 5)});
  const TerrainProfile profile = profileOf(points);
  std::vector<double> losses(points.size() - 1);
  tasks::CancellationToken cancellation;
  cancellation.cancel();
  for (const PropagationModelType type : allCases<PropagationModelType>()) {
    const auto model = PropagationModelFactory::make(type);
    EXPECT_THROW(model->pathLossOfEveryPrefix(profile, losses, cancellation), tasks::OperationCancelled)
        << rawValue(type);
  }
}

TEST(TerrainProfile, DerivedValuesAndTruncation) {
  const TerrainProfile profile = profileOf({{0, 100}, {5000, 200}, {10000, 120}});
  EXPECT_EQ(profile.transmitterHeightASL(), 130.0);
  EXPECT_EQ(profile.receiverHeightASL(), 130.0);
  EXPECT_EQ(profile.totalDistanceMeters(), 10000.0);
  EXPECT_EQ(profileOf({}).transmitterHeightASL(), 30.0);
  EXPECT_EQ(profileOf({}).totalDistanceMeters(), 0.0);

  const TerrainProfile site = profile.truncated(0);
  ASSERT_EQ(site.points.size(), 1u);
  EXPECT_EQ(site.receiverHeightASL(), 110.0);
  EXPECT_EQ(site.frequencyMHz, f);
  EXPECT_EQ(profile.truncated(2).points.size(), 3u);
  EXPECT_EQ(profile.view().truncated(1).points.size(), 2u);
}

using TerrainProfileDeathTest = ::testing::Test;

TEST(TerrainProfileDeathTest, TruncatingOutsideTheProfileStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TerrainProfile profile = profileOf({{0, 100}, {5000, 200}});
  EXPECT_DEATH(profile.truncated(2), "index inside the profile");
  EXPECT_DEATH(profile.truncated(-1), "index inside the profile");
  EXPECT_DEATH(TerrainDiffractionModel::diffractionLossDb(profile, 0, 7, 2), "inside the profile");
}

}  // namespace
}  // namespace vantorel
