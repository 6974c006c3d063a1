// The receiving station's surroundings in a run and in a path profile: a corrected
// point is scored with the antenna at the corrected height, less the loss; the
// others as before; the line-of-sight model untouched; the profile to a run's
// sample gives the run's score.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/engine/CoverageCalculator.h"
#include "core/engine/PathProfileCalculator.h"
#include "core/engine/PropagationModelFactory.h"
#include "core/geodesy/GeoMath.h"
#include "core/link/LinkBudget.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel {
namespace {

// Every test measures "east" as a longitude difference from this point. At latitude 34.5° a
// hundredth of a degree is roughly 0.9 km, so the trees begin near 0.9 km due east and the dense
// urban band near 4.6 km.
const GeoCoordinate site{34.5, -117.5};

// Clutter everywhere east of the site's meridian: trees (antenna to 15 m, 20 dB)
// from 0.01° east, dense urban (20 m, 24 dB) beyond 0.05°, for a station below those.
class EastwardClutter final : public StationSurroundings {
 public:
  // Both spans are walked with one index, so corrections must hold at least as many entries as
  // coordinates. The third argument is ignored.
  void corrections(std::span<const GeoCoordinate> coordinates, double antennaHeightAGL, double,
                   std::span<std::optional<StationCorrection>> corrections) const override {
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
      const double east = coordinates[i].longitude - site.longitude;
      // Cleared first, so a point that meets neither condition ends with no correction, whatever
      // the caller's span held before.
      corrections[i] = std::nullopt;
      // The farther band is tested first, since a point beyond 0.05° also passes the 0.01° test. A
      // 1.5 m antenna at 0.06° gets 20 m and 24 dB, at 0.03° it gets 15 m and 20 dB, and a 20 m
      // antenna gets nothing anywhere.
      if (east > 0.05 && antennaHeightAGL < 20.0) {
        corrections[i] = StationCorrection{20.0, 24.0};
      } else if (east > 0.01 && antennaHeightAGL < 15.0) {
        corrections[i] = StationCorrection{15.0, 20.0};
      }
    }
  }
  StationSurroundingsNote note() const override { return {"test", "east.tif", "test classes"}; }
};

// Each call builds a new terrain from the same numbers, so a run and a path profile can each own
// one and still see the same ground. The point 4 km out at bearing 60° lies between the 45° and
// 90° bearings the tests sample.
std::shared_ptr<ElevationProviding> hills() {
  return std::make_shared<testing::HillTerrain>(GeoMath::destination(site, 60.0, 4000.0), 600.0, 250.0, 1200.0);
}

// Only the model varies between tests. The 20.0, 446.0, 15.0 and 1.5 come back as literals in the
// sampleProfile calls (the 15.0 as 15000 m) and the 6.0 in the link budget check, so they must be
// changed together.
SiteParameters parametersFor(PropagationModelType model) {
  return SiteParameters(site, 20.0, 6.0, 50.0, 446.0, 15.0, model, 1.5, 0.0);
}

