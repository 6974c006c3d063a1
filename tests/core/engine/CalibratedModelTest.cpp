// The calibration offset: every loss a dBm model gives, by every road a run or a path
// profile takes to it, is the plain model's less the offset, to the last bit, so
// every level, both ways, is the offset stronger; a clearance is never changed, and
// no offset leaves the plain model itself.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/CalibratedModel.h"
#include "core/engine/CoverageCalculator.h"
#include "core/engine/PathProfileCalculator.h"
#include "core/engine/PropagationModelFactory.h"
#include "core/engine/TerrainProfileSampler.h"
#include "core/geodesy/GeoMath.h"
#include "core/support/RawValueEnum.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel {
namespace {

using testing::FlatTerrain;
using testing::RidgeTerrain;

const GeoCoordinate site{36.578581, -118.291995};

SiteParameters siteParameters(PropagationModelType model) {
  return SiteParameters(site, 30.48, 6.0, 50.0, 146.52, 30.0, model, 1.5, 0.0);
}

ModelSettings offsetBy(double offsetDb) {
  ModelSettings settings;
  settings.calibrationOffsetDb = offsetDb;
  return settings;
}

// A bearing across the ridge, so the diffraction terms are not all zero.
TerrainProfile ridgeProfile() {
  const TerrainProfileSampler sampler(std::make_shared<RidgeTerrain>(site.longitude + 0.08, 250.0, 0.01));
  return sampler.sampleProfile(site, 80.0, 30000.0, 60, 30.48, 1.5, 146.52);
}

constexpr PropagationModelType levelModels[] = {PropagationModelType::terrainDiffraction,
                                                PropagationModelType::longleyRice};

// The offset comes off the model's loss, exactly, in every operation, so the level
// the link budget makes of it is the offset stronger.
TEST(CalibratedModel, TakesTheOffsetOffEveryLossOfALevelModel) {
  const TerrainProfile profile = ridgeProfile();
  const double offset = -6.75;
  for (const PropagationModelType type : levelModels) {
    const SiteParameters parameters = siteParameters(type);
    const auto plain = PropagationModelFactory::make(type);
    const auto calibrated = PropagationModelFactory::make(type, offsetBy(offset));
    ASSERT_NE(dynamic_cast<const CalibratedModel*>(calibrated.get()), nullptr) << rawValue(type);
    EXPECT_EQ(calibrated->unit(), plain->unit());

    EXPECT_EQ(calibrated->pathLoss(profile), plain->pathLoss(profile) - offset);
    EXPECT_EQ(calibrated->pathLossWithDiagnostics(profile).pathLoss,
              plain->pathLossWithDiagnostics(profile).pathLoss - offset);
    std::vector<double> plainLosses(profile.points.size() - 1);
    std::vector<double> calibratedLosses(profile.points.size() - 1);
    plain->pathLossOfEveryPrefix(profile, plainLosses, {});
    calibrated->pathLossOfEveryPrefix(profile, calibratedLosses, {});
    for (std::size_t k = 0; k < plainLosses.size(); ++k) {
      EXPECT_EQ(calibratedLosses[k], plainLosses[k] - offset) << rawValue(type) << " point " << k + 1;
    }
    EXPECT_NEAR(calibrated->evaluate(profile, parameters), plain->evaluate(profile, parameters) + offset, 1e-9);
  }
}

TEST(CalibratedModel, NoOffsetIsThePlainModelAndAClearanceIsNeverCorrected) {
  for (const PropagationModelType type : EnumCases<PropagationModelType>::all) {
    EXPECT_EQ(dynamic_cast<const CalibratedModel*>(PropagationModelFactory::make(type, offsetBy(0.0)).get()),
              nullptr)
        << rawValue(type);
  }
  const TerrainProfile profile = ridgeProfile();
  const SiteParameters parameters = siteParameters(PropagationModelType::simpleLineOfSight);
  const auto clearance = PropagationModelFactory::make(PropagationModelType::simpleLineOfSight, offsetBy(20.0));
  EXPECT_EQ(dynamic_cast<const CalibratedModel*>(clearance.get()), nullptr);
  EXPECT_EQ(clearance->evaluate(profile, parameters),
            PropagationModelFactory::make(PropagationModelType::simpleLineOfSight)->evaluate(profile, parameters));
}

// A run meets its bands with the corrected level: far beyond any real miss, the
// offset takes every band to the edge of the circle or leaves none reached.
TEST(CalibratedModel, ARunMeetsItsBandsWithTheCorrectedLevel) {
  CoverageCalculator calculator(std::make_shared<FlatTerrain>(100.0));
  calculator.bearingCount = 8;
  calculator.samplesPerBearing = 20;
  for (const PropagationModelType type : levelModels) {
    const SiteParameters parameters = siteParameters(type);
    const CoverageResult loud = calculator.computeCoverage(parameters, offsetBy(100.0));
    const CoverageResult silent = calculator.computeCoverage(parameters, offsetBy(-100.0));
    EXPECT_EQ(loud.modelSettings.calibrationOffsetDb, 100.0);
    for (std::size_t b = 0; b < loud.bearingSamples.size(); ++b) {
      for (const CoverageBand& band : loud.bands) {
        EXPECT_DOUBLE_EQ(loud.bearingSamples[b].bandBoundaries.at(band.id), 30000.0) << band.id;
        EXPECT_EQ(silent.bearingSamples[b].bandBoundaries.at(band.id), 0.0) << band.id;
      }
    }
  }
}

TEST(CalibratedModel, APathProfileCarriesTheCorrectedLevelAndItsBand) {
  const PathProfileCalculator calculator(std::make_shared<RidgeTerrain>(site.longitude + 0.08, 250.0, 0.01));
  const GeoCoordinate destination = GeoMath::destination(site, 80.0, 21000.0);
  for (const PropagationModelType type : levelModels) {
    const SiteParameters parameters = siteParameters(type);
    const PathProfile plain = calculator.computeProfile(parameters, ModelSettings{}, destination);
    const PathProfile calibrated = calculator.computeProfile(parameters, offsetBy(30.0), destination);
    EXPECT_NEAR(calibrated.score, plain.score + 30.0, 1e-9) << rawValue(type);
    // Both ways of the link.
    EXPECT_NEAR(*calibrated.talkInLevelDbm, *plain.talkInLevelDbm + 30.0, 1e-9) << rawValue(type);
    EXPECT_NEAR(*calibrated.talkOutLevelDbm, *plain.talkOutLevelDbm + 30.0, 1e-9) << rawValue(type);
    ASSERT_TRUE(calibrated.band.has_value());
    EXPECT_EQ(calibrated.band->id, calibrated.bands.back().id) << "the strongest band at +30 dB";
    EXPECT_EQ(calibrated.modelSettings.calibrationOffsetDb, 30.0);
  }
}

}  // namespace
}  // namespace vantorel
