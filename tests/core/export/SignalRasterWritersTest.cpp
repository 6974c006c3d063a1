// The signal map's files, read back with GDAL itself: the GeoTIFF's georeferencing,
// NoData, metadata and values, and the KMZ's tiles and boxes.

#include "core/export/SignalRasterWriters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <time.h>  // localtime_r
#include <ogr_spatialref.h>

#include "core/engine/PropagationModelType.h"
#include "core/geodesy/GeoMath.h"
#include "core/raster/SignalColorRamp.h"
#include "core/raster/SignalResampler.h"
#include "core/run/RunDefaults.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "core/sectors/SectorPolygonBuilder.h"
#include "tests/support/GdalReading.h"
#include "tests/support/RingCoverage.h"
#include "tests/support/SyntheticSignalGrid.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

const GeoCoordinate site{36.578581, -118.291995};
constexpr double radius = 11900.0;  // 120 samples 100 m apart
constexpr std::int64_t samples = 120;
constexpr double spacing = 100.0;

// Bearing 0 falls by 0.37 dB a sample from -40 dBm; every other bearing lies 30 dB
// above it, so a cell on the site's meridian that leaned on a neighbouring bearing
// would show it.
double score(std::int64_t bearing, std::int64_t sample) {
  return -40.0 - 0.37 * static_cast<double>(sample) + (bearing == 0 ? 0.0 : 30.0);
}

SiteParameters parametersFor(PropagationModelType model) {
  SiteParameters parameters = RunDefaults::parameters(site);
  parameters.maxAnalysisRangeKm = radius / 1000.0;
  parameters.propagationModel = model;
  return parameters;
}

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SignalGeoTIFF : public ::testing::Test {
 protected:
  SignalGrid grid = syntheticSignalGrid(site, radius, 72, samples, score);
  SignalRaster raster = SignalResampler::resample(grid);
  TemporaryDirectory folder;
  fs::path file = folder.path() / "signal.tif";
};

TEST_F(SignalGeoTIFF, CarriesItsGeoreferencingNoDataAndMetadata) {
  writeSignalGeoTIFF(file, raster, parametersFor(PropagationModelType::terrainDiffraction));
  const DatasetPtr dataset = openRaster(file.string());
  ASSERT_TRUE(dataset);
  EXPECT_STREQ(dataset->GetDriver()->GetDescription(), "GTiff");
  ASSERT_EQ(dataset->GetRasterCount(), 1);
  EXPECT_EQ(dataset->GetRasterXSize(), raster.layout.columnCount);
  EXPECT_EQ(dataset->GetRasterYSize(), raster.layout.rowCount);

  const OGRSpatialReference* crs = dataset->GetSpatialRef();
  ASSERT_NE(crs, nullptr);
  EXPECT_STREQ(crs->GetAuthorityName(nullptr), "EPSG");
  EXPECT_STREQ(crs->GetAuthorityCode(nullptr), "4326");

  std::array<double, 6> transform{};
  ASSERT_EQ(dataset->GetGeoTransform(transform.data()), CE_None);
  EXPECT_EQ(transform[0], raster.layout.westLongitude());
  EXPECT_EQ(transform[1], raster.layout.cellWidthDegrees);
  EXPECT_EQ(transform[2], 0.0);
  EXPECT_EQ(transform[3], raster.layout.northLatitude());
  EXPECT_EQ(transform[4], 0.0);
  EXPECT_EQ(transform[5], -raster.layout.cellHeightDegrees);

  GDALRasterBand* band = dataset->GetRasterBand(1);
  EXPECT_EQ(band->GetRasterDataType(), GDT_Float32);
  int hasNoData = 0;
  EXPECT_EQ(band->GetNoDataValue(&hasNoData), -9999.0);
  EXPECT_TRUE(hasNoData);
  EXPECT_STREQ(band->GetDescription(), "Talk-out level (dBm)");
  EXPECT_STREQ(band->GetUnitType(), "dBm");
  EXPECT_STREQ(band->GetMetadataItem("DIRECTION"), "out");
  int blockWidth = 0, blockHeight = 0;
  band->GetBlockSize(&blockWidth, &blockHeight);
  EXPECT_EQ(blockWidth, 256);
  EXPECT_EQ(blockHeight, 256);
  EXPECT_STREQ(dataset->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE"), "DEFLATE");

  const std::map<std::string, std::string> expected = {
      {"UNIT", "dBm"},          {"MODEL", "terrainDiffraction"}, {"FREQUENCY_MHZ", "146.52"},
      {"SITE_LATITUDE", "36.578581"}, {"SITE_LONGITUDE", "-118.291995"}, {"RADIUS_M", "11900"},
      {"BEARINGS", "72"},       {"SAMPLES", "120"},              {"CELL_SIZE_M", "100"},
      {"FEEDLINE_LOSS_DB", "0"}, {"STATION", "handheld"},       {"STATION_POWER_W", "5"},
      {"STATION_GAIN_DBI", "0"}, {"STATION_HEIGHT_M", "1.5"},
  };
  for (const auto& [key, value] : expected) {
    const char* stored = dataset->GetMetadataItem(key.c_str());
    ASSERT_NE(stored, nullptr) << key;
    EXPECT_EQ(stored, value) << key;
  }

  std::vector<float> values(raster.values.size());
  ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, dataset->GetRasterXSize(), dataset->GetRasterYSize(), values.data(),
                           dataset->GetRasterXSize(), dataset->GetRasterYSize(), GDT_Float32, 0, 0, nullptr),
            CE_None);
  EXPECT_EQ(values, raster.values);
  // Everything is in the file itself: no side-car beside it.
  EXPECT_FALSE(fs::exists(folder.path() / "signal.tif.aux.xml"));
  EXPECT_EQ(dataset->GetMetadataItem("TERRAIN_NOTES"), nullptr) << "nothing lacked, nothing said";
}

// A site's share of a network map, east of the map's first site: its window stands
// where it lies on the map (each cell's centre where the map has it), reads back
// exactly, and a file of another size is refused.
TEST_F(SignalGeoTIFF, ASiteWindowOfANetworkMapStandsInPlaceAndReadsBack) {
  const GeoCoordinate east = GeoMath::destination(site, 90.0, 30000.0);
  const std::vector<GeoCoordinate> sites{site, east};
  const SignalRasterLayout layout = SignalResampler::plan(sites, radius, 250.0);
  const SignalGrid eastGrid = syntheticSignalGrid(east, radius, 72, samples, score);
  SiteRaster siteRaster;
  siteRaster.window = SignalResampler::window(layout, east, radius);
  siteRaster.values.resize(static_cast<std::size_t>(siteRaster.window.cellCount()));
  SignalResampler::resampleWindow(eastGrid, layout, siteRaster.window, siteRaster.values);
  ASSERT_GT(siteRaster.window.firstColumn, 0) << "the window starts east of the map's west edge";

  SiteParameters parameters = parametersFor(PropagationModelType::terrainDiffraction);
  parameters.location = east;
  writeSiteRasterGeoTIFF(file, layout, siteRaster, parameters, LinkDirection::talkIn, 72, samples);
  const DatasetPtr dataset = openRaster(file.string());
  ASSERT_TRUE(dataset);
  ASSERT_EQ(dataset->GetRasterXSize(), siteRaster.window.columnCount);
  ASSERT_EQ(dataset->GetRasterYSize(), siteRaster.window.rowCount);
  std::array<double, 6> transform{};
  ASSERT_EQ(dataset->GetGeoTransform(transform.data()), CE_None);
  const GeoCoordinate firstCentre = layout.cellCenter(siteRaster.window.firstColumn, siteRaster.window.firstRow);
  EXPECT_NEAR(transform[0] + 0.5 * transform[1], firstCentre.longitude, 1e-12);
  EXPECT_NEAR(transform[3] + 0.5 * transform[5], firstCentre.latitude, 1e-12);
  EXPECT_EQ(transform[1], layout.cellWidthDegrees);
  EXPECT_EQ(transform[5], -layout.cellHeightDegrees);
  ASSERT_NE(dataset->GetMetadataItem("SITE_LONGITUDE"), nullptr);
  EXPECT_EQ(std::stod(dataset->GetMetadataItem("SITE_LONGITUDE")), east.longitude) << "the site's own place";
  EXPECT_STREQ(dataset->GetMetadataItem("CELL_SIZE_M"), "250");
  EXPECT_STREQ(dataset->GetRasterBand(1)->GetMetadataItem("DIRECTION"), "in");

  EXPECT_EQ(readSignalGeoTIFFValues(file, siteRaster.window.columnCount, siteRaster.window.rowCount),
            siteRaster.values);
  EXPECT_THROW(readSignalGeoTIFFValues(file, siteRaster.window.columnCount + 1, siteRaster.window.rowCount),
               SignalRasterReadError);
  std::ofstream(folder.path() / "not.tif") << "not a GeoTIFF";
  try {
    readSignalGeoTIFFValues(folder.path() / "not.tif", 1, 1);
    FAIL() << "read a text file as a signal map";
  } catch (const SignalRasterReadError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Couldn't read " + (folder.path() / "not.tif").string() + ": ", 0), 0u)
        << error.what();
  }
}

// One band per direction, in the order given, each described by its direction as
// a GIS shows it, its values its own.
TEST_F(SignalGeoTIFF, HoldsOneBandPerDirection) {
  std::vector<SignalRaster> rasters;
  for (const LinkDirection direction : allCases<LinkDirection>()) {
    SignalGrid directional(site, radius, 72, samples, SignalUnit::dBm, direction);
    const double offset = -10.0 * static_cast<double>(rasters.size());
    for (std::int64_t b = 0; b < 72; ++b) {
      for (std::int64_t k = 1; k < samples; ++k) {
        directional.setScore(b, k, static_cast<float>(score(b, k) + offset));
      }
    }
    rasters.push_back(SignalResampler::resample(directional));
  }
  SiteParameters parameters = parametersFor(PropagationModelType::terrainDiffraction);
  parameters.feedLineLossDb = 2.5;
  parameters.stationTransmitPowerWatts = 50.0;
  parameters.receiverAntennaGainDbi = 3.0;
  writeSignalGeoTIFF(file, rasters, parameters);
  const DatasetPtr dataset = openRaster(file.string());
  ASSERT_TRUE(dataset);
  ASSERT_EQ(dataset->GetRasterCount(), 3);
  const char* descriptions[] = {"Talk-out level (dBm)", "Talk-in level (dBm)", "Both ways level (dBm)"};
  const char* directions[] = {"out", "in", "both"};
  for (int index = 0; index < 3; ++index) {
    GDALRasterBand* band = dataset->GetRasterBand(index + 1);
    EXPECT_STREQ(band->GetDescription(), descriptions[index]);
    EXPECT_STREQ(band->GetMetadataItem("DIRECTION"), directions[index]);
    EXPECT_STREQ(band->GetUnitType(), "dBm");
    const std::vector<float>& expected = rasters[static_cast<std::size_t>(index)].values;
    std::vector<float> values(expected.size());
    ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, dataset->GetRasterXSize(), dataset->GetRasterYSize(), values.data(),
                             dataset->GetRasterXSize(), dataset->GetRasterYSize(), GDT_Float32, 0, 0, nullptr),
              CE_None);
    EXPECT_EQ(values, expected) << descriptions[index];
  }
  EXPECT_STREQ(dataset->GetMetadataItem("FEEDLINE_LOSS_DB"), "2.5");
  EXPECT_STREQ(dataset->GetMetadataItem("STATION"), "mobile");  // 50 W, 3 dBi at 1.5 m
  EXPECT_STREQ(dataset->GetMetadataItem("STATION_POWER_W"), "50");
}

TEST_F(SignalGeoTIFF, NorthOfTheSiteHoldsBearingZeroInterpolated) {
  writeSignalGeoTIFF(file, raster, parametersFor(PropagationModelType::terrainDiffraction));
  const DatasetPtr dataset = openRaster(file.string());
  ASSERT_TRUE(dataset);
  std::array<double, 6> transform{};
  ASSERT_EQ(dataset->GetGeoTransform(transform.data()), CE_None);
  // The site's column, and its centre's longitude, from the file alone.
  const auto column = static_cast<int>(std::floor((site.longitude - transform[0]) / transform[1]));
  const double longitude = transform[0] + (column + 0.5) * transform[1];
  EXPECT_NEAR(longitude, site.longitude, 1e-9);

  std::vector<float> values(static_cast<std::size_t>(dataset->GetRasterYSize()));
  ASSERT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, column, 0, 1, dataset->GetRasterYSize(), values.data(), 1,
                                                dataset->GetRasterYSize(), GDT_Float32, 0, 0, nullptr),
            CE_None);
  const auto siteRow = static_cast<int>(std::floor((site.latitude - transform[3]) / transform[5]));
  int valued = 0;
  for (int row = siteRow; row >= 0; --row) {
    const double latitude = transform[3] + (row + 0.5) * transform[5];
    const double distance = GeoMath::distanceMeters(site, {latitude, longitude});
    const float value = values[static_cast<std::size_t>(row)];
    // A cell one spacing out or on the circle may fall either side by a rounding.
    if (std::abs(distance - spacing) < 1e-6 || std::abs(distance - radius) < 1e-6) continue;
    if (distance < spacing || distance > radius) {
      EXPECT_EQ(value, -9999.0f) << "row " << row;
      continue;
    }
    const double along = distance / spacing;
    const auto k = std::min(static_cast<std::int64_t>(along), samples - 2);
    const double t = along - static_cast<double>(k);
    EXPECT_FLOAT_EQ(value, static_cast<float>((1.0 - t) * grid.score(0, k) + t * grid.score(0, k + 1)))
        << "row " << row << " at " << distance << " m";
    ++valued;
  }
  EXPECT_GE(valued, 117);  // from one spacing out to the circle, less those two
}

TEST_F(SignalGeoTIFF, LineOfSightMapsAreInPercent) {
  const SignalGrid clearance =
      syntheticSignalGrid(site, radius, 72, samples, score, SignalUnit::clearancePercent);
  writeSignalGeoTIFF(file, SignalResampler::resample(clearance), parametersFor(PropagationModelType::simpleLineOfSight));
  const DatasetPtr dataset = openRaster(file.string());
  ASSERT_TRUE(dataset);
  EXPECT_STREQ(dataset->GetMetadataItem("UNIT"), "%");
  EXPECT_STREQ(dataset->GetMetadataItem("MODEL"), "simpleLineOfSight");
  EXPECT_STREQ(dataset->GetRasterBand(1)->GetDescription(), "Talk-out Fresnel clearance (%)");
}

TEST_F(SignalGeoTIFF, CarriesTheTerrainNotes) {
  const std::vector<std::string> notes{"No elevation data exists for N36W119; that area was read as sea level (0 m).",
                                       "2 % of the terrain samples fell in data gaps of N36W118 and were read as 0 m."};
  writeSignalGeoTIFF(file, raster, parametersFor(PropagationModelType::terrainDiffraction), notes);
  const DatasetPtr dataset = openRaster(file.string());
  ASSERT_TRUE(dataset);
  EXPECT_STREQ(dataset->GetMetadataItem("TERRAIN_NOTES"), (notes[0] + " " + notes[1]).c_str());
}

TEST_F(SignalGeoTIFF, ReplacesAnOldFileWholeAndLeavesNothingElse) {
  { std::ofstream(file) << "an older file"; }
  writeSignalGeoTIFF(file, raster, parametersFor(PropagationModelType::terrainDiffraction));
  EXPECT_EQ(contentOf(file).substr(0, 4), std::string("II*\0", 4));  // a little-endian TIFF
  std::vector<fs::path> entries(fs::directory_iterator(folder.path()), fs::directory_iterator());
  EXPECT_EQ(entries, std::vector<fs::path>{file});
}

TEST_F(SignalGeoTIFF, AFolderThatIsNotThereFailsAsAFileError) {
  const fs::path missing = folder.path() / "absent" / "signal.tif";
  EXPECT_THROW(writeSignalGeoTIFF(missing, raster, parametersFor(PropagationModelType::terrainDiffraction)),
               fs::filesystem_error);
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

// ---- KMZ

class SignalKMZ : public ::testing::Test {
 protected:
  void write(const SignalRaster& map) {
    writeSignalKMZ(file, map, parametersFor(PropagationModelType::terrainDiffraction),
                   bands(PropagationModelType::terrainDiffraction));
    entries = archiveEntries(archive());
    ASSERT_FALSE(entries.empty());
  }
  std::string archive() const { return "/vsizip/" + file.string(); }

  TemporaryDirectory folder;
  fs::path file = folder.path() / "signal.kmz";
  std::vector<std::string> entries;
};

struct KmzCase {
  const char* name;
  GeoCoordinate site;
  double radiusMeters;
  double cellSizeMeters;
};

class SignalKMZTiles : public SignalKMZ, public ::testing::WithParamInterface<KmzCase> {};

TEST_P(SignalKMZTiles, ArePngsInTheArchiveCoveringTheCircleAndEveryColouredCell) {
  const KmzCase c = GetParam();
  // From -60 dBm at the site to -120 dBm on the circle: the outer ring, weaker than
  // the weakest band (-110 dBm), is transparent.
  constexpr std::int64_t sampleCount = 301;
  const SignalGrid grid = syntheticSignalGrid(c.site, c.radiusMeters, 360, sampleCount, [](auto, std::int64_t k) {
    return -60.0 - 60.0 * static_cast<double>(k) / static_cast<double>(sampleCount - 1);
  });
  const SignalRaster raster = SignalResampler::resample(grid, c.cellSizeMeters);
  write(raster);

  ASSERT_NE(std::find(entries.begin(), entries.end(), "doc.kml"), entries.end());
  const std::vector<GroundOverlay> overlays = overlaysIn(archive(), entries);
  ASSERT_FALSE(overlays.empty());
  int deepest = 0;
  for (const GroundOverlay& overlay : overlays) {
    EXPECT_NE(std::find(entries.begin(), entries.end(), overlay.image), entries.end()) << overlay.image;
    EXPECT_EQ(readArchived(archive() + "/" + overlay.image).substr(0, 8), "\x89PNG\r\n\x1a\n") << overlay.image;
    deepest = std::max(deepest, overlay.level);
  }

  std::vector<GeoCoordinate> circle{c.site};
  for (int degrees = 0; degrees < 360; degrees += 3) {
    circle.push_back(GeoMath::destination(c.site, degrees, c.radiusMeters));
  }
  for (int level = 0; level <= deepest; ++level) {
    for (const GeoCoordinate& point : circle) {
      EXPECT_TRUE(std::any_of(overlays.begin(), overlays.end(),
                              [&](const GroundOverlay& o) { return o.level == level && o.box.contains(point); }))
          << "level " << level << ": " << point.latitude << ", " << point.longitude;
    }
  }

  // The deepest level's tiles hold the raster's own pixels, so exactly as many of
  // them show as cells the ramp colours.
  const SignalColorRamp ramp(bands(PropagationModelType::terrainDiffraction));
  std::int64_t coloured = 0;
  for (float value : raster.values) {
    if (value != SignalRaster::noDataValue && toRgba8(ramp.colorAt(value)).a > 0) ++coloured;
  }
  ASSERT_GT(coloured, 0);
  std::int64_t shown = 0;
  for (const GroundOverlay& overlay : overlays) {
    if (overlay.level != deepest) continue;
    const DatasetPtr tile = openRaster(archive() + "/" + overlay.image);
    ASSERT_TRUE(tile) << overlay.image;
    ASSERT_EQ(tile->GetRasterCount(), 4);
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(tile->GetRasterXSize() * tile->GetRasterYSize()));
    ASSERT_EQ(tile->GetRasterBand(4)->RasterIO(GF_Read, 0, 0, tile->GetRasterXSize(), tile->GetRasterYSize(),
                                               alpha.data(), tile->GetRasterXSize(), tile->GetRasterYSize(), GDT_Byte,
                                               0, 0, nullptr),
              CE_None);
    shown += std::count_if(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a > 0; });
  }
  EXPECT_EQ(shown, coloured);
}

// Odd sides the driver splits into levels; a raster in the south-east quarter of
// the globe, wider than it is tall, padded on its other sides; one small enough for
// a single tile.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignalKMZTiles,
    ::testing::Values(KmzCase{"three_levels", site, 30000.0, 40.0},
                      KmzCase{"south_east_and_not_square", {-60.0, 170.0}, 300000.0, 250.0},
                      KmzCase{"one_tile", site, radius, 100.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignalKMZ, CarriesTheLegendInTheDescription) {
  write(SignalResampler::resample(syntheticSignalGrid(site, radius, 72, samples, score)));
  // Google Earth shows the description as HTML: the band labels, escaped once for
  // HTML and once more for XML.
  const std::string document = readArchived(archive() + "/doc.kml");
  EXPECT_NE(document.find("<name>Signal map: Talk-out level (dBm)</name>"), std::string::npos);
  for (const char* part : {"-80 dBm and above", "Excellent (&amp;gt;= -80 dBm)", "Good (-95 to -80 dBm)",
                           "Marginal (-110 to -95 dBm)", "below -110 dBm", "bgcolor=&quot;#26bf40&quot;"}) {
    EXPECT_NE(document.find(part), std::string::npos) << part;
  }
}

// Every entry carries the date it was written (GDAL alone leaves day 0, which
// archive tools show as no date or refuse), also in an archive GDAL rewrote to add
// the reach lines' document.
TEST_F(SignalKMZ, EveryEntryIsDatedWhenItWasWritten) {
  const auto expectDated = [this](std::time_t before, std::time_t after) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 22u);
    const auto at16 = [&bytes](std::size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
    const auto at32 = [&](std::size_t at) { return at16(at) | at16(at + 2) << 16; };
    std::size_t end = bytes.size() - 22;
    while (end > 0 && at32(end) != 0x06054b50) --end;
    const auto dateOf = [](std::time_t t) {
      std::tm local{};
      localtime_r(&t, &local);
      return static_cast<unsigned>((local.tm_year + 1900 - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    };
    std::size_t entry = at32(end + 16);
    const std::size_t count = at16(end + 10);
    ASSERT_GT(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned date = at16(entry + 14);
      EXPECT_TRUE(date == dateOf(before) || date == dateOf(after)) << std::hex << date;
      const std::size_t local = at32(entry + 42);
      EXPECT_EQ(at16(local + 12), date);  // the local header says the same
      EXPECT_EQ(at16(local + 10), at16(entry + 12));
      entry += 46 + at16(entry + 28) + at16(entry + 30) + at16(entry + 32);
    }
  };
  std::time_t before = std::time(nullptr);
  write(SignalResampler::resample(syntheticSignalGrid(site, radius, 72, samples, score)));
  expectDated(before, std::time(nullptr));

  before = std::time(nullptr);
  const std::vector<SectorPolygonBuilder::ReachOutline> reach =
      SectorPolygonBuilder::buildReachOutlines(SectorPolygonBuilder::buildSectors(ringCoverage(site, radius)));
  writeSignalKMZ(file, SignalResampler::resample(syntheticSignalGrid(site, radius, 72, samples, score)),
                 parametersFor(PropagationModelType::terrainDiffraction),
                 bands(PropagationModelType::terrainDiffraction), reach, {});
  expectDated(before, std::time(nullptr));
}

// Each cell in its band's one colour (no blend between thresholds), and the bands'
// farthest reach as lines in their colours over the overlays, in the same doc.kml.
TEST_F(SignalKMZ, PaintsEachCellsBandAndTheReachAsLines) {
  const std::vector<CoverageBand> diffractionBands = bands(PropagationModelType::terrainDiffraction);
  const SignalRaster map = SignalResampler::resample(syntheticSignalGrid(
      site, radius, 72, samples, [](auto, std::int64_t k) { return -60.0 - 60.0 * static_cast<double>(k) / 119.0; }));
  const std::vector<SectorPolygonBuilder::ReachOutline> reach =
      SectorPolygonBuilder::buildReachOutlines(SectorPolygonBuilder::buildSectors(ringCoverage(site, radius)));
  ASSERT_EQ(reach.size(), 3u);
  writeSignalKMZ(file, map, parametersFor(PropagationModelType::terrainDiffraction), diffractionBands, reach,
                 std::vector<std::string>{"No elevation data exists for N36W119; that area was read as sea level."});
  entries = archiveEntries(archive());
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front(), "doc.kml") << "Google Earth opens the first KML of the archive";

  const std::string document = readArchived(archive() + "/doc.kml");
  EXPECT_NE(document.find("<Folder><name>Farthest reach</name>"), std::string::npos);
  std::size_t lines = 0;
  for (std::size_t at = document.find("<LineString>"); at != std::string::npos; at = document.find("<LineString>", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 3u);  // one ring around the site for each band
  EXPECT_NE(document.find("<color>ff40bf26</color>"), std::string::npos) << "excellent's colour, opaque";
  EXPECT_NE(document.find("Terrain:&lt;/b&gt; No elevation data exists for N36W119"), std::string::npos)
      << "the terrain notes in the legend";

  std::vector<Rgba8> allowed{Rgba8{}};
  for (const CoverageBand& band : diffractionBands) allowed.push_back(toRgba8(band.colorRGBA));
  const std::vector<GroundOverlay> overlays = overlaysIn(archive(), entries);
  ASSERT_FALSE(overlays.empty());
  int deepest = 0;
  for (const GroundOverlay& overlay : overlays) deepest = std::max(deepest, overlay.level);
  std::size_t opaqueCells = 0;
  for (const GroundOverlay& overlay : overlays) {
    if (overlay.level != deepest) continue;
    const DatasetPtr tile = openRaster(archive() + "/" + overlay.image);
    ASSERT_TRUE(tile) << overlay.image;
    const int width = tile->GetRasterXSize();
    const int height = tile->GetRasterYSize();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::array<int, 4> bandMap{1, 2, 3, 4};
    ASSERT_EQ(tile->RasterIO(GF_Read, 0, 0, width, height, rgba.data(), width, height, GDT_Byte, 4, bandMap.data(), 4,
                             static_cast<GSpacing>(width) * 4, 1, nullptr),
              CE_None);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      const Rgba8 pixel{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
      if (pixel.a == 0) continue;
      ++opaqueCells;
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), pixel), allowed.end())
          << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b) << "," << int(pixel.a);
    }
  }
  EXPECT_GT(opaqueCells, 0u);
}

}  // namespace
}  // namespace vantorel::testing