TEST(StationCorrectionTest, ACorrectedPointIsScoredAtTheRaisedAntennaLessTheLoss) {
  for (const PropagationModelType type : {PropagationModelType::terrainDiffraction, PropagationModelType::longleyRice}) {
    CoverageCalculator plain(hills());
    plain.bearingCount = 8;
    plain.samplesPerBearing = 40;
    // Copied after the bearing and sample counts are set, so the two runs differ in nothing but
    // the surroundings assigned next.
    CoverageCalculator cluttered = plain;
    cluttered.stationSurroundings = std::make_shared<EastwardClutter>();
    const SiteParameters parameters = parametersFor(type);
    const CoverageResult bare = plain.computeCoverage(parameters);
    const CoverageResult corrected = cluttered.computeCoverage(parameters);
    // An assertion that stops the test, because the next line reads through corrected.clutter.
    ASSERT_TRUE(corrected.clutter);
    EXPECT_EQ(corrected.clutter->landCover, "east.tif");
    EXPECT_FALSE(bare.clutter);

    const auto model = PropagationModelFactory::make(type, ModelSettings{});
    // These count which way each cluttered point went: scored at the raised antenna, or left at
    // its open-ground score.
    std::size_t raised = 0;
    std::size_t open = 0;
    for (std::int64_t b = 0; b < plain.bearingCount; ++b) {
      const double bearing = static_cast<double>(b) * 45.0;
      std::vector<GeoCoordinate> coordinates;
      // Sampled with the run's own sampler and the run's distance, count, heights and frequency,
      // so the expected score is built on the same profile. The coordinates it fills in decide
      // which clutter band each sample is in.
      const TerrainProfile profile = plain.sampler.sampleProfile(site, bearing, 15000.0, 40, 20.0, 1.5, 446.0,
                                                                 &coordinates);
      // Sample 0 is the site itself, so scoring starts at 1. The 40 samples end at k = 39.
      for (std::int64_t k = 1; k < 40; ++k) {
        const double east = coordinates[static_cast<std::size_t>(k)].longitude - site.longitude;
        const float got = corrected.signalGrid->score(b, k);
        if (east > 0.01) {
          // The path is cut to end at sample k, then only the receiver height is changed, which
          // leaves the terrain as it was for the uncorrected loss.
          TerrainProfile atHeight = profile.truncated(k);
          atHeight.receiverAntennaHeightAGL = east > 0.05 ? 20.0 : 15.0;
          const double clutterLoss = east > 0.05 ? 24.0 : 20.0;
          // The clutter must not make a point better. With a low-antenna loss of 130 dB, a raised
          // loss of 115 plus 20 gives 135, so the correction stands; a raised loss of 105 plus 20
          // gives 125, so the open-ground score is kept. A tie goes to the corrected branch.
          if (model->pathLoss(atHeight) + clutterLoss < model->pathLoss(profile.truncated(k))) {
            EXPECT_EQ(got, bare.signalGrid->score(b, k)) << rawValue(type) << " bearing " << bearing << " k " << k;
            ++open;
          } else {
            // The sum is done in double and narrowed to float once, at the comparison, because the
            // check is for exact equality with the grid's float.
            const double expected = model->evaluate(atHeight, parameters) - clutterLoss;
            EXPECT_EQ(got, static_cast<float>(expected)) << rawValue(type) << " bearing " << bearing << " k " << k;
            ++raised;
          }
          EXPECT_LE(got, bare.signalGrid->score(b, k)) << rawValue(type) << " bearing " << bearing << " k " << k;
        } else {
          EXPECT_EQ(got, bare.signalGrid->score(b, k));
        }
      }
    }
    // Without this the test could pass while hardly any point took the corrected branch.
    EXPECT_GT(raised, 40u) << rawValue(type) << " open " << open;
  }
}

// Light clutter east of the site's meridian: the antenna to 15 m for 1 dB, less than
// the raised antenna gains over the hill and the ground.
class ThinClutter final : public StationSurroundings {
 public:
  void corrections(std::span<const GeoCoordinate> coordinates, double, double,
                   std::span<std::optional<StationCorrection>> corrections) const override {
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
      // The antenna height is not looked at here, so every point past 0.01° is offered the same
      // correction.
      corrections[i] = coordinates[i].longitude - site.longitude > 0.01
                           ? std::optional(StationCorrection{15.0, 1.0})
                           : std::nullopt;
    }
  }
  StationSurroundingsNote note() const override { return {"test", "thin.tif", "test classes"}; }
};

