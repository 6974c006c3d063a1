// The sweep of every prefix against the plain prediction of each prefix, bit for
// bit in every field of the result, over real-shaped profiles (rolling hills,
// whole-metre SRTM-like heights with their many ties, sharp ridges, plateaus, a 3″
// tile sampled as the tile provider answers, flat sea) and over every setting the
// model takes. pointToPoint, which starts each prefix from scratch, is the
// reference: the sweep shares its formulas but finds the horizons, Δh, the fitted
// lines and the general elevation its own way.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/elevation/ElevationTile.h"
#include "core/engine/LongleyRiceModel.h"
#include "core/engine/itm/LongleyRice.h"
#include "core/engine/itm/LongleyRicePrefixes.h"
#include "core/geodesy/GeoMath.h"
#include "platform/tasks/Cancellation.h"
#include "tests/platform/support/TileData.h"
#include "tests/support/ProfileShapes.h"

namespace vantorel {
namespace {

using testing::evenlySpaced;
using testing::NamedProfile;
using testing::ridges;

// The rolling hills of this test: relief from 5 m up.
std::vector<double> hills(std::mt19937_64& random, std::size_t n, bool wholeMetres) {
  return testing::hills(random, n, wholeMetres, 5.0);
}

std::vector<NamedProfile> corpus() {
  std::vector<NamedProfile> profiles;
  const auto add = [&](std::string name, std::vector<TerrainProfilePoint> points, double tx = 30.48, double rx = 1.5,
                       double f = 146.52) {
    profiles.push_back({std::move(name), TerrainProfile(std::move(points), tx, rx, f)});
  };
  std::mt19937_64 random(20250301);
  // A run's spacing: radius / (samples − 1), so that a prefix's own spacing (its
  // last distance over its intervals) differs from it in the last bits.
  for (const std::size_t n : {2u, 3u, 17u, 40u, 120u, 129u, 257u, 450u, 1200u}) {
    const double spacing = 40233.6 / static_cast<double>(n - 1);
    add("hills" + std::to_string(n), evenlySpaced(hills(random, n, false), spacing));
    add("wholeMetres" + std::to_string(n), evenlySpaced(hills(random, n, true), spacing), 10.0, 1.5, 446.0);
    add("ridges" + std::to_string(n), evenlySpaced(ridges(random, n), spacing), 30.48, 10.0);
  }
  add("flat", evenlySpaced(std::vector<double>(300, 250.0), 90.0));
  add("flatSea", evenlySpaced(std::vector<double>(300, 0.0), 90.0), 3.0, 3.0, 156.8);
  {
    std::vector<double> grounds(400);
    for (std::size_t i = 0; i < grounds.size(); ++i) grounds[i] = 200.0 + 25.0 * static_cast<double>((i / 9) % 4);
    add("plateaus", evenlySpaced(grounds, 100.0));
    // Level ground at 0 m with heights of −0 among it: deciles of zero.
    std::vector<double> signedZeros(200, 0.0);
    for (std::size_t i = 0; i < signedZeros.size(); i += 3) signedZeros[i] = -0.0;
    add("signedZeros", evenlySpaced(signedZeros, 60.0));
  }
  // A 3″ tile of whole metres sampled by bilinear interpolation, as a run samples it.
  {
    std::uniform_int_distribution<int> noise(0, 7);
    const std::vector<std::uint8_t> bytes = testing::makeHgtBytes(1201, [&](int row, int column) {
      const double relief = 300.0 * std::sin(row / 211.0) * std::cos(column / 173.0) +
                            120.0 * std::sin((row + column) / 57.0) + 60.0 * std::sin(column / 7.0);
      return static_cast<std::int16_t>(900.0 + relief + noise(random));
    });
    const ElevationTile tile = *ElevationTile::fromRawBigEndianData(35, -118, bytes);
    const GeoCoordinate corner{35.3, -117.7};
    for (const double bearing : {0.0, 72.5, 135.0, 251.0}) {
      for (const std::int64_t samples : {450, 1350}) {
        add("srtmTile" + std::to_string(samples) + "at" + std::to_string(static_cast<int>(bearing)),
            testing::sampledAlong(tile, corner, bearing, samples, 40233.6));
      }
    }
  }
  // Random mixes, with the radio fields the model accepts at their edges.
  for (int r = 0; r < 40; ++r) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(3, 700)(random);
    std::vector<double> grounds = r % 3 == 0 ? hills(random, n, false) : r % 3 == 1 ? hills(random, n, true)
                                                                                     : ridges(random, n);
    const double spacings[] = {30.0, 33.5, 90.0, 420.0, 1.5};
    const double transmitters[] = {0.5, 10.0, 30.48, 3000.0};
    const double receivers[] = {1.5, 10.0, 0.5};
    const double frequencies[] = {146.52, 20.0, 1296.0, 20000.0, 446.0};
    add("random" + std::to_string(r), evenlySpaced(grounds, spacings[r % 5]), transmitters[r % 4],
        receivers[r % 3], frequencies[(r / 3) % 5]);
  }
  // Below sea level (the Dead Sea's shore) and high mountains.
  add("belowSeaLevel", evenlySpaced(hills(random, 300, true), 90.0));
  for (auto& point : profiles.back().profile.points) point.groundElevationMeters -= 830.0;
  add("mountains", evenlySpaced(hills(random, 300, false), 90.0));
  for (auto& point : profiles.back().profile.points) point.groundElevationMeters *= 12.0;
  // Voids read as NaN or ±∞: swept plainly.
  for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    std::vector<TerrainProfilePoint> points = evenlySpaced(hills(random, 200, true), 90.0);
    for (std::size_t i = 50; i < 60; ++i) points[i].groundElevationMeters = value;
    add(std::isnan(value) ? "nanVoid" : "infiniteVoid", points);
  }
  return profiles;
}

