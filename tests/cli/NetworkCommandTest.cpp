// `vantorel-cli network --sites FILE`: a one-site network's map is that site's
// `coverage` signal map, every format comes out, and the refusals name the sites
// file's line and column, the site and its pattern, or the option.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/geodesy/GeoMath.h"
#include "core/profile/RepeaterProfile.h"
#include "core/run/RunDefaults.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/GdalReading.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

// The CSV texts below spell this position out as 34.5,-117.5 and the coverage runs pass it as
// flags, so a change here must be made there too. The hill is placed relative to it as well.
const GeoCoordinate alpha{34.5, -117.5};

// Both commands of a comparison run against the one terrain and folder of this fixture, so a
// difference between their maps can only come from the commands or their arguments. googletest
// builds a new fixture object for each test, which is why the tests can reuse names such as
// net.tif.
class NetworkCommand : public ::testing::Test {
 protected:
  // Runs after the members below are built, so the folder can already be written to. plain.json is
  // a complete profile that lists no sites, which the refusal "profile_without_sites" depends on.
  void SetUp() override {
    RepeaterProfile plain;
    plain.name = "RepeaterProfile";
    plain.parameters = RunDefaults::parameters(alpha);
    plain.unitSystemRawValue = "Metric (m, km)";
    writeWholeFile(folder / "plain.json", plain.writeJSON());
    // Alpha leaves power_w empty and so takes the shared power, while Bravo brings 0.5 W of its
    // own. The comma inside Bravo's name forces quoting here and again in the CSV output.
    writeWholeFile(folder / "two.csv",
                   "name,lat,lon,power_w\n"
                   "Alpha,34.5,-117.5,\n"
                   "\"Bravo, east\",34.5,-117.4,0.5\n");
    writeWholeFile(folder / "one.csv", "name,lat,lon\nAlpha,34.5,-117.5\n");
  }

  // A weak transmitter over a hill, a small fan: quick, and every band ends inside.
  CliRun run(std::vector<std::string> tail) {
    // The tests that compare with `coverage` repeat these values by hand, because that command
    // does not go through this helper. Changing 12 km, 0.05 W, 24 bearings or 40 samples here
    // alone would make the two maps differ.
    std::vector<std::string> arguments = {"network", "--radius-km", "12", "--power-w", "0.05",
                                          "--bearings", "24", "--samples", "40"};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return runCli(arguments, factory.environment());
  }

  std::string file(const std::string& name) const { return (folder / name).string(); }

  // The hill's centre lies at bearing 45 and 4000 m from alpha, well inside the 12 km radius, so
  // the terrain is not the same in all directions around the site.
  std::shared_ptr<ElevationProviding> terrain =
      std::make_shared<HillTerrain>(GeoMath::destination(alpha, 45.0, 4000.0), 300.0, 350.0, 2000.0);
  // Members are built in the order they are declared, so terrain must stay above this line, which
  // takes it as an argument.
  RecordingSourceFactory factory{terrain};
  TemporaryFolder folder;
};

// Reads one whole band, row by row from the top; GDAL counts bands from 1. A file that does not
// open gives an empty vector, and two of those would compare equal, but the EXPECT_TRUE has by
// then already failed the test.
std::vector<float> bandOf(const std::string& path, int band) {
  const DatasetPtr dataset = openRaster(path);
  EXPECT_TRUE(dataset) << path;
  if (!dataset) return {};
  const int columns = dataset->GetRasterXSize();
  const int rows = dataset->GetRasterYSize();
  std::vector<float> values(static_cast<std::size_t>(columns * rows));
  // The window read and the buffer have the same size, so GDAL does no resampling. It converts the
  // band's own type to float, and the two zero spacings mean that the values are packed without
  // gaps.
  EXPECT_EQ(dataset->GetRasterBand(band)->RasterIO(GF_Read, 0, 0, columns, rows, values.data(), columns, rows,
                                                   GDT_Float32, 0, 0, nullptr),
            CE_None);
  return values;
}