// Where the raised antenna gains more than the clutter costs, the point keeps its
// score on open ground, in a run and in the path profile to it: trees and buildings
// never make a point better.
TEST(StationCorrectionTest, ClutterNeverScoresAPointAboveOpenGround) {
  for (const PropagationModelType type : {PropagationModelType::terrainDiffraction, PropagationModelType::longleyRice}) {
    CoverageCalculator plain(hills());
    plain.bearingCount = 8;
    plain.samplesPerBearing = 40;
    CoverageCalculator cluttered = plain;
    cluttered.stationSurroundings = std::make_shared<ThinClutter>();
    const SiteParameters parameters = parametersFor(type);
    const CoverageResult bare = plain.computeCoverage(parameters);
    const CoverageResult corrected = cluttered.computeCoverage(parameters);
    PathProfileCalculator profiles(hills());
    profiles.bearingCount = 8;
    profiles.samplesPerBearing = 40;
    profiles.stationSurroundings = cluttered.stationSurroundings;
    // 40 samples make 39 intervals, about 384.6 m each, so k = 39 falls at the full 15 km.
    const double spacing = 15000.0 / 39.0;
    std::size_t open = 0;
    for (std::int64_t b = 0; b < plain.bearingCount; ++b) {
      for (std::int64_t k = 1; k < 40; ++k) {
        const float got = corrected.signalGrid->score(b, k);
        const float openGround = bare.signalGrid->score(b, k);
        EXPECT_LE(got, openGround) << rawValue(type) << " bearing " << b * 45 << " k " << k;
        // Points where the clutter lowered the score are done with. The rest, west of the clutter
        // as well as in it, go on to the profile check.
        if (got != openGround) continue;
        // On the run's own bearings, the profile agrees and says no correction.
        const GeoCoordinate destination =
            GeoMath::destination(site, static_cast<double>(b) * 45.0, static_cast<double>(k) * spacing);
        const PathProfile profile = profiles.computeProfile(parameters, destination);
        EXPECT_EQ(static_cast<float>(profile.score), got) << rawValue(type) << " bearing " << b * 45 << " k " << k;
        // Counts only points that had a correction on offer and refused it; elsewhere its absence
        // would prove nothing.
        if (destination.longitude - site.longitude > 0.01) {
          EXPECT_FALSE(profile.stationCorrection) << rawValue(type) << " bearing " << b * 45 << " k " << k;
          // With the correction refused, the receiver stands at the station's own 1.5 m above the
          // last point's ground.
          EXPECT_EQ(profile.receiverHeightASL, profile.points.back().groundElevationMeters + 1.5);
          ++open;
        }
      }
    }
    EXPECT_GT(open, 10u) << rawValue(type);
  }
}

TEST(StationCorrectionTest, TheLineOfSightModelKnowsNoClutter) {
  CoverageCalculator cluttered(hills());
  cluttered.bearingCount = 8;
  cluttered.samplesPerBearing = 40;
  cluttered.stationSurroundings = std::make_shared<EastwardClutter>();
  // Copied from the cluttered calculator this time, so the surroundings have to be removed from
  // the copy.
  CoverageCalculator plain = cluttered;
  plain.stationSurroundings = nullptr;
  const SiteParameters parameters = parametersFor(PropagationModelType::simpleLineOfSight);
  const CoverageResult corrected = cluttered.computeCoverage(parameters);
  const CoverageResult bare = plain.computeCoverage(parameters);
  // The result carries no clutter note either, although surroundings were set.
  EXPECT_FALSE(corrected.clutter);
  for (std::int64_t b = 0; b < 8; ++b) {
    for (std::int64_t k = 1; k < 40; ++k) {
      EXPECT_EQ(corrected.signalGrid->score(b, k), bare.signalGrid->score(b, k));
    }
  }
}

TEST(StationCorrectionTest, AProfileToARunsSampleGivesTheRunsCorrectedScore) {
  CoverageCalculator run(hills());
  run.bearingCount = 8;
  run.samplesPerBearing = 40;
  run.stationSurroundings = std::make_shared<EastwardClutter>();
  const SiteParameters parameters = parametersFor(PropagationModelType::terrainDiffraction);
  const CoverageResult result = run.computeCoverage(parameters);
  PathProfileCalculator profiles(hills());
  profiles.bearingCount = 8;
  profiles.samplesPerBearing = 40;
  profiles.stationSurroundings = run.stationSurroundings;
  const double spacing = 15000.0 / 39.0;
  // Due east these fall at about 1.9, 7.7 and 15 km: the first in the trees, the other two in the
  // dense urban band.
  for (const std::int64_t k : {5, 20, 39}) {
    const GeoCoordinate destination = GeoMath::destination(site, 90.0, static_cast<double>(k) * spacing);
    const PathProfile profile = profiles.computeProfile(parameters, destination);
    // Grid row 2 is bearing 90°, as 8 bearings are 45° apart.
    EXPECT_EQ(static_cast<float>(profile.score), result.signalGrid->score(2, k)) << k;
    ASSERT_TRUE(profile.clutter);
    ASSERT_TRUE(profile.stationCorrection);
    EXPECT_EQ(profile.receiverHeightASL,
              profile.points.back().groundElevationMeters + profile.stationCorrection->antennaHeightAGL);
  }
}