const std::vector<NamedProfile>& profiles() {
  static const std::vector<NamedProfile> all = corpus();
  return all;
}

bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Every field of the two results, bit for bit; the first difference named.
::testing::AssertionResult sameResult(const LongleyRiceResult& plain, const LongleyRiceResult& swept) {
  const struct {
    const char* name;
    double plain;
    double swept;
  } fields[] = {
      {"basicTransmissionLossDb", plain.basicTransmissionLossDb, swept.basicTransmissionLossDb},
      {"freeSpaceLossDb", plain.freeSpaceLossDb, swept.freeSpaceLossDb},
      {"referenceAttenuationDb", plain.referenceAttenuationDb, swept.referenceAttenuationDb},
      {"distanceMeters", plain.distanceMeters, swept.distanceMeters},
      {"transmitterHorizon.distance", plain.transmitterHorizon.distanceMeters,
       swept.transmitterHorizon.distanceMeters},
      {"transmitterHorizon.angle", plain.transmitterHorizon.elevationAngleRadians,
       swept.transmitterHorizon.elevationAngleRadians},
      {"receiverHorizon.distance", plain.receiverHorizon.distanceMeters, swept.receiverHorizon.distanceMeters},
      {"receiverHorizon.angle", plain.receiverHorizon.elevationAngleRadians,
       swept.receiverHorizon.elevationAngleRadians},
      {"transmitterEffectiveHeight", plain.transmitterEffectiveHeightMeters, swept.transmitterEffectiveHeightMeters},
      {"receiverEffectiveHeight", plain.receiverEffectiveHeightMeters, swept.receiverEffectiveHeightMeters},
      {"deltaH", plain.deltaHMeters, swept.deltaHMeters},
      {"surfaceRefractivity", plain.surfaceRefractivityNUnits, swept.surfaceRefractivityNUnits},
  };
  for (const auto& field : fields) {
    if (!same(field.plain, field.swept)) {
      return ::testing::AssertionFailure() << field.name << ": plain " << field.plain << ", swept " << field.swept;
    }
  }
  if (plain.propagationMode != swept.propagationMode) return ::testing::AssertionFailure() << "propagation mode";
  if (plain.warnings.bits() != swept.warnings.bits()) return ::testing::AssertionFailure() << "warnings";
  return ::testing::AssertionSuccess();
}

// Sweeps every prefix with a length; returns how many were compared.
long expectSweepIsPlain(const LongleyRiceSettings& settings, const NamedProfile& named, const std::string& label) {
  const TerrainProfileView view = named.profile.view();
  LongleyRice::PrefixSweep sweep(settings, view);
  long compared = 0;
  for (std::int64_t k = 1; k < static_cast<std::int64_t>(view.points.size()); ++k) {
    if (!(view.points[static_cast<std::size_t>(k)].distanceMeters > 1.0)) continue;
    const LongleyRiceResult swept = sweep.prefix(k);
    const LongleyRiceResult plain = LongleyRice::pointToPoint(settings, view.truncated(k));
    EXPECT_TRUE(sameResult(plain, swept)) << named.name << " " << label << " prefix " << k;
    ++compared;
  }
  return compared;
}

