#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/geodesy/GeoCoordinate.h"
#include "core/geodesy/GeoMath.h"

namespace vantorel {
namespace {

TEST(GeoMath, ConstantsAreTheRefractionValues) {
  EXPECT_EQ(GeoMath::earthRadiusMeters * 4.0 / 3.0, GeoMath::effectiveEarthRadiusMeters);
  EXPECT_EQ(2.0 * GeoMath::effectiveEarthRadiusMeters, GeoMath::earthBulgeDivisorMeters);
}

struct DistanceCase {
  GeoCoordinate from, to;
  double expectedMeters;
};

TEST(GeoMath, DistanceMatchesReferenceValuesExactly) {
  const DistanceCase cases[] = {
      {{0, 0}, {0, 1}, 111194.92664455874},  // one degree of the 6371 km great circle
      {{0, 0}, {0, 0}, 0.0},
      {{36.578581, -118.291995}, {36.578581, -118.291995}, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GeoMath::distanceMeters(c.from, c.to), c.expectedMeters)
        << c.from.latitude << "," << c.from.longitude << " -> " << c.to.latitude << "," << c.to.longitude;
  }
}

TEST(GeoMath, InitialBearingLiesInZeroTo360) {
  const struct {
    GeoCoordinate to;
    double expected;
  } cases[] = {{{1, 0}, 0.0}, {{0, 1}, 90.0}, {{0, -1}, 270.0}, {{0, 0}, 0.0}, {{-1, 0}, 180.0}};
  for (const auto& c : cases) {
    EXPECT_EQ(GeoMath::initialBearingDegrees({0, 0}, c.to), c.expected) << c.to.latitude << "," << c.to.longitude;
  }
}

TEST(GeoMath, DestinationOneDegreeEast) {
  const GeoCoordinate reached = GeoMath::destination({0, 0}, 90, 111194.92664455873);
  EXPECT_NEAR(reached.latitude, 0.0, 1e-15);
  EXPECT_EQ(reached.longitude, 1.0);
}

TEST(GeoMath, DestinationAtZeroDistanceNormalisesOnlyTheLongitude) {
  const GeoCoordinate reached = GeoMath::destination({12.5, 180.0}, 45, 0);
  EXPECT_EQ(reached.latitude, 12.5);
  EXPECT_EQ(reached.longitude, -180.0);
}

TEST(GeoMath, DestinationAndDistanceAgreeOnARoundTrip) {
  const GeoCoordinate site{36.578581, -118.291995};
  for (double bearing = 0; bearing < 360; bearing += 30) {
    const GeoCoordinate reached = GeoMath::destination(site, bearing, 40233.6);
    EXPECT_NEAR(GeoMath::distanceMeters(site, reached), 40233.6, 1e-6) << bearing;
    EXPECT_NEAR(GeoMath::initialBearingDegrees(site, reached), bearing, 1e-9) << bearing;
  }
}

// The walk is destination() with its per-path terms taken once (and, stepped, its
// per-distance terms too); destination() stays the reference, compared bit for bit
// over random paths and the awkward ones (poles, the antimeridian, zero and negative
// distances, bearings past 360, non-finite input).
TEST(GreatCircleWalk, EqualsDestinationBitForBit) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> latitude(-90.0, 90.0);
  std::uniform_real_distribution<double> longitude(-180.0, 180.0);
  std::uniform_real_distribution<double> bearing(0.0, 360.0);
  std::uniform_real_distribution<double> distance(0.0, 2.0e6);
  std::vector<std::tuple<GeoCoordinate, double>> paths;
  for (int i = 0; i < 2000; ++i) {
    paths.emplace_back(GeoCoordinate(latitude(random), longitude(random)), bearing(random));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const GeoCoordinate origin : {GeoCoordinate(90, 0), GeoCoordinate(-90, 45), GeoCoordinate(10, 180),
                                     GeoCoordinate(10, -180), GeoCoordinate(44.270833, -71.303333),
                                     GeoCoordinate(nan, 0)}) {
    for (const double b : {0.0, 90.0, 180.0, 270.0, 359.99999999999994, 725.0, -30.0, 1e-300}) {
      paths.emplace_back(origin, b);
    }
  }
  const auto sameBits = [](double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
  };
  for (const auto& [origin, b] : paths) {
    const GeoMath::GreatCircleWalk walk(origin, b);
    std::vector<double> distances = {0.0, -0.0, 1e-9, -1500.0, 40233.6, 20015086.796020572, 4.0e7, nan};
    for (int k = 0; k < 40; ++k) distances.push_back(distance(random));
    for (const double d : distances) {
      const GeoCoordinate expected = GeoMath::destination(origin, b, d);
      const GeoCoordinate walked = walk.at(d);
      ASSERT_TRUE(sameBits(walked.latitude, expected.latitude) && sameBits(walked.longitude, expected.longitude))
          << origin.latitude << "," << origin.longitude << " bearing " << b << " distance " << d;
      // The same with the distance's terms taken once, as a run shares them.
      const GeoCoordinate stepped = walk.at(GeoMath::GreatCircleStep(d));
      ASSERT_TRUE(sameBits(stepped.latitude, expected.latitude) && sameBits(stepped.longitude, expected.longitude))
          << origin.latitude << "," << origin.longitude << " bearing " << b << " step " << d;
    }
  }
}

TEST(GeoMath, CanonicalLongitudeWritesOnlyTheEastEdgeAsWest) {
  EXPECT_EQ(GeoMath::canonicalLongitude(180.0), -180.0);
  for (const double longitude : {-180.0, 0.0, -0.0, 179.99999999999997, -117.8, 200.0}) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(GeoMath::canonicalLongitude(longitude)),
              std::bit_cast<std::uint64_t>(longitude));
  }
}