// Runs `network` and `coverage` with equal inputs and compares the two GeoTIFFs exactly: first
// size and position, then every value of band 1.
TEST_F(NetworkCommand, AOneSiteNetworksMapIsThatSitesCoverageSignalMap) {
  // The empty list leaves the cell size for each command to choose, so the first pass also checks
  // that they choose alike. The second pass fixes it at 250 m for both.
  for (const std::vector<std::string>& cell :
       {std::vector<std::string>{}, std::vector<std::string>{"--cell-size-m", "250"}}) {
    std::vector<std::string> network = {"--sites", file("one.csv"), "--format", "geotiff", "--output", file("net.tif")};
    network.insert(network.end(), cell.begin(), cell.end());
    const CliRun composed = run(network);
    ASSERT_EQ(composed.exitCode, 0) << composed.err;

    // These are the flags run() puts in front of the network's arguments, written out again with
    // the site given by --lat and --lon instead of a sites file.
    std::vector<std::string> coverage = {"coverage", "--lat",  "34.5", "--lon",     "-117.5", "--radius-km",
                                         "12",       "--power-w", "0.05", "--bearings", "24",     "--samples",
                                         "40",       "--format", "geotiff", "--output", file("one.tif")};
    coverage.insert(coverage.end(), cell.begin(), cell.end());
    const CliRun single = runCli(coverage, factory.environment());
    ASSERT_EQ(single.exitCode, 0) << single.err;

    const DatasetPtr a = openRaster(file("net.tif"));
    const DatasetPtr b = openRaster(file("one.tif"));
    ASSERT_TRUE(a && b);
    // The bands are compared as flat vectors, which do not show the shape: 2 by 6 and 3 by 4 cells
    // both give 12 values. Width and height are therefore checked on their own.
    EXPECT_EQ(a->GetRasterXSize(), b->GetRasterXSize());
    EXPECT_EQ(a->GetRasterYSize(), b->GetRasterYSize());
    std::array<double, 6> ta{}, tb{};
    a->GetGeoTransform(ta.data());
    b->GetGeoTransform(tb.data());
    EXPECT_EQ(ta, tb);
    // Vector equality compares the floats without a tolerance, and a NaN is unequal even to
    // itself, so a NaN in either map would fail this line.
    EXPECT_EQ(bandOf(file("net.tif"), 1), bandOf(file("one.tif"), 1));
    EXPECT_STREQ(a->GetMetadataItem("SITE_1_NAME"), "Alpha");
  }
}

// The same pattern, azimuth and downtilt reach `network` through columns of the sites file and
// `coverage` through options, and the maps must be equal.
TEST_F(NetworkCommand, ATiltedPatternOfASiteIsAsCoverageTakesIt) {
  std::string pattern = "NAME Tilted\nHORIZONTAL 360\n";
  for (int degree = 0; degree < 360; ++degree) {
    // Folds the circle into the angle off the main direction, 0 to 180. Degree 300 gives 60 and
    // stays at 0, while 299 gives 61 and gets 25.
    const int off = degree <= 180 ? degree : 360 - degree;
    pattern += std::to_string(degree) + (off <= 60 ? " 0\n" : " 25\n");
  }
  pattern += "VERTICAL 360\n";
  for (int degree = 0; degree < 360; ++degree) {
    // Here the angle is taken from the nearer of 0 and 180 degrees, so front and back are alike.
    // Degree 170 gives 10 and the value 20; from 15 degrees off, the cap of 30 holds.
    const int off = degree <= 180 ? std::min(degree, 180 - degree) : std::min(degree - 180, 360 - degree);
    pattern += std::to_string(degree) + " " + std::to_string(std::min(2 * off, 30)) + "\n";
  }
  writeWholeFile(folder / "tilted.msi", pattern);
  // The pattern is given by its bare name, which has to be found beside the sites file, whereas
  // the coverage run below gets the full path.
  writeWholeFile(folder / "tilted.csv", "name,lat,lon,pattern,azimuth,downtilt\nAlpha,34.5,-117.5,tilted.msi,45,3\n");
  const CliRun composed = run({"--sites", file("tilted.csv"), "--format", "geotiff", "--output", file("net.tif")});
  ASSERT_EQ(composed.exitCode, 0) << composed.err;
  const CliRun single = runCli({"coverage", "--lat", "34.5", "--lon", "-117.5", "--radius-km", "12", "--power-w", "0.05",
                                "--bearings", "24", "--samples", "40", "--pattern", file("tilted.msi"), "--azimuth",
                                "45", "--downtilt", "3", "--format", "geotiff", "--output", file("one.tif")},
                               factory.environment());
  ASSERT_EQ(single.exitCode, 0) << single.err;
  EXPECT_EQ(bandOf(file("net.tif"), 1), bandOf(file("one.tif"), 1));
}