// With a vertical pattern too, its loss is taken toward the raised antenna, and a
// profile to a run's sample still gives the run's score to the last bit.
TEST(StationCorrectionTest, AVerticalPatternLooksAtTheRaisedAntenna) {
  // The value changes with the depression angle, so aiming at the wrong height shows in the score.
  // At k = 3, about 1154 m out, lifting the antenna from 1.5 to 15 m shifts the angle by about
  // 0.67°, worth nearly 0.5 dB.
  const AntennaOffsets antenna({}, [](double, double depressionDegrees) { return 3.0 + 0.7 * depressionDegrees; });
  CoverageCalculator run(hills());
  run.bearingCount = 8;
  run.samplesPerBearing = 40;
  run.stationSurroundings = std::make_shared<EastwardClutter>();
  const SiteParameters parameters = parametersFor(PropagationModelType::terrainDiffraction);
  const CoverageResult result = run.computeCoverage(parameters, antenna);
  PathProfileCalculator profiles(hills());
  profiles.bearingCount = 8;
  profiles.samplesPerBearing = 40;
  profiles.stationSurroundings = run.stationSurroundings;
  const double spacing = 15000.0 / 39.0;
  for (const std::int64_t k : {3, 20, 39}) {
    const GeoCoordinate destination = GeoMath::destination(site, 90.0, static_cast<double>(k) * spacing);
    const PathProfile profile = profiles.computeProfile(parameters, ModelSettings{}, destination, antenna);
    ASSERT_TRUE(profile.stationCorrection) << k;
    ASSERT_TRUE(profile.verticalPattern) << k;
    EXPECT_EQ(static_cast<float>(profile.score), result.signalGrid->score(2, k)) << k;
  }
}

// The clutter is the station's in both directions: its loss joins the path's, and
// each direction's level is made of the sum, as the link budget makes any level.
TEST(StationCorrectionTest, TheStationPaysItsClutterTalkingInAsTalkingOut) {
  CoverageCalculator run(hills());
  run.bearingCount = 8;
  run.samplesPerBearing = 40;
  run.direction = LinkDirection::bothWays;
  run.stationSurroundings = std::make_shared<EastwardClutter>();
  const SiteParameters parameters = parametersFor(PropagationModelType::terrainDiffraction);
  const CoverageResult result = run.computeCoverage(parameters);
  const auto model = PropagationModelFactory::make(PropagationModelType::terrainDiffraction, ModelSettings{});
  // The expected levels are worked out in dBm from the same parameters as the run.
  const LinkBudget budget(parameters, SignalUnit::dBm);
  std::vector<GeoCoordinate> coordinates;
  const TerrainProfile profile = run.sampler.sampleProfile(site, 90.0, 15000.0, 40, 20.0, 1.5, 446.0, &coordinates);
  for (const std::int64_t k : {5, 30}) {
    const double east = coordinates[static_cast<std::size_t>(k)].longitude - site.longitude;
    // Makes sure the sample is in clutter, since the height and loss picked below assume at least
    // the tree band.
    ASSERT_GT(east, 0.01);
    TerrainProfile raised = profile.truncated(k);
    raised.receiverAntennaHeightAGL = east > 0.05 ? 20.0 : 15.0;
    // One loss serves both directions; the link budget alone turns it into a different level for
    // each.
    const double loss = model->pathLoss(raised) + (east > 0.05 ? 24.0 : 20.0);
    for (const DirectionCoverage& kept : result.directions) {
      EXPECT_EQ(kept.signalGrid->score(2, k), static_cast<float>(budget.level(kept.direction, loss, 6.0)))
          << rawValue(kept.direction) << " " << k;
    }
  }
}

}  // namespace
}  // namespace vantorel
