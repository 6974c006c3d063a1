// Every model gives the same loss from either end of a path: a run computes each
// sample's loss once and takes it for the repeater talking out and for the station
// talking in (LinkBudget). Checked over real terrain, the five profiles NTIA
// publishes with its Longley-Rice test cases (tests/core/engine/itm/data), for every
// model: the loss of a path against the loss of the same path walked from its other
// end, the profile reversed and the two antenna heights swapped.
//
// The line-of-sight and diffraction models measure distances from the first point,
// so the reversed walk rounds them differently: the two agree to rounding (a few
// parts in 10^12 on these paths). The Longley-Rice model always walks a path from
// the same end and agrees to the last bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/PropagationModelFactory.h"
#include "core/engine/TerrainProfile.h"
#include "core/engine/itm/LongleyRice.h"
#include "core/engine/itm/LongleyRiceSettings.h"

namespace vantorel {
namespace {

struct RealProfile {
  std::string name;
  std::vector<TerrainProfilePoint> points;
};

// The rows of pfls.csv: the interval count, the spacing in metres, the heights.
std::vector<RealProfile> realProfiles() {
  std::ifstream in(std::string(VANTOREL_ITM_TEST_DATA_DIR) + "/pfls.csv");
  std::vector<RealProfile> profiles;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<double> numbers;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) numbers.push_back(std::stod(field));
    if (numbers.size() < 4) continue;
    const double spacing = numbers[1];
    RealProfile profile{"pfls row " + std::to_string(profiles.size() + 1), {}};
    for (std::size_t i = 2; i < numbers.size(); ++i) {
      // The distances as the terrain sampler places a run's points.
      profile.points.push_back({static_cast<double>(i - 2) * spacing, numbers[i]});
    }
    profiles.push_back(std::move(profile));
  }
  return profiles;
}

// The same ground walked from the far end: distances from there, in the order met.
std::vector<TerrainProfilePoint> reversed(std::span<const TerrainProfilePoint> points) {
  const double total = points.back().distanceMeters;
  std::vector<TerrainProfilePoint> back;
  back.reserve(points.size());
  for (auto point = points.rbegin(); point != points.rend(); ++point) {
    back.push_back({total - point->distanceMeters, point->groundElevationMeters});
  }
  back.back().distanceMeters = total;  // the far end lies where the path ends
  return back;
}

struct Terminals {
  double repeaterHeightMeters;
  double stationHeightMeters;
  double frequencyMHz;
};

struct ModelCase {
  const char* name;
  PropagationModelType type;
  ModelSettings settings;
  double relativeTolerance;
};

ModelSettings overSea() {
  ModelSettings settings;
  settings.longleyRice.ground = groundConstants(GroundPreset::seaWater);
  settings.longleyRice.climate = RadioClimate::maritimeTemperateOverSea;
  settings.longleyRice.polarization = Polarization::horizontal;
  settings.longleyRice.percentages = TimeLocationSituation{90.0, 90.0, 90.0};
  return settings;
}

TEST(Reciprocity, EveryModelLosesTheSameFromEitherEndOfARealPath) {
  const ModelCase models[] = {
      {"line of sight", PropagationModelType::simpleLineOfSight, {}, 1e-9},
      {"diffraction", PropagationModelType::terrainDiffraction, {}, 1e-9},
      {"Longley-Rice", PropagationModelType::longleyRice, {}, 0.0},
      {"Longley-Rice over sea, 90 %", PropagationModelType::longleyRice, overSea(), 0.0},
  };
  // A repeater on a mast and a handheld, a mobile, a base; 2 m and 70 cm.
  const Terminals terminals[] = {{30.48, 1.5, 146.52}, {10.0, 3.0, 446.0}, {100.0, 10.0, 146.52}, {2.0, 2.0, 52.0}};
  const std::vector<RealProfile> profiles = realProfiles();
  ASSERT_EQ(profiles.size(), 5u);

  for (const ModelCase& model : models) {
    const auto made = PropagationModelFactory::make(model.type, model.settings);
    for (const RealProfile& real : profiles) {
      const std::size_t n = real.points.size();
      // Some forty paths along each profile, from a few points out to the whole.
      const std::size_t stride = std::max<std::size_t>(1, n / 40);
      for (std::size_t k = 2; k < n; k += (k + stride < n || k == n - 1) ? stride : n - 1 - k) {
        const std::span<const TerrainProfilePoint> forward(real.points.data(), k + 1);
        const std::vector<TerrainProfilePoint> backward = reversed(forward);
        for (const Terminals& t : terminals) {
          const TerrainProfileView out{forward, t.repeaterHeightMeters, t.stationHeightMeters, t.frequencyMHz};
          const TerrainProfileView in{backward, t.stationHeightMeters, t.repeaterHeightMeters, t.frequencyMHz};
          const double lossOut = made->pathLoss(out);
          const double lossIn = made->pathLoss(in);
          EXPECT_NEAR(lossOut, lossIn, model.relativeTolerance * std::max(1.0, std::fabs(lossOut)))
              << model.name << ", " << real.name << ", " << k << " intervals, heights " << t.repeaterHeightMeters
              << " and " << t.stationHeightMeters << " m, " << t.frequencyMHz << " MHz";
        }
        if (k == n - 1) break;
      }
    }
  }
}