// The network is scored in the direction asked for: a one-site network talking in
// is that site's talk-in map, not its talk-out one.
TEST_F(NetworkCommand, RunsInTheDirectionAskedFor) {
  const CliRun composed = run({"--sites", file("one.csv"), "--format", "geotiff", "--output", file("in.tif"),
                               "--direction", "in", "--station", "mobile"});
  ASSERT_EQ(composed.exitCode, 0) << composed.err;
  const std::vector<std::string> coverage = {"coverage",  "--lat",      "34.5", "--lon",     "-117.5", "--radius-km",
                                             "12",        "--power-w",  "0.05", "--bearings", "24",     "--samples",
                                             "40",        "--format",   "geotiff", "--output", file("one-in.tif"),
                                             "--direction", "in",       "--station", "mobile"};
  const CliRun single = runCli(coverage, factory.environment());
  ASSERT_EQ(single.exitCode, 0) << single.err;
  EXPECT_EQ(bandOf(file("in.tif"), 1), bandOf(file("one-in.tif"), 1));
  const CliRun out = run({"--sites", file("one.csv"), "--format", "geotiff", "--output", file("out.tif")});
  ASSERT_EQ(out.exitCode, 0) << out.err;
  // Without this check, the equality above would also hold if both commands ignored --direction.
  EXPECT_NE(bandOf(file("in.tif"), 1), bandOf(file("out.tif"), 1));
  // The files say which way.
  EXPECT_STREQ(openRaster(file("in.tif"))->GetMetadataItem("DIRECTION"), "in");
  // No --format is given: JSON on standard output is what the command writes by default.
  const CliRun json = run({"--sites", file("one.csv"), "--direction", "in", "--station", "mobile"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["direction"], "in");
}

TEST_F(NetworkCommand, WritesEachSitesFiguresWithItsOwnValues) {
  const CliRun json = run({"--sites", file("two.csv")});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json document = nlohmann::json::parse(json.out);
  // Must stop the test when it fails, because the const operator[] of nlohmann::json does not
  // check the index used below.
  ASSERT_EQ(document["sites"].size(), 2u);
  EXPECT_EQ(document["sites"][0]["name"], "Alpha");
  EXPECT_EQ(document["sites"][0]["siteParameters"]["transmitPowerWatts"], 0.05);  // the option's
  EXPECT_EQ(document["sites"][1]["name"], "Bravo, east");
  EXPECT_EQ(document["sites"][1]["siteParameters"]["transmitPowerWatts"], 0.5);  // its own
  // Each site has to be the best server somewhere, the weaker Alpha included, even though Bravo
  // sends with ten times its power.
  for (const nlohmann::json& site : document["sites"]) {
    EXPECT_GT(site["bestServerAreaKm2"].get<double>(), 0.0);
  }

  const CliRun csv = run({"--sites", file("two.csv"), "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  // rfind with position 0 can only match at the very start, so this tests that the output begins
  // with these columns.
  EXPECT_EQ(csv.out.rfind("row,name,latitude,longitude,bestServerAreaKm2,", 0), 0u) << csv.out;
  // The newline in front ties the match to the start of a row, so 2 is the row number and not the
  // end of some other value.
  EXPECT_NE(csv.out.find("\n2,\"Bravo, east\",34.5,-117.4,"), std::string::npos) << csv.out;

  const CliRun geojson = run({"--sites", file("two.csv"), "--format", "geojson"});
  ASSERT_EQ(geojson.exitCode, 0) << geojson.err;
  const nlohmann::json features = nlohmann::json::parse(geojson.out)["features"];
  EXPECT_EQ(features.back()["properties"]["site"], "Bravo, east");

  const CliRun kml = run({"--sites", file("two.csv"), "--format", "kml", "--output", file("net.kml")});
  ASSERT_EQ(kml.exitCode, 0) << kml.err;
  EXPECT_NE(readWholeFile(folder / "net.kml").find("<name>2. Bravo, east</name>"), std::string::npos);

  const CliRun kmz = run({"--sites", file("two.csv"), "--format", "kmz", "--output", file("net.kmz")});
  ASSERT_EQ(kmz.exitCode, 0) << kmz.err;
  // GDAL's /vsizip/ prefix opens doc.kml inside the archive without unpacking it.
  EXPECT_NE(readArchived("/vsizip/" + file("net.kmz") + "/doc.kml").find("Bravo, east"), std::string::npos);

  const CliRun tiff = run({"--sites", file("two.csv"), "--format", "geotiff", "--output", file("net.tif")});
  ASSERT_EQ(tiff.exitCode, 0) << tiff.err;
  // Band 2 holds the number of the best server in each cell, counted from 1 in the order of the
  // sites. Such small whole numbers are exact as floats, so == can find them.
  const std::vector<float> servers = bandOf(file("net.tif"), 2);
  EXPECT_NE(std::find(servers.begin(), servers.end(), 1.0f), servers.end());
  EXPECT_NE(std::find(servers.begin(), servers.end(), 2.0f), servers.end());
}

// The profile describes the network of two.csv, with the range and power that run() passes as
// flags. Both ways in must print the same text, character for character.
TEST_F(NetworkCommand, TakesTheSitesOfAProfileAndItsSharedValues) {
  RepeaterProfile network;
  network.name = "RepeaterProfile";
  network.parameters = RunDefaults::parameters(alpha);
  network.parameters.maxAnalysisRangeKm = 12.0;
  network.parameters.transmitPowerWatts = 0.05;
  network.unitSystemRawValue = "Metric (m, km)";
  NetworkSite first;
  first.name = "Alpha";
  first.location = alpha;
  NetworkSite second;
  second.name = "Bravo, east";
  second.location = GeoCoordinate(34.5, -117.4);
  second.transmitPowerWatts = 0.5;
  network.sites = {first, second};
  writeWholeFile(folder / "network.json", network.writeJSON());

  // Calls runCli directly because run() would add --radius-km and --power-w, and the profile's own
  // 12 km and 0.05 W would then go untested.
  const CliRun fromProfile = runCli({"network", "--profile", file("network.json"), "--bearings", "24", "--samples", "40"},
                                    factory.environment());
  ASSERT_EQ(fromProfile.exitCode, 0) << fromProfile.err;
  const CliRun fromFile = run({"--sites", file("two.csv")});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
  EXPECT_EQ(fromProfile.out, fromFile.out);
}

// One refused command line. The table is built before any test folder exists, so an argument
// starting with "@" and a name in braces in the message stand for files in the folder and are
// filled in by the test.
struct Refusal {
  const char* name;
  std::string sites;  // the file's content; empty: no file written
  std::vector<std::string> tail;
  int exitCode;
  std::string messagePart;
};

class NetworkCommandRefusal : public NetworkCommand, public ::testing::WithParamInterface<Refusal> {};

TEST_P(NetworkCommandRefusal, SaysWhyAndExitsWithItsCode) {
  const Refusal& refusal = GetParam();
  std::vector<std::string> tail = refusal.tail;
  if (!refusal.sites.empty()) {
    writeWholeFile(folder / "sites.csv", refusal.sites);
    tail.insert(tail.begin(), {"--sites", file("sites.csv")});
  }
  for (std::string& argument : tail) {
    // "@absent.csv" becomes the path of absent.csv in this test's folder; the file need not exist.
    if (argument.rfind("@", 0) == 0) argument = file(argument.substr(1));
  }
  const CliRun result = run(tail);
  EXPECT_EQ(result.exitCode, refusal.exitCode) << result.err;
  // "{name}" in the message is the file of that name in the test's folder.
  std::string expected = refusal.messagePart;
  // Replaces the first pair of braces only, so a message can name one file. For "{plain.json}" the
  // length is close - open + 1 = 12 characters, braces included.
  if (const auto open = expected.find('{'); open != std::string::npos) {
    const auto close = expected.find('}', open);
    expected.replace(open, close - open + 1, file(expected.substr(open + 1, close - open - 1)));
  }
  // Looks for a part of the message, since some cases leave out its end, such as the reason why a
  // file could not be read.
  EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkCommandRefusal,
    ::testing::Values(
        Refusal{"no_sites", "", {}, 2, "option --sites is required"},
        Refusal{"profile_without_sites", "", {"--profile", "@plain.json"}, 2,
                "option --sites is required (the profile {plain.json} lists no sites)"},
        Refusal{"absent_file", "", {"--sites", "@absent.csv"}, 1, "Couldn't read sites file {absent.csv}: "},
        Refusal{"bad_row", "name,lat,lon\nA,1,2\nB,north,3\n", {}, 2,
                "sites file {sites.csv}: line 3, column lat: \"north\" is not a number"},
        Refusal{"duplicate", "name,lat,lon\nA,1,2\nA,3,4\n", {}, 2, "line 3, column name: \"A\" already names"},
        Refusal{"unreadable_pattern", "name,lat,lon,pattern\nA,1,2,\nBravo,3,4,missing.msi\n", {}, 1,
                "Couldn't load antenna pattern {missing.msi} for site \"Bravo\": "},
        Refusal{"azimuth_without_pattern", "name,lat,lon,azimuth\nA,1,2,90\n", {}, 2,
                "line 2, column azimuth: an azimuth turns"},
        Refusal{"shared_option", "name,lat,lon\nA,1,2\n", {"--antenna-height-m", "-5"}, 2,
                "option --antenna-height-m: -5"},
        Refusal{"site_value_and_model", "name,lat,lon,frequency_mhz\nA,1,2,30000\n", {"--model", "longleyRice"}, 2,
                "line 2, column frequency_mhz: "},
        Refusal{"lat_flag", "name,lat,lon\nA,1,2\n", {"--lat", "3"}, 2, "--lat"},
        Refusal{"raster_to_stdout", "name,lat,lon\nA,1,2\n", {"--format", "geotiff"}, 2,
                "option --format geotiff needs --output FILE"},
        Refusal{"cell_too_small", "name,lat,lon\nA,1,2\n", {"--cell-size-m", "0.5"}, 2, "at least 1 m"},
        Refusal{"across_the_antimeridian", "name,lat,lon\nA,1,179.95\nB,1,-179.95\n", {}, 2, "antimeridian"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantorel::testing