TEST(GeoMath, EarthBulge) {
  EXPECT_EQ(GeoMath::earthBulgeMeters(10000, 10000), 5.88604614660179);
  EXPECT_EQ(GeoMath::earthBulgeMeters(20000, 30000), 35.31627687961074);
  EXPECT_EQ(GeoMath::earthBulgeMeters(0, 30000), 0.0);
  EXPECT_EQ(GeoMath::earthBulgeMeters(20000, 0), 0.0);
}

// Reference values from the formula in 40-digit arithmetic (mpmath), with 2 k a the
// exact 2 × 4/3 × 6371 km; the double constant and the libm functions stay within
// 1e-12 degrees of them.
TEST(GeoMath, DepressionAngleOverTheEffectiveEarth) {
  const struct {
    const char* what;
    double fromMeters, toMeters, distanceMeters, expectedDegrees;
  } cases[] = {
      {"a town 10 km below a 1917 m summit", 1927.0, 401.5, 10000.0, 8.7073256718907227},
      {"level 10 km away: the curve alone", 1927.0, 1927.0, 10000.0, 0.033724560221952394},
      {"a valley 20 km out", 1500.0, 101.5, 20000.0, 4.067345808883587},
      {"flat ground 50 km out, from a 30 m mast", 31.5, 1.5, 50000.0, 0.20300026469231613},
      {"a slope 1 km below a high site", 530.0, 1.5, 1000.0, 27.859824217684715},
      {"a ridge above the antenna", 10.0, 2000.0, 5000.0, -21.685693302408312},
      {"1.5 m above, 40 km away: below all the same", 300.0, 301.5, 40000.0, 0.13274964915707614},
      {"straight down", 30.0, 1.5, 0.0, 90.0},
      {"straight up", 1.5, 30.0, 0.0, -90.0},
      {"the antenna itself", 100.0, 100.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(GeoMath::depressionAngleDegrees(c.fromMeters, c.toMeters, c.distanceMeters), c.expectedDegrees,
                1e-12)
        << c.what;
  }
  EXPECT_TRUE(std::isnan(GeoMath::depressionAngleDegrees(std::nan(""), 0.0, 1000.0)));
}

TEST(GeoMath, NonFiniteInputsFollowTheFormula) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(GeoMath::distanceMeters({nan, 0}, {0, 0})));
  EXPECT_TRUE(std::isnan(GeoMath::destination({0, 0}, nan, 1000).latitude));
}

TEST(GeoCoordinate, EqualityIsIEEEComparison) {
  EXPECT_EQ(GeoCoordinate(1, 2), GeoCoordinate(1, 2));
  EXPECT_EQ(GeoCoordinate(0.0, 5), GeoCoordinate(-0.0, 5));
  const GeoCoordinate withNaN(std::numeric_limits<double>::quiet_NaN(), 0);
  EXPECT_FALSE(withNaN == withNaN);
}

TEST(GeoCoordinate, ReadsItsObjectStrictly) {
  const auto read = nlohmann::json::parse(R"({"latitude": 36.5, "longitude": -118.2, "elevation": 3})")
                        .get<GeoCoordinate>();
  EXPECT_EQ(read, GeoCoordinate(36.5, -118.2));

  const char* failing[] = {
      R"({"latitude": 36.5})",
      R"({"Latitude": 36.5, "longitude": 1})",
      R"({"latitude": "36.5", "longitude": 1})",
      R"({"latitude": true, "longitude": 1})",
      R"({"latitude": null, "longitude": 1})",
  };
  for (const char* text : failing) {
    EXPECT_THROW(nlohmann::json::parse(text).get<GeoCoordinate>(), nlohmann::json::exception) << text;
  }
}

TEST(GeoCoordinate, WritesBothKeysAndReadsBack) {
  const GeoCoordinate original(36.578581, -118.291995);
  const nlohmann::json json = original;
  EXPECT_EQ(json.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(json.dump()).get<GeoCoordinate>(), original);
}

}  // namespace
}  // namespace vantorel