TEST(LongleyRicePrefixes, EveryPrefixIsThePlainPredictionOnEveryProfile) {
  long compared = 0;
  long swept = 0;
  for (const NamedProfile& named : profiles()) {
    compared += expectSweepIsPlain(LongleyRiceSettings{}, named, "default settings");
    const bool finite = named.name != "nanVoid" && named.name != "infiniteVoid";
    EXPECT_EQ(LongleyRice::PrefixSweep(LongleyRiceSettings{}, named.profile.view()).usesShortcuts(), finite)
        << named.name;
    swept += finite ? 1 : 0;
  }
  EXPECT_GT(compared, 20000);
  EXPECT_GT(swept, 70);
}

// Every climate, variability mode, polarization and ground, both kinds of
// percentages (at their edges too), the two variability options and the edges of
// the refractivity, over a share of the profiles each.
TEST(LongleyRicePrefixes, EverySettingGivesThePlainPrediction) {
  std::vector<LongleyRiceSettings> variants;
  int i = 0;
  for (const RadioClimate climate : EnumCases<RadioClimate>::all) {
    for (const VariabilityMode mode : EnumCases<VariabilityMode>::all) {
      LongleyRiceSettings s;
      s.climate = climate;
      s.variabilityMode = mode;
      s.polarization = i % 2 == 0 ? Polarization::vertical : Polarization::horizontal;
      s.ground = groundConstants(EnumCases<GroundPreset>::all[static_cast<std::size_t>(i) % 5]);
      s.noLocationVariability = i % 3 == 1;
      s.noSituationVariability = i % 4 == 2;
      s.surfaceRefractivityNUnits = i % 5 == 0 ? 250.0 : i % 5 == 1 ? 400.0 : 301.0;
      if (mode != VariabilityMode::broadcast && i % 2 == 1) {
        s.percentages = ReliabilityConfidence{i % 3 == 0 ? 0.01 : 90.0, i % 3 == 0 ? 99.99 : 70.0};
      } else {
        s.percentages = TimeLocationSituation{i % 3 == 0 ? 99.9 : 10.0, 50.0, i % 3 == 0 ? 0.1 : 95.0};
      }
      variants.push_back(s);
      ++i;
    }
  }
  const std::vector<NamedProfile>& all = profiles();
  long compared = 0;
  for (std::size_t v = 0; v < variants.size(); ++v) {
    for (std::size_t p = v % 7; p < all.size(); p += 7) {
      compared += expectSweepIsPlain(variants[v], all[p], "settings variant " + std::to_string(v));
    }
  }
  EXPECT_GT(compared, 50000);
}

// The model gives every prefix pathLoss()'s loss, the short prefixes none, whichever
// end each prefix is walked from: the site's antenna higher (the sweep), lower (every
// prefix walked from its far end) or level with the receiver's (the ground decides,
// prefix by prefix); and it stops when cancelled.
TEST(LongleyRicePrefixes, TheModelGivesEveryPrefixThePathLoss) {
  LongleyRiceSettings settings;
  settings.climate = RadioClimate::maritimeTemperateOverLand;
  const LongleyRiceModel model(settings);
  struct Antennas {
    const char* name;
    double transmitterMeters;
    double receiverMeters;
  };
  constexpr Antennas antennas[] = {{"site higher", 30.48, 1.5}, {"site lower", 1.5, 30.48}, {"level", 10.0, 10.0}};
  for (const Antennas& heights : antennas) {
    for (const NamedProfile& named : profiles()) {
      // Points closer than the model's 1 m at the start, losing nothing.
      std::vector<TerrainProfilePoint> points = named.profile.points;
      for (std::size_t i = 1; i < std::min<std::size_t>(points.size(), 3); ++i) points[i].distanceMeters = 0.5 * i;
      const TerrainProfile profile(points, heights.transmitterMeters, heights.receiverMeters,
                                   named.profile.frequencyMHz);
      std::vector<double> losses(points.size() - 1);
      model.pathLossOfEveryPrefix(profile.view(), losses, {});
      for (std::size_t k = 1; k < points.size(); ++k) {
        const double expected = model.pathLoss(profile.view().truncated(static_cast<std::int64_t>(k)));
        ASSERT_TRUE(same(losses[k - 1], expected)) << named.name << ", " << heights.name << ", prefix " << k;
      }
    }
  }
  const tasks::CancellationToken cancelled;
  cancelled.cancel();
  std::vector<double> losses(profiles().front().profile.points.size() - 1);
  EXPECT_THROW(model.pathLossOfEveryPrefix(profiles().front().profile.view(), losses, cancelled),
               tasks::OperationCancelled);
}

}  // namespace
}  // namespace vantorel
