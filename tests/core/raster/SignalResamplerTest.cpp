// The resampler on polar grids with known values: what it must reproduce (a ramp in
// distance, a ramp around the bearings through the wrap at 360°), where it must
// leave holes (beyond the radius, around NaN samples, at the site) and which maps it
// refuses.

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/geodesy/GeoMath.h"
#include "core/raster/SignalResampler.h"
#include "tests/support/SyntheticSignalGrid.h"

namespace vantorel::testing {
namespace {

using SignalResampler::plan;
using SignalResampler::resample;

const GeoCoordinate site{36.578581, -118.291995};

// 11900 m over 120 samples puts them exactly 100 m apart, and a slope of 25/256 dB
// per sample keeps every sample exact in a float, so the ramp's only rounding is
// the interpolation's own.
constexpr double radius = 11900.0;
constexpr std::int64_t samples = 120;
constexpr double spacing = 100.0;
double ramp(double distanceMeters) { return -40.0 - distanceMeters * (25.0 / 256.0) / spacing; }

// Walks every cell with its centre's distance and bearing from the site.
template <class Visit>
void forEachCell(const SignalRaster& raster, Visit visit) {
  const SignalRasterLayout& layout = raster.layout;
  for (std::int64_t row = 0; row < layout.rowCount; ++row) {
    for (std::int64_t column = 0; column < layout.columnCount; ++column) {
      const GeoCoordinate centre = layout.cellCenter(column, row);
      visit(raster.value(column, row), GeoMath::distanceMeters(site, centre),
            GeoMath::initialBearingDegrees(site, centre));
    }
  }
}

TEST(SignalResampler, ReproducesARampInDistanceInsideTheRing) {
  const SignalGrid grid = syntheticSignalGrid(site, radius, 72, samples,
                                              [](auto, std::int64_t k) { return ramp(static_cast<double>(k) * spacing); });
  const SignalRaster raster = resample(grid);
  ASSERT_EQ(raster.layout.cellSizeMeters, spacing);

  const double margin = 1e-6;
  forEachCell(raster, [&](float value, double distance, double) {
    if (distance > spacing + margin && distance < radius - margin) {
      EXPECT_FLOAT_EQ(value, static_cast<float>(ramp(distance))) << "at " << distance << " m";
    } else if (distance < spacing - margin || distance > radius + margin) {
      // Within one spacing of the site the NaN of sample 0 is a neighbour.
      EXPECT_EQ(value, SignalRaster::noDataValue) << "at " << distance << " m";
    }
  });
  EXPECT_EQ(raster.value(raster.layout.siteColumn, raster.layout.siteRow), SignalRaster::noDataValue);
}

TEST(SignalResampler, InterpolatesAcrossTheWrapFromTheLastBearingToTheFirst) {
  // Eight bearings 45° apart scoring 0, 10, …, 70: the map rises linearly with the
  // bearing up to 315° and falls back from 70 to 0 between 315° and 360°.
  const SignalGrid grid =
      syntheticSignalGrid(site, radius, 8, samples, [](std::int64_t b, auto) { return 10.0 * static_cast<double>(b); });
  const SignalRaster raster = resample(grid);

  int wrapped = 0;
  forEachCell(raster, [&](float value, double distance, double bearing) {
    if (!(distance > spacing && distance < radius)) return;
    const double expected = bearing <= 315.0 ? bearing * 10.0 / 45.0 : 70.0 * (360.0 - bearing) / 45.0;
    EXPECT_NEAR(value, expected, 1e-4) << "at bearing " << bearing;
    if (bearing > 315.0) ++wrapped;
  });
  EXPECT_GT(wrapped, 0);
}

struct NanCase {
  const char* name;
  std::int64_t bearing;  // of the one NaN sample, with 12 bearings 30° apart
  std::int64_t sample;
};

class SignalResamplerNan : public ::testing::TestWithParam<NanCase> {};

TEST_P(SignalResamplerNan, LeavesNoDataWhereverTheNanIsOneOfTheFourSamples) {
  const NanCase c = GetParam();
  SignalGrid grid = syntheticSignalGrid(site, radius, 12, samples,
                                        [](auto, std::int64_t k) { return ramp(static_cast<double>(k) * spacing); });
  grid.setScore(c.bearing, c.sample, std::numeric_limits<float>::quiet_NaN());
  const SignalRaster raster = resample(grid);

  const double nanBearing = 30.0 * static_cast<double>(c.bearing);
  const double nanDistance = spacing * static_cast<double>(c.sample);
  const double margin = 1e-6;
  int holes = 0;
  forEachCell(raster, [&](float value, double distance, double bearing) {
    if (!(distance > spacing + margin && distance < radius - margin)) return;
    // Angular distance to the NaN's bearing, the short way round.
    const double apart = std::abs(std::remainder(bearing - nanBearing, 360.0));
    const double along = std::abs(distance - nanDistance);
    if (apart < 30.0 - margin && along < spacing - margin) {
      EXPECT_EQ(value, SignalRaster::noDataValue) << bearing << "° " << distance << " m";
      ++holes;
    } else if (apart > 30.0 + margin || along > spacing + margin) {
      EXPECT_NE(value, SignalRaster::noDataValue) << bearing << "° " << distance << " m";
    }
  });
  EXPECT_GT(holes, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalResamplerNan,
                         ::testing::Values(NanCase{"mid_fan", 4, 60}, NanCase{"on_bearing_0_wrapping", 0, 80},
                                           NanCase{"last_bearing", 11, 30}, NanCase{"on_the_circle", 2, 119}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SignalResampler, AGridWithoutBearingsGivesAnEmptyMap) {
  const SignalGrid grid(site, radius, 0, samples, SignalUnit::dBm);
  const SignalRaster raster = resample(grid);
  for (float value : raster.values) EXPECT_EQ(value, SignalRaster::noDataValue);
}

TEST(SignalResampler, AScoreEqualToNoDataIsKeptAsTheNextFloatBelow) {
  const SignalGrid grid = syntheticSignalGrid(site, radius, 12, samples, [](auto, auto) { return -9999.0; });
  const SignalRaster raster = resample(grid);
  const float below = std::nextafter(SignalRaster::noDataValue, -std::numeric_limits<float>::infinity());
  // Three cells north of the site: well inside the ring.
  EXPECT_EQ(raster.value(raster.layout.siteColumn, raster.layout.siteRow - 3), below);
}

TEST(SignalResampler, LaysSquareCellsCentredOnTheSiteThatJustEncloseTheCircle) {
  const SignalRasterLayout layout = plan(site, 50000.0, 111.0);
  EXPECT_EQ(layout.columnCount % 2, 1);
  EXPECT_EQ(layout.rowCount % 2, 1);
  EXPECT_EQ(layout.cellCenter(layout.siteColumn, layout.siteRow), site);
  // Square on the ground at the site: the same 111 m east-west and north-south.
  const GeoCoordinate east = layout.cellCenter(layout.siteColumn + 1, layout.siteRow);
  const GeoCoordinate north = layout.cellCenter(layout.siteColumn, layout.siteRow - 1);
  EXPECT_NEAR(GeoMath::distanceMeters(site, east), 111.0, 1e-6);
  EXPECT_NEAR(GeoMath::distanceMeters(site, north), 111.0, 1e-6);

  double maxLatitude = -90, minLatitude = 90, maxLongitude = -180, minLongitude = 180;
  for (int degrees = 0; degrees < 3600; ++degrees) {
    const GeoCoordinate rim = GeoMath::destination(site, degrees / 10.0, 50000.0);
    maxLatitude = std::max(maxLatitude, rim.latitude);
    minLatitude = std::min(minLatitude, rim.latitude);
    maxLongitude = std::max(maxLongitude, rim.longitude);
    minLongitude = std::min(minLongitude, rim.longitude);
  }
  EXPECT_GE(layout.northLatitude(), maxLatitude);
  EXPECT_LE(layout.southLatitude(), minLatitude);
  EXPECT_GE(layout.eastLongitude(), maxLongitude);
  EXPECT_LE(layout.westLongitude(), minLongitude);
  // One ring of cells fewer would cut the circle.
  EXPECT_LT(layout.northLatitude() - layout.cellHeightDegrees, maxLatitude);
  EXPECT_LT(layout.eastLongitude() - layout.cellWidthDegrees, maxLongitude);
}

TEST(SignalResampler, DefaultCellIsTheSampleSpacingWithinTheLimits) {
  const auto defaultFor = [](double radiusMeters, std::int64_t sampleCount) {
    return SignalResampler::defaultCellSizeMeters(SignalGrid(site, radiusMeters, 72, sampleCount, SignalUnit::dBm));
  };
  EXPECT_EQ(defaultFor(50000.0, 450), 50000.0 / 449.0);  // the Terrain detail
  EXPECT_EQ(defaultFor(300.0, 600), 1.0);                // 0.5 m spacing: the 1 m floor
  // 20001 samples over 50 km would be 2.5 m cells, 40001 across: coarsened to fit.
  const double fitted = defaultFor(50000.0, 20001);
  EXPECT_EQ(fitted, 11.0);
  EXPECT_NO_THROW(plan(site, 50000.0, fitted));
  // Before a run, from what the run will be, the same.
  EXPECT_EQ(SignalResampler::defaultCellSizeMeters(site, 50000.0, 20001), fitted);
  EXPECT_EQ(SignalResampler::defaultCellSizeMeters(site, 50000.0, 450), 50000.0 / 449.0);
}

struct RefusalCase {
  const char* name;
  GeoCoordinate site;
  double radiusMeters;
  double cellSizeMeters;
  SignalRasterError::Kind kind;
  const char* messagePart;
};

class SignalResamplerRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SignalResamplerRefusal, RefusesWithItsKindAndMessage) {
  const RefusalCase c = GetParam();
  try {
    plan(c.site, c.radiusMeters, c.cellSizeMeters);
    FAIL() << "planned a map that should be refused";
  } catch (const SignalRasterError& error) {
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos) << error.what();
  }
}

using Kind = SignalRasterError::Kind;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalResamplerRefusal,
    ::testing::Values(
        RefusalCase{"below_one_metre", site, 40000.0, 0.99, Kind::cellSizeTooSmall, "at least 1 m"},
        RefusalCase{"not_a_number", site, 40000.0, nan, Kind::cellSizeTooSmall, "at least 1 m"},
        RefusalCase{"above_the_radius", site, 40233.6, 40233.7, Kind::cellSizeAboveRadius, "(40233.6 m)"},
        RefusalCase{"north_of_85", {84.6, 10.0}, 50000.0, 400.0, Kind::nearPole, "85\u00b0"},
        RefusalCase{"south_of_85", {-84.6, 10.0}, 50000.0, 400.0, Kind::nearPole, "85\u00b0"},
        RefusalCase{"at_the_pole", {90.0, 0.0}, 1000.0, 10.0, Kind::nearPole, "pole"},
        RefusalCase{"east_across_180", {0.0, 179.9}, 20000.0, 100.0, Kind::crossesAntimeridian, "antimeridian"},
        RefusalCase{"west_across_180", {-40.0, -179.9}, 20000.0, 100.0, Kind::crossesAntimeridian, "antimeridian"},
        RefusalCase{"on_the_antimeridian", {10.0, 180.0}, 1000.0, 10.0, Kind::crossesAntimeridian, "antimeridian"},
        RefusalCase{"too_many_cells", site, 50000.0, 5.0, Kind::tooManyCells, "at least 11 m"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignalResampler, PlansMapsJustInsideTheLimits) {
  // 84° + 0.9° of radius + half a cell stays south of 85°; 179.5° + 0.18° stays west
  // of 180°; a cell the size of the radius makes a 3 × 3 map.
  EXPECT_NO_THROW(plan({84.0, 0.0}, 100000.0, 840.0));
  EXPECT_NO_THROW(plan({-84.0, 0.0}, 100000.0, 840.0));
  EXPECT_NO_THROW(plan({0.0, 179.5}, 20000.0, 100.0));
  EXPECT_NO_THROW(plan({0.0, -179.5}, 20000.0, 100.0));
  const SignalRasterLayout coarse = plan(site, 40000.0, 40000.0);
  EXPECT_EQ(coarse.columnCount, 3);
  EXPECT_EQ(coarse.rowCount, 3);
}

// A network's map: the first site's lattice, grown to every circle.

bool sameLayout(const SignalRasterLayout& a, const SignalRasterLayout& b) {
  return a.site == b.site && a.cellSizeMeters == b.cellSizeMeters && a.cellWidthDegrees == b.cellWidthDegrees &&
         a.cellHeightDegrees == b.cellHeightDegrees && a.columnCount == b.columnCount && a.rowCount == b.rowCount &&
         a.siteColumn == b.siteColumn && a.siteRow == b.siteRow;
}

TEST(SignalResamplerNetwork, OneSiteIsPlannedAsItsOwnMap) {
  // Cell sizes that divide the radius evenly, and odd ones, where the rounding out
  // to whole cells decides the edges.
  const std::array<GeoCoordinate, 4> sites{site, GeoCoordinate{-33.9, 18.4}, GeoCoordinate{64.1, -21.9},
                                           GeoCoordinate{0.0, 0.0}};
  for (const GeoCoordinate& one : sites) {
    for (const double cell : {100.0, 111.0, 333.3, 40000.0}) {
      const SignalRasterLayout alone = plan(one, 40000.0, cell);
      EXPECT_TRUE(sameLayout(plan(std::span(&one, 1), 40000.0, cell), alone)) << one.latitude << " " << cell;
      EXPECT_EQ(SignalResampler::window(alone, one, 40000.0),
                (SignalRasterWindow{0, 0, alone.columnCount, alone.rowCount}));
    }
    EXPECT_EQ(SignalResampler::defaultCellSizeMeters(std::span(&one, 1), 40000.0, 450),
              SignalResampler::defaultCellSizeMeters(one, 40000.0, 450));
  }
}

TEST(SignalResamplerNetwork, AnchorsOnTheFirstSiteAndEnclosesEveryCircle) {
  const std::vector<GeoCoordinate> sites{site, GeoMath::destination(site, 120.0, 55000.0),
                                         GeoMath::destination(site, 300.0, 20000.0)};
  const double radiusMeters = 30000.0;
  const SignalRasterLayout network = plan(sites, radiusMeters, 250.0);
  const SignalRasterLayout first = plan(site, radiusMeters, 250.0);
  EXPECT_EQ(network.site, site);
  EXPECT_EQ(network.cellCenter(network.siteColumn, network.siteRow), site);
  EXPECT_EQ(network.cellWidthDegrees, first.cellWidthDegrees);
  EXPECT_EQ(network.cellHeightDegrees, first.cellHeightDegrees);
  // The first site's own map is a window of the network's, cell for cell.
  const SignalRasterWindow own = SignalResampler::window(network, site, radiusMeters);
  EXPECT_EQ(own.columnCount, first.columnCount);
  EXPECT_EQ(own.rowCount, first.rowCount);
  for (const auto& [column, row] : {std::pair{0L, 0L}, {first.columnCount - 1, first.rowCount - 1}}) {
    EXPECT_EQ(network.cellCenter(own.firstColumn + column, own.firstRow + row), first.cellCenter(column, row));
  }

  // Every rim lies inside the map and inside its site's window; a window's rows and
  // columns past its edges hold no centre within the circle.
  for (const GeoCoordinate& centre : sites) {
    const SignalRasterWindow window = SignalResampler::window(network, centre, radiusMeters);
    for (int tenth = 0; tenth < 3600; ++tenth) {
      const GeoCoordinate rim = GeoMath::destination(centre, tenth / 10.0, radiusMeters);
      EXPECT_LE(rim.latitude, network.northLatitude());
      EXPECT_GE(rim.latitude, network.southLatitude());
      EXPECT_LE(rim.longitude, network.eastLongitude());
      EXPECT_GE(rim.longitude, network.westLongitude());
    }
    for (std::int64_t row = 0; row < network.rowCount; ++row) {
      for (std::int64_t column = 0; column < network.columnCount; ++column) {
        const bool inside = column >= window.firstColumn && column < window.firstColumn + window.columnCount &&
                            row >= window.firstRow && row < window.firstRow + window.rowCount;
        if (!inside) {
          ASSERT_GT(GeoMath::distanceMeters(centre, network.cellCenter(column, row)), radiusMeters);
        }
      }
    }
  }
  // Just enough: one cell fewer on a side would cut a circle there.
  double north = -90.0;
  for (const GeoCoordinate& centre : sites) {
    north = std::max(north, GeoMath::destination(centre, 0.0, radiusMeters).latitude);
  }
  EXPECT_LT(network.northLatitude() - network.cellHeightDegrees, north);
}

TEST(SignalResamplerNetwork, AWindowOfAnotherLatticeTakesTheSameValuesAsTheWholeMap) {
  const SignalGrid grid = syntheticSignalGrid(site, radius, 72, samples, [](std::int64_t b, std::int64_t k) {
    return -50.0 - 0.1 * static_cast<double>(k) + 0.01 * static_cast<double>(b);
  });
  const SignalRaster whole = resample(grid, 150.0);
  const SignalRasterWindow part{3, 5, 17, 11};
  std::vector<float> values(static_cast<std::size_t>(part.cellCount()));
  SignalResampler::resampleWindow(grid, whole.layout, part, values);
  for (std::int64_t row = 0; row < part.rowCount; ++row) {
    for (std::int64_t column = 0; column < part.columnCount; ++column) {
      EXPECT_EQ(values[static_cast<std::size_t>(row * part.columnCount + column)],
                whole.value(part.firstColumn + column, part.firstRow + row));
    }
  }
}

TEST(SignalResamplerNetwork, AWideNetworkGetsACellSizeThatFitsAndIsRefusedBelowIt) {
  // A line of sites 980 km wide: the first site's spacing of 20 m would need about
  // 49 000 cells across.
  std::vector<GeoCoordinate> sites;
  for (int i = 0; i < 10; ++i) {
    sites.push_back(GeoMath::destination(site, 90.0, 100000.0 * i));
  }
  const double fitted = SignalResampler::defaultCellSizeMeters(sites, 40000.0, 2001);
  const SignalRasterLayout layout = plan(sites, 40000.0, fitted);
  EXPECT_LE(layout.columnCount, SignalResampler::maximumCellsPerSide);
  EXPECT_GT(fitted, 40000.0 / 2000.0);
  try {
    plan(sites, 40000.0, fitted - 1.0);
    FAIL() << "planned a map past the limit";
  } catch (const SignalRasterError& error) {
    EXPECT_EQ(error.kind(), SignalRasterError::Kind::tooManyCells);
    EXPECT_NE(std::string(error.what()).find("at least " + std::to_string(static_cast<int>(fitted)) + " m"),
              std::string::npos)
        << error.what();
  }
}

TEST(SignalResamplerNetwork, RefusesANetworkAcrossTheAntimeridianOrNearAPole) {
  const std::vector<GeoCoordinate> across{{0.0, 179.0}, {0.0, -179.9}};
  EXPECT_THROW(plan(across, 20000.0, 100.0), SignalRasterError);
  const std::vector<GeoCoordinate> northward{{80.0, 0.0}, {84.6, 0.0}};
  try {
    plan(northward, 50000.0, 400.0);
    FAIL() << "planned a map past 85 degrees";
  } catch (const SignalRasterError& error) {
    EXPECT_EQ(error.kind(), SignalRasterError::Kind::nearPole);
  }
}

}  // namespace
}  // namespace vantorel::testing