// Why the Longley-Rice model walks every path from the same end: the published
// algorithm does not give one loss both ways round. On this path the station's
// horizon lies ten sample spacings out; nine tenths of it, where the fit of its
// foreground ends, is a whole point counted from the station but a hair short of
// one counted from the repeater, and the two walks fit the ground over one point
// more or less. The reciprocal prediction is the repeater's walk, the one a run
// always made, to the last bit, and tells of the horizons and heights of each end
// from the profile's own point of view.
TEST(Reciprocity, LongleyRiceWalksEveryPathFromTheHigherAntenna) {
  const RealProfile real = realProfiles().at(4);
  const std::span<const TerrainProfilePoint> forward(real.points.data(), 93);
  const std::vector<TerrainProfilePoint> backward = reversed(forward);
  const TerrainProfileView out{forward, 30.48, 1.5, 146.52};
  const TerrainProfileView in{backward, 1.5, 30.48, 146.52};
  const LongleyRiceSettings settings;

  const LongleyRiceResult repeaterWalk = LongleyRice::pointToPoint(settings, out);
  const LongleyRiceResult stationWalk = LongleyRice::pointToPoint(settings, in);
  EXPECT_EQ(repeaterWalk.receiverHorizon.distanceMeters, stationWalk.transmitterHorizon.distanceMeters);
  EXPECT_GT(std::fabs(repeaterWalk.basicTransmissionLossDb - stationWalk.basicTransmissionLossDb), 0.5);

  const LongleyRiceResult fromRepeater = LongleyRice::reciprocalPointToPoint(settings, out);
  const LongleyRiceResult fromStation = LongleyRice::reciprocalPointToPoint(settings, in);
  EXPECT_EQ(fromRepeater.basicTransmissionLossDb, repeaterWalk.basicTransmissionLossDb);
  EXPECT_EQ(fromStation.basicTransmissionLossDb, repeaterWalk.basicTransmissionLossDb);
  EXPECT_EQ(fromStation.referenceAttenuationDb, repeaterWalk.referenceAttenuationDb);
  EXPECT_EQ(fromStation.propagationMode, repeaterWalk.propagationMode);
  // The station's walk names the station's end its transmitter.
  EXPECT_EQ(fromStation.transmitterHorizon.distanceMeters, repeaterWalk.receiverHorizon.distanceMeters);
  EXPECT_EQ(fromStation.receiverHorizon.elevationAngleRadians, repeaterWalk.transmitterHorizon.elevationAngleRadians);
  EXPECT_EQ(fromStation.transmitterEffectiveHeightMeters, repeaterWalk.receiverEffectiveHeightMeters);
  EXPECT_EQ(fromStation.receiverEffectiveHeightMeters, repeaterWalk.transmitterEffectiveHeightMeters);
  EXPECT_EQ(fromStation.warnings.contains(LongleyRiceWarning::transmitterHeight),
            repeaterWalk.warnings.contains(LongleyRiceWarning::receiverHeight));

  // Between equal antennas the ground decides, the same from both ends.
  const TerrainProfileView levelOut{forward, 10.0, 10.0, 146.52};
  const TerrainProfileView levelIn{backward, 10.0, 10.0, 146.52};
  EXPECT_EQ(LongleyRice::reciprocalPointToPoint(settings, levelOut).basicTransmissionLossDb,
            LongleyRice::reciprocalPointToPoint(settings, levelIn).basicTransmissionLossDb);
}

}  // namespace
}  // namespace vantorel
