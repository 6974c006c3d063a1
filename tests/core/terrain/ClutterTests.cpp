// The height gain terminal correction against published values, and the land-cover
// map and its class legends.

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "core/terrain/HeightGainTerminalCorrection.h"
#include "core/terrain/LandCoverMap.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/support/RasterFixtures.h"

namespace vantorel {
namespace {

using testing::RasterFixture;
using testing::TemporaryDirectory;

// NTIA/ITS's published validation values for the Recommendation's section 3.1
// (HeightGainTerminalCorrectionModelTestData.csv of their P.2108 reference), the
// rows of the classes that equation (2a) serves; losses rounded there to 0.1 dB.
struct PublishedCase {
  double frequencyGHz;
  double antennaHeightMeters;
  double streetWidthMeters;
  double representativeHeightMeters;
  double lossDb;
};

TEST(HeightGainTerminalCorrectionTest, MatchesThePublishedValidationValues) {
  const PublishedCase cases[] = {
      {1.5, 2.0, 27.0, 10.0, 20.5},  {1.5, 2.0, 27.0, 6.0, 14.6},   {1.5, 2.0, 27.0, 15.0, 24.5},
      {1.5, 2.0, 27.0, 20.0, 27.1},  {3.0, 3.0, 15.0, 15.0, 29.0},  {1.5, 2.5, 25.0, 10.0, 20.2},
      {0.03, 2.1, 24.5, 9.8, 5.7},   {1.7, 30.0, 24.5, 9.8, 0.0},   {1.7, 30.0, 24.5, 30.0, 0.0},
  };
  for (const PublishedCase& row : cases) {
    EXPECT_NEAR(HeightGainTerminalCorrection::lossDb(row.frequencyGHz * 1000.0, row.antennaHeightMeters,
                                                     row.representativeHeightMeters, row.streetWidthMeters),
                row.lossDb, 0.05)
        << row.frequencyGHz << " GHz, h " << row.antennaHeightMeters << " m, R " << row.representativeHeightMeters;
  }
}

TEST(HeightGainTerminalCorrectionTest, RepresentativeHeightsAreTheRecommendations) {
  using HeightGainTerminalCorrection::representativeHeightMeters;
  EXPECT_EQ(representativeHeightMeters(Clutter::none), 0.0);
  EXPECT_EQ(representativeHeightMeters(Clutter::suburban), 10.0);
  EXPECT_EQ(representativeHeightMeters(Clutter::urban), 15.0);
  EXPECT_EQ(representativeHeightMeters(Clutter::trees), 15.0);
  EXPECT_EQ(representativeHeightMeters(Clutter::denseUrban), 20.0);
  // A 2 m handheld at 146.52 MHz under suburban clutter, worked by hand from (2a):
  // h_dif 8 m, θ 16.504°, K_ν 0.13091, ν 1.5042, J(ν) 16.806 dB.
  EXPECT_NEAR(HeightGainTerminalCorrection::lossDb(146.52, 2.0, 10.0), 10.776, 0.001);
}

// Two classes, 10 (trees) west and 50 (built-up) east, over 0.01° cells from
// (50.02 N, 4.00 E), with a NoData cell (0) and an unlisted class (80, water).
std::filesystem::path twoClassMap(const std::filesystem::path& folder) {
  RasterFixture fixture;
  fixture.columns = 4;
  fixture.rows = 2;
  fixture.geoTransform = {4.0, 0.01, 0.0, 50.02, 0.0, -0.01};
  fixture.type = GDT_Byte;
  fixture.noData = 0.0;
  fixture.value = [](int column, int row) {
    if (row == 1 && column == 3) return 0.0;
    if (row == 1 && column == 2) return 80.0;
    return column < 2 ? 10.0 : 50.0;
  };
  const auto path = folder / "worldcover.tif";
  testing::writeRaster(path, fixture);
  return path;
}

TEST(LandCoverMapTest, ReadsTheNearestCellThroughTheLegend) {
  const TemporaryDirectory folder;
  const auto map = LandCoverMap::open(twoClassMap(folder.path()), LandCoverLegend::worldCover());
  const std::vector<GeoCoordinate> points = {
      {50.015, 4.005},  // trees
      {50.015, 4.019},  // trees, near the edge of its cell
      {50.015, 4.021},  // built-up
      {50.005, 4.025},  // water: no clutter
      {50.005, 4.035},  // NoData
      {50.025, 4.005},  // north of the map
      {49.0, 4.0},      // far outside
  };
  std::vector<Clutter> clutter(points.size(), Clutter::denseUrban);
  map->clutterAt(points, clutter);
  EXPECT_EQ(clutter, (std::vector<Clutter>{Clutter::trees, Clutter::trees, Clutter::urban, Clutter::none,
                                           Clutter::none, Clutter::none, Clutter::none}));

  const LandCoverClutter surroundings(map);
  std::vector<std::optional<StationCorrection>> corrections(points.size());
  surroundings.corrections(points, 1.5, 446.0, corrections);
  ASSERT_TRUE(corrections[0]);
  EXPECT_EQ(corrections[0]->antennaHeightAGL, 15.0);
  EXPECT_EQ(corrections[0]->lossDb, HeightGainTerminalCorrection::lossDb(446.0, 1.5, 15.0));
  EXPECT_FALSE(corrections[3]);
  // An antenna at or above the clutter's height stays where it is, with no loss.
  surroundings.corrections(points, 15.0, 446.0, corrections);
  EXPECT_FALSE(corrections[0]);
  EXPECT_EQ(surroundings.note().classes, "ESA WorldCover");
  EXPECT_EQ(surroundings.note().landCover, "worldcover.tif");
}

TEST(LandCoverLegendTest, AClassFileMapsAnotherLegend) {
  const TemporaryDirectory folder;
  const auto path = folder.path() / "classes.csv";
  std::ofstream(path) << "class,clutter\n# a county's own legend\n10,denseUrban\r\n\n50, suburban\n80,none\n";
  const LandCoverLegend legend = LandCoverLegend::readFile(path);
  EXPECT_EQ(legend.clutterOf(10), Clutter::denseUrban);
  EXPECT_EQ(legend.clutterOf(50), Clutter::suburban);
  EXPECT_EQ(legend.clutterOf(80), Clutter::none);
  EXPECT_EQ(legend.clutterOf(95), Clutter::none);
  EXPECT_EQ(legend.name(), "classes.csv");
  EXPECT_FALSE(legend.isWorldCover());

  const auto map = LandCoverMap::open(twoClassMap(folder.path()), legend);
  std::vector<Clutter> clutter(2);
  map->clutterAt(std::vector<GeoCoordinate>{{50.015, 4.005}, {50.015, 4.025}}, clutter);
  EXPECT_EQ(clutter, (std::vector<Clutter>{Clutter::denseUrban, Clutter::suburban}));
}

TEST(LandCoverLegendTest, AClassFileThatDoesNotReadIsRefusedNamingTheLine) {
  const TemporaryDirectory folder;
  const struct {
    const char* text;
    const char* says;
    std::size_t commentBytes = 0;  // after the text: "#" to make it long
  } cases[] = {
      {"class,clutter\n10,forest\n", "line 2: \"forest\" is not none, suburban, urban, trees or denseUrban"},
      {"ten,trees\n", "line 1: \"ten\" is not a whole number"},
      {"10 trees\n", "line 1: expected class,clutter"},
      {"10,trees\n10,urban\n", "line 2: class 10 is given twice"},
      {"class,clutter\n", "no class,clutter line"},
      {"10,trees\n", "the file is larger than 1 MiB; a list of classes is a few lines",
       LandCoverLegend::maximumFileBytes},
  };
  for (const auto& refused : cases) {
    const auto path = folder.path() / "classes.csv";
    std::ofstream file(path);
    file << refused.text << std::string(refused.commentBytes, '#');
    file.close();
    try {
      LandCoverLegend::readFile(path);
      ADD_FAILURE() << refused.text;
    } catch (const LandCoverClassesError& error) {
      EXPECT_EQ(std::string(error.what()), path.string() + ": " + refused.says);
    }
  }
  // A device that never ends is read no further than the limit.
  try {
    LandCoverLegend::readFile("/dev/zero");
    ADD_FAILURE() << "read /dev/zero";
  } catch (const LandCoverClassesError& error) {
    EXPECT_EQ(std::string(error.what()), "/dev/zero: the file is larger than 1 MiB; a list of classes is a few lines");
  }
}

}  // namespace
}  // namespace vantorel
