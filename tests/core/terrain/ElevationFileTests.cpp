// Elevation model files: read as the SRTM tiles are, in any CRS, and in turn.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <atomic>
#include <vector>

#include <ogr_spatialref.h>
#include <sys/stat.h>

#include "core/elevation/ElevationTile.h"
#include "core/elevation/SRTMCell.h"
#include "core/geodesy/GeoMath.h"
#include "core/terrain/ElevationFile.h"
#include "core/terrain/LayeredElevationProvider.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/TileData.h"
#include "tests/support/RasterFixtures.h"

namespace vantorel {
namespace {

using testing::RasterFixture;
using testing::TemporaryDirectory;

// Heights that vary at every cell, below sea level too, as real tiles do.
std::int16_t scrambledHeight(int column, int row) {
  // The products are unsigned 32-bit and wrap without overflow trouble, and `*` binds before `^`.
  // Column 0, row 0 gives 0; column 0, row 1 gives 40503.
  const std::uint32_t h = static_cast<std::uint32_t>(column) * 2654435761u ^ static_cast<std::uint32_t>(row) * 40503u;
  // The remainder is 0 to 3199 and becomes an int before 100 is taken off, since an unsigned
  // difference would wrap for small remainders. Heights thus run from -100 to 3099 and fit 16
  // bits: 40503 leaves 2103, so cell (0, 1) is 2003.
  return static_cast<std::int16_t>(static_cast<int>(h % 3200u) - 100);
}

// The heights of `coordinates` from `file`, NaN where it has none.
std::vector<double> heightsFrom(const ElevationFile& file, const std::vector<GeoCoordinate>& coordinates) {
  // `readHeights` leaves the height of a point it can't answer as it was, so the NaN put here
  // beforehand is what marks a gap for the caller.
  std::vector<double> heights(coordinates.size(), std::nan(""));
  // One flag per coordinate, as long as the other two ranges. The flags are dropped here because
  // NaN already tells the callers the same.
  std::vector<std::uint8_t> answered(coordinates.size(), 0);
  file.readHeights(coordinates, heights, answered);
  return heights;
}

// Two degrees of the SRTM 3″ lattice, N34W118 and N34W117 side by side, in one
// file; the tiles' shared edge is its column 1200.
constexpr int cellsPerDegree = 1200;

// Gives 20,016 points: 20,000 drawn at random, 15 on or beside the lines where an index or a tile
// changes, and one at a lattice node. The seed is fixed so that a failing point turns up again on
// the next run.
std::vector<GeoCoordinate> pointsAcrossTwoTiles() {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> latitude(34.0, 35.0);
  std::uniform_real_distribution<double> longitude(-118.0, -116.0);
  std::vector<GeoCoordinate> points;
  for (int i = 0; i < 20000; ++i) {
    points.emplace_back(latitude(random), longitude(random));
  }
  // Grid lines, the shared edge and the corners, where the tiles hold their indices
  // (latitude 35 itself is read from N35).
  for (const double lat : {34.0, 34.5, 35.0 - 1e-12}) {
    // The 1e-12 is far coarser than the spacing of doubles at these values, so it does move the
    // point. It keeps the last longitude west of -116, where the next cell begins; `twoTiles`
    // builds no tile for that one and `tileHeight` would report a failure.
    for (const double lon : {-118.0, -117.5, -117.0, -117.0 + 1e-12, -116.0 - 1e-12}) {
      points.emplace_back(lat, lon);
    }
  }
  // A node inside the western tile, 37 rows above its south edge and 3 columns before the shared
  // edge: lattice column 1197, row 1163 from the north. Rounding may leave the point a hair beside
  // the node, where the weight of a neighbour is tiny but not 0.
  points.emplace_back(34.0 + 1.0 / cellsPerDegree * 37, -117.0 - 1.0 / cellsPerDegree * 3);
  return points;
}

// What the SRTM provider answers for `point` from those two tiles.
double tileHeight(const std::vector<ElevationTile>& tiles, const GeoCoordinate& point) {
  // The cell decides which tile answers, so a point on the shared edge is looked up in one tile,
  // though both hold its heights.
  const SRTMCell cell = SRTMCell::containing(point);
  for (const ElevationTile& tile : tiles) {
    if (tile.swLatitude() == cell.southLatitudeDegrees() && tile.swLongitude() == cell.westLongitudeDegrees()) {
      return tile.interpolatedElevation(point.latitude, GeoMath::canonicalLongitude(point.longitude));
    }
  }
  // `ADD_FAILURE` rather than `FAIL`, because the fatal macros return without a value and can't
  // stand in a function that returns a double. The 0.0 just lets the caller go on.
  ADD_FAILURE() << "no tile for " << point.latitude << ", " << point.longitude;
  return 0.0;
}

// Cuts the two tiles out of the one lattice that the file in the next test holds. Each is 1201
// cells wide, so column 1200 is written twice: as the last of the western tile and the first of
// the eastern.
std::vector<ElevationTile> twoTiles() {
  std::vector<ElevationTile> tiles;
  for (const int west : {-118, -117}) {
    // 0 for the tile at -118 and 1200 for the one at -117.
    const int firstColumn = (west + 118) * cellsPerDegree;
    // Mind the order: `makeHgtBytes` hands its callback the row first, while `scrambledHeight` and
    // the fixtures' `value` take the column first. Swapping them would transpose the tile.
    const auto bytes = testing::makeHgtBytes(cellsPerDegree + 1, [firstColumn](int row, int column) {
      return scrambledHeight(firstColumn + column, row);
    });
    // 34 and `west` are the tile's south-west corner, by which `tileHeight` finds it again.
    tiles.push_back(*ElevationTile::fromRawBigEndianData(34, west, bytes));
  }
  return tiles;
}

// Writes the lattice as one raster and the same heights as two tiles, then asks both for the same
// points. The doubles are compared for equality, so the file's reader has to reach the tiles' very
// weights and rounding, not merely come close.
TEST(ElevationFileTest, AFileOnTheSrtmLatticeGivesTheTilesHeightsToTheLastBit) {
  const TemporaryDirectory folder;
  const auto path = folder.path() / "lattice.tif";
  RasterFixture fixture;
  // Both end columns count: 2 × 1200 steps from -118 to -116 need 2401 columns, and the 1200 steps
  // of latitude need 1201 rows.
  fixture.columns = 2 * cellsPerDegree + 1;
  fixture.rows = cellsPerDegree + 1;
  fixture.geoTransform = testing::srtmLatticeTransform(-118.0, 35.0, cellsPerDegree);
  fixture.type = GDT_Int16;
  fixture.value = [](int column, int row) { return scrambledHeight(column, row); };
  testing::writeRaster(path, fixture);

  const auto file = ElevationFile::open(path);
  const std::vector<ElevationTile> tiles = twoTiles();
  const std::vector<GeoCoordinate> points = pointsAcrossTwoTiles();
  const std::vector<double> heights = heightsFrom(*file, points);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // A NaN equals nothing, so a point the file leaves unanswered fails here too. The fatal form
    // stops at the first bad point instead of printing thousands.
    ASSERT_EQ(heights[i], tileHeight(tiles, points[i])) << points[i].latitude << ", " << points[i].longitude;
  }
}

// The same bytes go to disk and straight into an `ElevationTile`, so any difference comes from how
// the file is opened and read.
TEST(ElevationFileTest, AnHgtTileOpenedAsAFileReadsAsTheTileDoes) {
  const TemporaryDirectory folder;
  // The name matters: an .hgt file holds bare heights without a position, and GDAL takes its
  // south-west corner from the name.
  const auto path = folder.path() / "N34W118.hgt";
  const auto bytes = testing::makeHgtBytes(cellsPerDegree + 1, [](int row, int column) {
    return scrambledHeight(column, row);
  });
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // `open` reads the file. Binary mode keeps the bytes as they are.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  const ElevationTile tile = *ElevationTile::fromRawBigEndianData(34, -118, bytes);
  const auto file = ElevationFile::open(path);

  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> latitude(34.0, 35.0);
  std::uniform_real_distribution<double> longitude(-118.0, -117.0);
  std::vector<GeoCoordinate> points;
  for (int i = 0; i < 5000; ++i) {
    points.emplace_back(latitude(random), longitude(random));
  }
  const std::vector<double> heights = heightsFrom(*file, points);
  for (std::size_t i = 0; i < points.size(); ++i) {
    ASSERT_EQ(heights[i], tile.interpolatedElevation(points[i].latitude, points[i].longitude));
  }
}

// A UTM file (zone 11 north, 10 m cells) whose stored heights are a bilinear
// function of the cell's place, so that interpolating them at the cell position
// GDAL's own transformation gives must reproduce that function there.
struct UtmCase {
  // Ends the name of the generated test, so it may hold just letters, digits and underscores.
  const char* name;
  // The unit the raster declares. Empty stands for a file that names none, whose heights are
  // expected to read as metres.
  std::string unit;
  // What a stored height must be multiplied by to give the metres `readHeights` reports.
  double metresPerUnit;
};

class ReprojectedFileTest : public ::testing::TestWithParam<UtmCase> {};

// The product term makes this a full bilinear function, which interpolation between four cells
// reproduces at fractional places too: (10.5, 20.5) gives 100 + 5.25 + 5.125 + 0.21525 =
// 110.59025. The largest stored value, at (699, 499), is 923.051 and stays within the heights a
// file may answer with.
double utmStored(double column, double row) { return 100.0 + 0.5 * column + 0.25 * row + 0.001 * column * row; }

// Draws points in UTM, turns them into latitude and longitude, reads the file there and compares
// with the function evaluated at the cell position found by transforming the same coordinates
// back.
TEST_P(ReprojectedFileTest, ReadsAtTheCellsGdalsTransformationFinds) {
  const TemporaryDirectory folder;
  const auto path = folder.path() / "utm.tif";
  constexpr double west = 400000.0;
  constexpr double north = 3800000.0;
  RasterFixture fixture;
  fixture.columns = 700;
  fixture.rows = 500;
  // In GDAL's order: west edge, cell width, two zero rotations around the north edge, and a
  // negative cell height because rows run south. The raster covers 7000 m by 5000 m.
  fixture.geoTransform = {west, 10.0, 0.0, north, 0.0, -10.0};
  fixture.epsg = 32611;
  // Doubles, so that the stored products aren't rounded; with 32-bit cells the 1e-9 tolerance
  // below could not hold.
  fixture.type = GDT_Float64;
  fixture.unit = GetParam().unit;
  fixture.value = [](int column, int row) { return utmStored(column, row); };
  testing::writeRaster(path, fixture);
  const auto file = ElevationFile::open(path);

  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  // EPSG:4326 defines latitude as its first axis. This setting makes `Transform` take and give
  // longitude first, as the calls below pass it; without it the two would change places.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference utm;
  utm.importFromEPSG(32611);
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const std::unique_ptr<OGRCoordinateTransformation> toUtm(OGRCreateCoordinateTransformation(&wgs84, &utm));
  const std::unique_ptr<OGRCoordinateTransformation> toWgs84(OGRCreateCoordinateTransformation(&utm, &wgs84));

  std::mt19937_64 random(3);
  // Keeps the points at columns 0.5 to 697.5 and, with the next line, rows 0.5 to 497.5. Four cell
  // centres surround each of them, the last being at column 699 and row 499, so none falls into
  // the file's outer half cell.
  std::uniform_real_distribution<double> x(west + 10.0, west + 6980.0);
  std::uniform_real_distribution<double> y(north - 4980.0, north - 10.0);
  std::vector<GeoCoordinate> points;
  for (int i = 0; i < 2000; ++i) {
    // These two hold easting and northing until `Transform` overwrites them in place with degrees.
    double lon = x(random);
    double lat = y(random);
    toWgs84->Transform(1, &lon, &lat);
    points.emplace_back(lat, lon);
  }
  const std::vector<double> heights = heightsFrom(*file, points);
  for (std::size_t i = 0; i < points.size(); ++i) {
    double px = points[i].longitude;
    double py = points[i].latitude;
    // Starts from the rounded degrees the file was asked for, not from the easting and northing
    // first drawn, so the error of the round trip doesn't enter the expected height.
    ASSERT_TRUE(toUtm->Transform(1, &px, &py));
    // The half cell is there because heights belong to cell centres: easting 400005 is the centre
    // of the first column, and 5 / 10 - 0.5 = 0.
    const double column = (px - west) / 10.0 - 0.5;
    const double row = (north - py) / 10.0 - 0.5;
    EXPECT_NEAR(heights[i], utmStored(column, row) * GetParam().metresPerUnit, 1e-9);
  }
}

// The two feet differ by about two parts in a million, which is over half a millimetre at the
// highest cells and far beyond the tolerance, so taking one for the other fails.
INSTANTIATE_TEST_SUITE_P(Units, ReprojectedFileTest,
                         ::testing::Values(UtmCase{"metres", "", 1.0}, UtmCase{"metresNamed", "metre", 1.0},
                                           UtmCase{"feet", "ft", 0.3048},
                                           UtmCase{"surveyFeet", "US survey foot", 1200.0 / 3937.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every batch the fallback was asked, as given; answers 7 m.
class RecordingProvider final : public ElevationProviding {
 public:
  // Isn't recorded in `batches`: the tests that count batches see the calls of `elevationsMeters`
  // alone.
  double elevationMeters(const GeoCoordinate&) override { return 7.0; }
  void elevationsMeters(std::span<const GeoCoordinate> coordinates, std::span<double> heights) override {
    // Guards `batches` against calls from several threads. The tests read it without the lock,
    // after the provider's call has returned.
    std::lock_guard lock(mutex_);
    batches.emplace_back(coordinates.begin(), coordinates.end());
    std::fill(heights.begin(), heights.end(), 7.0);
  }
  // One entry per call, copied because the caller's span need not outlive the call.
  std::vector<std::vector<GeoCoordinate>> batches;

 private:
  std::mutex mutex_;
};

// A: 10 × 10 cells of 0.01° from (40.10 N, 10.00 E), heights 100 + column, one
// NoData cell at column 4, row 4. B: 20 × 20 cells over a larger square, 500 m.
struct FallThroughFiles {
  // Declared first and so destroyed last: this struct lets go of `a` and `b` before the folder
  // goes.
  TemporaryDirectory folder;
  std::shared_ptr<const ElevationFile> a;
  std::shared_ptr<const ElevationFile> b;

  FallThroughFiles() {
    RasterFixture small;
    small.columns = 10;
    small.rows = 10;
    small.geoTransform = {10.0, 0.01, 0.0, 40.1, 0.0, -0.01};
    small.noData = -9999.0;
    small.value = [](int column, int row) { return column == 4 && row == 4 ? -9999.0 : 100.0 + column; };
    testing::writeRaster(folder.path() / "a.tif", small);
    RasterFixture large;
    large.columns = 20;
    large.rows = 20;
    // B runs from 9.95 to 10.15 E and 39.95 to 40.15 N, 0.05° beyond A on each side, so it can
    // answer for A's gap and for A's outer half cells.
    large.geoTransform = {9.95, 0.01, 0.0, 40.15, 0.0, -0.01};
    // A holds 100 to 109, B 500 and the tiles 7, so a height tells which source it came from.
    large.value = [](int, int) { return 500.0; };
    testing::writeRaster(folder.path() / "b.tif", large);
    a = ElevationFile::open(folder.path() / "a.tif");
    b = ElevationFile::open(folder.path() / "b.tif");
  }
};

// The centre of A's cell (column, row).
GeoCoordinate centreOfA(double column, double row) { return {40.1 - 0.01 * (row + 0.5), 10.0 + 0.01 * (column + 0.5)}; }

TEST(LayeredElevationProviderTest, FallsThroughTheFilesInOrderThenToTheTiles) {
  const FallThroughFiles files;
  const auto tiles = std::make_shared<RecordingProvider>();
  LayeredElevationProvider provider({files.a, files.b}, tiles);

  const std::vector<GeoCoordinate> points = {
      centreOfA(1.5, 1.5),      // A, away from its gap: 100 + 1.5
      centreOfA(3.5, 3.5),      // A's gap among the four: B
      centreOfA(4.0, 3.5),      // on the gap's column, between its row and the one above: B
      centreOfA(3.0, 3.0),      // a cell's centre beside the gap's corner: no weight on it: A
      centreOfA(-2.0, 5.0),     // west of A, inside B
      {45.0, 12.0},             // outside both: the tiles
      centreOfA(8.75, 8.75),    // between A's last centres
      centreOfA(9.2, 9.0),      // past A's last centre: B
  };
  // Starts from 0, which no source gives, so a point nobody answered would show.
  std::vector<double> heights(points.size(), 0.0);
  provider.elevationsMeters(points, heights);
  EXPECT_NEAR(heights[0], 101.5, 1e-9);
  EXPECT_EQ(heights[1], 500.0);
  EXPECT_EQ(heights[2], 500.0);
  EXPECT_EQ(heights[3], 103.0);
  EXPECT_EQ(heights[4], 500.0);
  EXPECT_EQ(heights[5], 7.0);
  // Column 8.75 lies between the centres of A's last two columns, so A still interpolates: 100 +
  // 8.75. At 9.2 there is no further centre to the east, and A passes the point on rather than
  // extrapolate.
  EXPECT_NEAR(heights[6], 108.75, 1e-9);
  EXPECT_EQ(heights[7], 500.0);
  // The tiles are asked once, for the single point both files left open, not for the whole batch.
  ASSERT_EQ(tiles->batches.size(), 1u);
  ASSERT_EQ(tiles->batches[0].size(), 1u);
  EXPECT_EQ(tiles->batches[0][0], points[5]);
  // Seven of the eight points came from a file; the one the tiles answered isn't counted.
  EXPECT_EQ(provider.fileSampleCount(), 7u);

  // The other order: B answers all it holds.
  LayeredElevationProvider reversed({files.b, files.a}, tiles);
  // A fresh vector, so that heights left from the first order can't pass for answers of the
  // second.
  std::vector<double> again(points.size(), 0.0);
  reversed.elevationsMeters(points, again);
  EXPECT_EQ(again[0], 500.0);
  EXPECT_EQ(again[5], 7.0);
}

TEST(LayeredElevationProviderTest, WithoutAnyAnswerTheWholeBatchGoesToTheTiles) {
  const FallThroughFiles files;
  const auto tiles = std::make_shared<RecordingProvider>();
  LayeredElevationProvider provider({files.a}, tiles);
  const std::vector<GeoCoordinate> points = {{0.0, 0.0}, {1.0, 1.0}};
  std::vector<double> heights(2, 0.0);
  provider.elevationsMeters(points, heights);
  ASSERT_EQ(tiles->batches.size(), 1u);
  // The batch arrives whole and in the caller's order.
  EXPECT_EQ(tiles->batches[0], points);
  // The single-point call looks in the files first as well: column 2 holds 100 + 2.
  EXPECT_EQ(provider.elevationMeters(centreOfA(2.0, 2.0)), 102.0);
}

TEST(LayeredElevationProviderTest, TheRunFetchesOnlyTheTilesOfCellsNoFileSpans) {
  const TemporaryDirectory folder;
  RasterFixture degree;  // 1.2° square around N40E010
  degree.columns = 12;
  degree.rows = 12;
  // Twelve cells of 0.1° from 9.9 to 11.1 E and 39.9 to 41.1 N. The outermost centres are at 9.95
  // and 11.05 E and at 39.95 and 41.05 N, so the degree N40E010 lies wholly between centres.
  degree.geoTransform = {9.9, 0.1, 0.0, 41.1, 0.0, -0.1};
  testing::writeRaster(folder.path() / "degree.tif", degree);
  const auto covering = ElevationFile::open(folder.path() / "degree.tif");
  const FallThroughFiles small;
  EXPECT_TRUE(covering->spans(SRTMCell(40, 10)));
  // The neighbour reaches to 12 E, past the raster. A, below, lies inside N40E010 but covers a
  // tenth of a degree of it each way, which isn't enough to do without the tile.
  EXPECT_FALSE(covering->spans(SRTMCell(40, 11)));
  EXPECT_FALSE(small.a->spans(SRTMCell(40, 10)));

  std::vector<SRTMCell> fetched;
  ElevationSource tiles = plainElevationSource(std::make_shared<RecordingProvider>());
  // Stands in for the download and notes the cells it is asked for. It holds `fetched` by
  // reference, so `fetched` has to outlive both sources. The cells are copied because the span is
  // just borrowed.
  tiles.prefetchTiles = [&fetched](std::span<const SRTMCell> cells, const TileDownloadProgressCallback&,
                                   const tasks::CancellationToken&) {
    fetched.assign(cells.begin(), cells.end());
    return std::vector<std::string>{};
  };
  tiles.dataGapCounts = [] { return DataGapCounts{10, {}}; };
  const ElevationSource source = withElevationFiles(tiles, {small.a, covering});
  const std::vector<SRTMCell> cells = {SRTMCell(39, 10), SRTMCell(40, 10), SRTMCell(40, 11)};
  source.prefetchTiles(cells, {}, {});
  // N40E010 is dropped because one file of the two spans it; the rest keep their order.
  EXPECT_EQ(fetched, (std::vector<SRTMCell>{SRTMCell(39, 10), SRTMCell(40, 11)}));

  // One point answered by a file adds 1 to the 10 samples the tiles report, hence the 11 below.
  source.provider->elevationMeters(centreOfA(2.0, 2.0));
  EXPECT_EQ(source.dataGapCounts().terrainSampleCount, 11u);

  // The run's disc read first, over the file and far from it, changes no height.
  ASSERT_TRUE(source.prepareDisc);
  source.prepareDisc(centreOfA(5.0, 5.0), 3000.0);
  source.prepareDisc({-40.0, 100.0}, 3000.0);
  EXPECT_NEAR(source.provider->elevationMeters(centreOfA(2.5, 2.0)), 102.5, 1e-9);
}

// A cell whose height no ground has is no data, as the file's NoData is: the next
// file or the tiles answer for it. Heights are judged in metres, after the file's
// scale and unit.
TEST(ElevationFileTest, AHeightNoGroundHasIsNoData) {
  const TemporaryDirectory folder;
  const double infinity = std::numeric_limits<double>::infinity();
  // The cases bracket the limits: 9000 m passes and 9000.5 m doesn't, -10900 m passes and -11001 m
  // doesn't. The feet show that conversion comes first: 29000 ft is 8839.2 m and passes though the
  // bare number is far above 9000, while 30000 ft is 9144 m and fails.
  const struct {
    double stored;
    std::string unit;
    bool answered;
  } cases[] = {
      {8849.0, "", true},      {-10900.0, "", true},   {9000.0, "", true},   {29000.0, "ft", true},
      {infinity, "", false},   {-infinity, "", false}, {3.4e38, "", false},  {-3.4e38, "", false},
      {32767.0, "", false},    {9000.5, "", false},    {-11001.0, "", false}, {30000.0, "ft", false},
  };
  for (const auto& c : cases) {
    RasterFixture fixture;
    fixture.geoTransform = {10.0, 0.01, 0.0, 40.1, 0.0, -0.01};
    fixture.unit = c.unit;
    // The same value in all cells, so whichever cells surround the point, none offers a better
    // height.
    fixture.value = [&c](int, int) { return c.stored; };
    // The name is used again each round; the `ElevationFile` of the round before went out of scope
    // with it.
    const auto path = folder.path() / "cells.tif";
    testing::writeRaster(path, fixture);
    const auto file = ElevationFile::open(path);
    // A marker that no case stores. It must survive an unanswered read, which is what
    // `heightsFrom` relies on for its NaN.
    std::vector<double> heights(1, -1.0);
    std::vector<std::uint8_t> answered(1, 0);
    // `readHeights` returns how many points it answered. The coordinates are a temporary that
    // lives until the end of this expression, long enough for the call.
    EXPECT_EQ(file->readHeights(std::vector<GeoCoordinate>{{40.09, 10.01}}, heights, answered),
              c.answered ? 1u : 0u)
        << c.stored << " " << c.unit;
    EXPECT_EQ(answered[0], c.answered ? 1 : 0) << c.stored << " " << c.unit;
    if (!c.answered) {
      EXPECT_EQ(heights[0], -1.0) << c.stored;
    }
  }
}

// A file closes its datasets once neither it nor a block read from it is held: the
// blocks it keeps at hand must not keep it.
TEST(ElevationFileTest, ClosesItsDatasetsOnceNothingHoldsIt) {
  const FallThroughFiles files;
  // GDAL counts the open datasets of the whole process, including those of `files`, so the test
  // compares counts and doesn't expect 0.
  const auto openDatasets = [] {
    int count = 0;
    GDALDataset::GetOpenDatasets(&count);
    return count;
  };
  const int before = openDatasets();
  {
    const auto file = ElevationFile::open(files.folder.path() / "a.tif");
    std::vector<double> heights(1, 0.0);
    std::vector<std::uint8_t> answered(1, 0);
    // The read comes before the release so that the file has a block at hand when it is let go.
    file->readHeights(std::vector<GeoCoordinate>{centreOfA(2.0, 2.0)}, heights, answered);
    EXPECT_EQ(heights[0], 102.0);
    // Shows that the count does notice this file; otherwise the comparison after the scope would
    // prove nothing.
    EXPECT_GT(openDatasets(), before);
  }
  EXPECT_EQ(openDatasets(), before);
}

// Many batches at once, through the transformations and blocks the file shares
// between threads, give what the same batches give one after the other.
TEST(ElevationFileTest, ConcurrentReadsGiveTheSerialHeights) {
  const TemporaryDirectory folder;
  RasterFixture fixture;
  fixture.columns = 1000;
  fixture.rows = 800;
  fixture.geoTransform = {400000.0, 10.0, 0.0, 3800000.0, 0.0, -10.0};
  fixture.epsg = 32611;
  // Small blocks, 16 across and 13 down, make a line of points pass through several of them.
  fixture.options = {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"};
  // One block further east changes a cell by 64 × 7 = 448 modulo 997, one further south by 64 × 13
  // = 832, so a height taken from the neighbouring block differs.
  fixture.value = [](int column, int row) { return static_cast<double>((column * 7 + row * 13) % 997); };
  testing::writeRaster(folder.path() / "utm.tif", fixture);
  const auto file = ElevationFile::open(folder.path() / "utm.tif");

  // Lines across the file, as bearings cross a grid.
  std::vector<std::vector<GeoCoordinate>> batches;
  for (int b = 0; b < 64; ++b) {
    std::vector<GeoCoordinate> batch;
    for (int i = 0; i < 200; ++i) {
      // Consecutive batches are shifted by a fraction of a line, so threads working on them want
      // much the same blocks at the same time.
      batch.emplace_back(34.30 + 0.0003 * i + 0.0001 * b, -118.07 + 0.0004 * i - 0.0002 * b);
    }
    batches.push_back(std::move(batch));
  }
  std::vector<std::vector<double>> serial;
  for (const auto& batch : batches) {
    serial.push_back(heightsFrom(*file, batch));
  }
  // Opened anew so that the threads don't find the blocks the serial pass has already read, but
  // have to load them side by side.
  const auto fresh = ElevationFile::open(folder.path() / "utm.tif");
  // Sized before the threads start: each then writes to elements of its own, and the vector
  // doesn't move.
  std::vector<std::vector<double>> concurrent(batches.size());
  std::vector<std::thread> threads;
  std::atomic<std::size_t> next{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // `fetch_add` hands out each index once, so no batch is read twice. A thread stops at its
      // first index past the end.
      for (std::size_t b; (b = next.fetch_add(1)) < batches.size();) {
        concurrent[b] = heightsFrom(*fresh, batches[b]);
      }
    });
  }
  for (std::thread& thread : threads) {
    // All threads are joined before `concurrent` is read, and before the locals they hold by
    // reference go.
    thread.join();
  }
  for (std::size_t b = 0; b < batches.size(); ++b) {
    for (std::size_t i = 0; i < serial[b].size(); ++i) {
      // NaN doesn't equal itself, so a gap is compared as a gap; other heights must be equal to
      // the last bit.
      ASSERT_TRUE(std::isnan(serial[b][i]) ? std::isnan(concurrent[b][i]) : serial[b][i] == concurrent[b][i])
          << b << " " << i;
    }
  }
  // Keeps the comparison from passing on gaps alone: this point, near 34.331 N, 118.032 W, has to
  // have a height.
  EXPECT_FALSE(std::isnan(serial[10][100]));
}

struct RefusedCase {
  const char* name;
  RasterFileError::Reason reason;
  // A part of the message that must appear after the path; the full wording is left open.
  const char* says;
  // Makes the unfit file in the given folder and returns the path to open.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
};

class RefusedFileTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFileTest, IsRefusedNamingTheFileAndTheReason) {
  const TemporaryDirectory folder;
  // Made outside the `try`, so that the handler judges what `open` throws and not a failure in
  // preparing the file.
  const std::filesystem::path path = GetParam().make(folder.path());
  try {
    ElevationFile::open(path);
    // Reached if `open` returned. An exception of another type isn't caught here, and the
    // framework reports it as a failure.
    FAIL() << "no refusal";
  } catch (const RasterFileError& error) {
    EXPECT_EQ(error.reason(), GetParam().reason);
    // The path comes back as it was given, for the link as well.
    EXPECT_EQ(error.path(), path);
    const std::string text = error.what();
    // `rfind` with position 0 can match at the start alone, so this checks that the message begins
    // with the path.
    EXPECT_EQ(text.rfind(path.string() + ": ", 0), 0u) << text;
    EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
  }
}

// Returns the path it wrote, so that a case can build its raster and name it in one statement.
std::filesystem::path written(const std::filesystem::path& path, RasterFixture fixture) {
  testing::writeRaster(path, fixture);
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    ::testing::Values(
        RefusedCase{"missing", RasterFileError::Reason::cannotOpen, "no such file",
                    [](const auto& folder) { return folder / "missing.tif"; }},
        RefusedCase{"linkLoop", RasterFileError::Reason::cannotOpen,
                    "cannot be opened: Too many levels of symbolic links",
                    [](const auto& folder) {
                      // The targets are relative and resolve inside the folder. The first link may
                      // be made before its target exists.
                      std::filesystem::create_symlink("loop-b.tif", folder / "loop-a.tif");
                      std::filesystem::create_symlink("loop-a.tif", folder / "loop-b.tif");
                      return folder / "loop-a.tif";
                    }},
        // Refused at once: GDAL would wait for good on a pipe nobody writes.
        RefusedCase{"namedPipe", RasterFileError::Reason::cannotOpen, "it is a named pipe or a device",
                    [](const auto& folder) {
                      const auto pipe = folder / "lidar.tif";
                      // `EXPECT_EQ`, as the lambda returns a path and a fatal assertion can't
                      // leave it without one.
                      EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
                      return pipe;
                    }},
        RefusedCase{"notARaster", RasterFileError::Reason::cannotOpen, "cannot be opened as a raster",
                    [](const auto& folder) {
                      // The temporary stream closes at the end of the statement, so the text is on
                      // disk before the file is opened. The .tif ending doesn't help it: the
                      // content is no raster.
                      std::ofstream(folder / "notes.tif") << "not a raster\n";
                      return folder / "notes.tif";
                    }},
        RefusedCase{"noCrs", RasterFileError::Reason::noCoordinateSystem, "no coordinate reference system",
                    [](const auto& folder) {
                      RasterFixture fixture;
                      fixture.epsg = 0;
                      return written(folder / "nocrs.tif", fixture);
                    }},
        RefusedCase{"threeBands", RasterFileError::Reason::severalBands, "it has 3 bands",
                    [](const auto& folder) {
                      RasterFixture fixture;
                      fixture.bands = 3;
                      return written(folder / "rgb.tif", fixture);
                    }},
        RefusedCase{"complexCells", RasterFileError::Reason::unsupportedCells, "CFloat32",
                    [](const auto& folder) {
                      RasterFixture fixture;
                      // Complex cells hold two numbers, so there is no single height to read; the
                      // message gives the type by GDAL's name.
                      fixture.type = GDT_CFloat32;
                      return written(folder / "complex.tif", fixture);
                    }},
        RefusedCase{"unitOfNoLength", RasterFileError::Reason::unsupportedCells, "\"degC\"",
                    [](const auto& folder) {
                      RasterFixture fixture;
                      // A unit that is no length can't be turned into metres, unlike the feet
                      // above, and the message quotes it.
                      fixture.unit = "degC";
                      return written(folder / "temperature.tif", fixture);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantorel
