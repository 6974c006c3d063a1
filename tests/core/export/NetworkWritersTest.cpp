// A network's files: the GeoTIFF's four bands, their descriptions and the site
// names, read back with GDAL; the KMZ's colours per site and its legend; the JSON
// and CSV figures per site; the GeoJSON and KML holding each site's own wedges.

#include "core/export/NetworkWriters.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/engine/CoverageCalculator.h"
#include "core/export/CoverageWriters.h"
#include "core/geodesy/GeoMath.h"
#include "core/network/SiteColors.h"
#include "core/raster/SignalColorRamp.h"
#include "core/raster/SignalResampler.h"
#include "core/run/RunDefaults.h"
#include "tests/support/GdalReading.h"
#include "tests/support/SyntheticTerrain.h"
#include "tests/support/TemporaryFolder.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;
// Marks a cell without a value in the grids below: no level from a site, or no margin for want of
// a second server.
constexpr float x = SignalRaster::noDataValue;

// Apart from name and place the sites share the run defaults, with the range cut to 2 km. That
// range matters only to the GeoJSON and KML tests, which compute real coverage; the map of the
// other tests is filled in by hand.
SiteRunInputs siteNamed(const std::string& name, const GeoCoordinate& location) {
  SiteRunInputs site;
  site.name = name;
  site.parameters = RunDefaults::parameters(location);
  site.parameters.maxAnalysisRangeKm = 2.0;
  return site;
}

// Four columns by three rows of 1 km cells; "Alpha & Co" serves the west, "Bravo"
// the east, and both reach the second cell of the north row.
class NetworkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<GeoCoordinate> locations{{34.0, -117.0}, {34.0, -116.99}};
    layout = SignalResampler::plan(locations, 1000.0, 1000.0);
    // The windows and expected values are written out for exactly this shape. A fatal failure in
    // SetUp also keeps the test's body from running on a map of another size.
    ASSERT_EQ(layout.columnCount, 4);
    ASSERT_EQ(layout.rowCount, 3);
    sites = {siteNamed("Alpha & Co", locations[0]), siteNamed("Bravo", locations[1])};
    NetworkComposer composer(layout, SignalUnit::dBm, bands(PropagationModelType::terrainDiffraction), 2);
    // A window is first column, first row, column count and row count; its values run west to
    // east, north row first. Alpha's -120 lies below the weakest band's -110 dBm, so it is a level
    // that does not count as service.
    composer.add(0, SiteRaster{{0, 0, 3, 3}, {-70, -90, x, -75, -100, -120, x, -109, x}});
    // Bravo's window starts one column further east, so its first value falls on the map's second
    // cell, where Alpha has -90. Its -130 is the only level any site has in that cell, yet too
    // weak to serve it.
    composer.add(1, SiteRaster{{1, 0, 3, 3}, {-85, -60, -70, x, -80, -90, x, -130, x}});
    // The composer gives its result up as an rvalue, so both sites have to be added before this
    // and nothing may use it afterwards.
    map = std::move(composer).finish();
  }

  TemporaryFolder folder;
  SignalRasterLayout layout;
  std::vector<SiteRunInputs> sites;
  NetworkMap map;
  // The 72 comes back as the JSON's "bearings". The map does not depend on these settings, as its
  // levels were given directly.
  NetworkRunSettings settings{{}, 72, 120};
};

// Reads a whole band, north row first, as floats whatever its stored type, so the server and
// overlap counts compare with the same kind of vector as the levels. The read is checked with
// EXPECT because an ASSERT cannot stand in a function that returns a value.
std::vector<float> bandValues(GDALDataset& dataset, int band) {
  const int columns = dataset.GetRasterXSize();
  const int rows = dataset.GetRasterYSize();
  std::vector<float> values(static_cast<std::size_t>(columns * rows));
  EXPECT_EQ(dataset.GetRasterBand(band)->RasterIO(GF_Read, 0, 0, columns, rows, values.data(), columns, rows,
                                                  GDT_Float32, 0, 0, nullptr),
            CE_None);
  return values;
}

TEST_F(NetworkFiles, GeoTIFFHoldsTheFourBandsByTheirNamesAndTheSitesInItsMetadata) {
  const fs::path file = folder / "network.tif";
  writeNetworkGeoTIFF(file, sites, map, settings);
  const DatasetPtr dataset = openRaster(file.string());
  ASSERT_TRUE(dataset);
  ASSERT_EQ(dataset->GetRasterCount(), 4);
  EXPECT_EQ(dataset->GetRasterXSize(), 4);
  EXPECT_EQ(dataset->GetRasterYSize(), 3);
  const char* names[] = {"Best level (dBm)", "Best server", "Overlap", "Margin over next server (dB)"};
  // GDAL counts bands from 1, the array of names from 0.
  for (int band = 1; band <= 4; ++band) {
    EXPECT_STREQ(dataset->GetRasterBand(band)->GetDescription(), names[band - 1]);
  }
  // The stronger level wins cell by cell: the second cell has -90 from Alpha and -85 from Bravo,
  // so -85. The -130 near the end is kept although it serves nobody, so this band tells a weak
  // level from none at all.
  EXPECT_EQ(bandValues(*dataset, 1), (std::vector<float>{-70, -85, -60, -70, -75, -100, -80, -90, x, -109, -130, x}));
  // Servers are numbered from 1 in the order of the sites, and 0 means none. The eleventh cell is
  // 0 despite its -130 dBm, because that is below the weakest band.
  EXPECT_EQ(bandValues(*dataset, 2), (std::vector<float>{1, 2, 2, 2, 1, 1, 2, 2, 0, 1, 0, 0}));
  // Counts the sites that reach a usable level. The seventh cell has -120 and -80, but only the
  // -80 counts, so it holds 1 and not 2.
  EXPECT_EQ(bandValues(*dataset, 3), (std::vector<float>{1, 2, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0}));
  // A margin needs two usable servers, which only the second cell has: -85 less -90 gives 5 dB.
  // The seventh cell gets no margin of 40, since its second level is not usable.
  EXPECT_EQ(bandValues(*dataset, 4), (std::vector<float>{x, 5, x, x, x, x, x, x, x, x, x, x}));

  std::array<double, 6> transform{};
  ASSERT_EQ(dataset->GetGeoTransform(transform.data()), CE_None);
  // Elements 0 and 3 of a GDAL transform are the outer corner of the north-west cell, not its
  // centre, hence the layout's edges.
  EXPECT_DOUBLE_EQ(transform[0], layout.westLongitude());
  EXPECT_DOUBLE_EQ(transform[3], layout.northLatitude());
  EXPECT_STREQ(dataset->GetMetadataItem("SITE_COUNT"), "2");
  // Metadata reads back as plain text: the ampersand must not show any escaping here, unlike in
  // the KMZ and KML below.
  EXPECT_STREQ(dataset->GetMetadataItem("SITE_1_NAME"), "Alpha & Co");
  EXPECT_STREQ(dataset->GetMetadataItem("SITE_2_NAME"), "Bravo");
  EXPECT_STREQ(dataset->GetMetadataItem("SITE_2_LONGITUDE"), "-116.99");
  EXPECT_STREQ(dataset->GetMetadataItem("UNIT"), "dBm");
  EXPECT_STREQ(dataset->GetMetadataItem("CELL_SIZE_M"), "1000");
}

TEST_F(NetworkFiles, UnderLineOfSightTheBandsAreOfClearance) {
  // Only the unit changes and the values stay as they were, since this test looks at nothing but
  // the names. The margin turns from dB to percent along with the level.
  map.unit = SignalUnit::clearancePercent;
  const fs::path file = folder / "network.tif";
  writeNetworkGeoTIFF(file, sites, map, settings);
  const DatasetPtr dataset = openRaster(file.string());
  ASSERT_TRUE(dataset);
  EXPECT_STREQ(dataset->GetRasterBand(1)->GetDescription(), "Best clearance (%)");
  EXPECT_STREQ(dataset->GetRasterBand(4)->GetDescription(), "Margin over next server (%)");
}

TEST_F(NetworkFiles, KMZColoursEachCellByItsBestServerAndNamesTheSitesInItsLegend) {
  const fs::path file = folder / "network.kmz";
  writeNetworkKMZ(file, sites, map);
  // GDAL's /vsizip/ prefix lets the archive's entries be opened as files without unpacking them.
  const std::string archive = "/vsizip/" + file.string();
  const std::vector<std::string> entries = archiveEntries(archive);
  const std::vector<GroundOverlay> overlays = overlaysIn(archive, entries);
  ASSERT_EQ(overlays.size(), 1u);  // a map this small is one tile at its own resolution
  const DatasetPtr tile = openRaster(archive + "/" + overlays.front().image);
  ASSERT_TRUE(tile);
  ASSERT_EQ(tile->GetRasterXSize(), 4);
  ASSERT_EQ(tile->GetRasterYSize(), 3);
  // Channels 1 to 4 are red, green, blue and alpha. With one pixel to a cell, the pixel's index is
  // also the cell's index in the map.
  for (int channel = 1; channel <= 4; ++channel) {
    std::vector<std::uint8_t> pixels(12);
    ASSERT_EQ(tile->GetRasterBand(channel)->RasterIO(GF_Read, 0, 0, 4, 3, pixels.data(), 4, 3, GDT_Byte, 0, 0, nullptr),
              CE_None);
    for (std::size_t cell = 0; cell < pixels.size(); ++cell) {
      const std::int32_t server = map.bestServer[cell];
      // Server 1 takes colour 0, hence the subtraction, which would wrap around for server 0.
      // Cells without a server must match the default Rgba8 in all four channels, also the one
      // that has a level of -130 dBm.
      const Rgba8 expected =
          server == 0 ? Rgba8{} : toRgba8(SiteColors::colorOf(static_cast<std::size_t>(server - 1)));
      const std::uint8_t component[] = {expected.r, expected.g, expected.b, expected.a};
      EXPECT_EQ(pixels[cell], component[channel - 1]) << "cell " << cell << " channel " << channel;
    }
  }
  const std::string document = readArchived(archive + "/doc.kml");
  EXPECT_NE(document.find("<name>Best server</name>"), std::string::npos);
  // The legend is HTML inside XML, so a name is escaped twice: "&" becomes "&amp;" and then
  // "&amp;amp;". The quotes around the colours belong to the HTML itself and are escaped once.
  for (const char* part : {"Alpha &amp;amp; Co", "Bravo", "bgcolor=&quot;#1f77b4&quot;", "bgcolor=&quot;#d62728&quot;"}) {
    EXPECT_NE(document.find(part), std::string::npos) << part;
  }
}

TEST_F(NetworkFiles, JSONAndCSVGiveEachSitesAreasAndWhereItServesBest) {
  std::ostringstream json;
  writeNetworkJSON(json, sites, map, settings);
  const nlohmann::json document = nlohmann::json::parse(json.str());
  ASSERT_EQ(document["sites"].size(), 2u);
  const nlohmann::json& alpha = document["sites"][0];
  EXPECT_EQ(alpha["row"], 1);
  EXPECT_EQ(alpha["name"], "Alpha & Co");
  EXPECT_EQ(alpha["latitude"], 34.0);
  // Compared without tolerance: the number's text has to read back as the very same double.
  EXPECT_EQ(alpha["bestServerAreaKm2"].get<double>(), map.sites[0].bestServerAreaKm2);
  // The areas follow the order of the bands, weakest first, so index 0 belongs to diff.marginal.
  EXPECT_EQ(alpha["areaKm2ByBand"]["diff.marginal"].get<double>(), map.sites[0].bandAreasKm2[0]);
  EXPECT_EQ(alpha["siteParameters"], nlohmann::json(sites[0].parameters));
  // A site without an antenna pattern of its own has no such key at all, rather than a null one.
  EXPECT_FALSE(alpha.contains("antennaPattern"));
  EXPECT_EQ(document["unit"], "dBm");
  EXPECT_EQ(document["bearings"], 72);
  EXPECT_EQ(document["cellSizeMeters"], 1000.0);
  EXPECT_EQ(document["bands"].size(), 3u);

  std::ostringstream csv;
  writeNetworkCSV(csv, sites, map);
  std::istringstream lines(csv.str());
  std::string header, first, second, rest;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  // A header and one row per site, then the end; a newline after the last row does not count as
  // another line.
  EXPECT_FALSE(std::getline(lines, rest));
  EXPECT_EQ(header,
            "row,name,latitude,longitude,bestServerAreaKm2,areaKm2[diff.marginal],areaKm2[diff.good],"
            "areaKm2[diff.excellent]");
  // rfind with position 0 can match only at the start, so this tests a prefix. The name stands
  // without quotes, as it holds no comma.
  EXPECT_EQ(first.rfind("1,Alpha & Co,34,-117,", 0), 0u) << first;
  EXPECT_EQ(second.rfind("2,Bravo,34,-116.99,", 0), 0u) << second;
  // Eight columns, five fixed and one for each of three bands, give seven commas.
  EXPECT_EQ(std::count(first.begin(), first.end(), ','), 7);
}

// Both sites' own runs over flat ground, as the wedge files are made from.
std::vector<CoverageResult> resultsOf(const std::vector<SiteRunInputs>& sites) {
  CoverageCalculator calculator(std::make_shared<FlatTerrain>(0.0));
  calculator.bearingCount = 8;
  calculator.samplesPerBearing = 10;
  // With no scores kept, the KML has no area folders, which its folder count depends on.
  calculator.keepsSignalGrid = false;
  std::vector<CoverageResult> results;
  for (const SiteRunInputs& site : sites) results.push_back(calculator.computeCoverage(site.parameters));
  return results;
}

TEST_F(NetworkFiles, GeoJSONHoldsEverySitesOwnFeaturesTaggedWithTheSite) {
  const std::vector<CoverageResult> results = resultsOf(sites);
  std::ostringstream out;
  writeNetworkGeoJSON(out, sites, results);
  const nlohmann::json document = nlohmann::json::parse(out.str());
  EXPECT_EQ(document["type"], "FeatureCollection");
  std::size_t expectedCount = 0;
  std::vector<nlohmann::json> own;
  for (const CoverageResult& result : results) {
    std::ostringstream single;
    // The file of a single site serves as the reference, so the network file is held to the same
    // features and not to a list written here.
    writeCoverageGeoJSON(single, result);
    own.push_back(nlohmann::json::parse(single.str()));
    expectedCount += own.back()["features"].size();
  }
  ASSERT_EQ(document["features"].size(), expectedCount);
  std::set<std::string> ids;
  // Runs on across the sites without a reset, so the features must come site by site, each in the
  // order of that site's own file. The count asserted above keeps it inside the array.
  std::size_t at = 0;
  for (std::size_t site = 0; site < sites.size(); ++site) {
    for (nlohmann::json feature : own[site]["features"]) {
      const nlohmann::json& written = document["features"][at++];
      EXPECT_EQ(written["geometry"], feature["geometry"]);
      EXPECT_EQ(written["properties"]["site"], sites[site].name);
      EXPECT_EQ(written["properties"]["siteRow"], site + 1);
      // insert reports false for an id seen before; ids have to be unique over the whole
      // collection, not just within a site.
      EXPECT_TRUE(ids.insert(written["id"].get<std::string>()).second) << written["id"];
      // The point takes the site's name, while the wedges keep the band they had in the single
      // file.
      if (feature["geometry"]["type"] == "Point") {
        EXPECT_EQ(written["properties"]["name"], sites[site].name);
      } else {
        EXPECT_EQ(written["properties"]["bandId"], feature["properties"]["bandId"]);
      }
    }
  }
  // The id starts with the site's row, which keeps equal features of two sites apart.
  EXPECT_EQ(document["features"][0]["id"].get<std::string>().rfind("1/", 0), 0u);
}

TEST_F(NetworkFiles, KMLHasAFolderPerSiteWithItsOwnWedgesAndTheStylesOnce) {
  const std::vector<CoverageResult> results = resultsOf(sites);
  std::ostringstream out;
  writeNetworkKML(out, sites, results);
  const std::string kml = out.str();
  // Well formed, and one folder per site holding that site's band folders.
  CPLXMLNode* tree = CPLParseXMLString(kml.c_str());
  // CPLParseXMLString gives null for malformed text; otherwise the tree belongs to the caller and
  // has to be destroyed.
  ASSERT_NE(tree, nullptr) << kml.substr(0, 400);
  CPLDestroyXMLNode(tree);
  // A KML name is plain text in XML, so it is escaped once, not twice as in the KMZ's legend. The
  // row number goes with the folder only; the site's point has the bare name.
  EXPECT_NE(kml.find("<name>1. Alpha &amp; Co</name>"), std::string::npos);
  EXPECT_NE(kml.find("<name>2. Bravo</name>"), std::string::npos);
  EXPECT_NE(kml.find("<name>Alpha &amp; Co</name>"), std::string::npos);  // the site's point
  EXPECT_EQ(kml.find("<name>Repeater</name>"), std::string::npos);
  const auto count = [&kml](const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = kml.find(part); at != std::string::npos; at = kml.find(part, at + 1)) ++n;
    return n;
  };
  // Both sites draw this band, but a style's id may occur only once in a document, so they share
  // one definition.
  EXPECT_EQ(count("<Style id=\"band-diff.good\">"), 1u);
  std::size_t placemarks = 0;
  for (const CoverageResult& result : results) {
    std::ostringstream single;
    writeCoverageKML(single, result);
    const std::string text = single.str();
    for (std::size_t at = text.find("<Placemark>"); at != std::string::npos; at = text.find("<Placemark>", at + 1)) {
      ++placemarks;
    }
  }
  EXPECT_EQ(count("<Placemark>"), placemarks);
  // A folder per site, in it a folder per band holding that of its farthest reach
  // (and none of an area: these results kept no scores to trace one from).
  EXPECT_EQ(count("<Folder>"), 2u + 2u * 3u * 2u);
}

}  // namespace
}  // namespace vantorel::testing
