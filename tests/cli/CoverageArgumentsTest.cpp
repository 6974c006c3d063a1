// The command line of `vantorel-cli coverage`: what it accepts, what it refuses and
// with which exit code and message, and the values that reach the calculation.

#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

const std::vector<std::string> site = {"--lat", "34.5", "--lon", "-117.5"};
// Small fans keep every run well under a second.
const std::vector<std::string> small = {"--bearings", "4", "--samples", "3"};

std::vector<std::string> coverage(std::vector<std::string> tail, bool withSite = true) {
  std::vector<std::string> arguments = {"coverage"};
  if (withSite) arguments.insert(arguments.end(), site.begin(), site.end());
  arguments.insert(arguments.end(), small.begin(), small.end());
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return arguments;
}

// gtest names from the cases' descriptions.
const auto caseName = [](const auto& info) {
  std::string name;
  for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
};

struct RefusedCase {
  const char* what;
  std::vector<std::string> arguments;
  int exitCode;
  std::string message;  // the whole line after "vantorel-cli: "
};

class RefusedCommandLine : public ::testing::TestWithParam<RefusedCase> {};

// Every refusal is exactly one line on standard error, nothing on standard output,
// and no elevation source is ever built (nothing is downloaded for a bad command).
TEST_P(RefusedCommandLine, ExitsWithOneLineNamingTheProblem) {
  const RefusedCase& c = GetParam();
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  const CliRun run = runCli(c.arguments, factory.environment());
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.err, "vantorel-cli: " + c.message + "\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(factory.requests.empty());
}


INSTANTIATE_TEST_SUITE_P(
    Usage, RefusedCommandLine,
    ::testing::Values(
        RefusedCase{"unknown command", {"simulate"}, 2, "unknown command \"simulate\" (try vantorel-cli --help)"},
        RefusedCase{"unknown flag", coverage({"--power", "5"}), 2, "unknown option --power (did you mean --power-w?)"},
        RefusedCase{"unknown flag cut short", coverage({"--frequency", "146"}), 2,
                    "unknown option --frequency (did you mean --frequency-mhz?)"},
        RefusedCase{"unknown flag with a slip", coverage({"--atenna-gain-dbi", "3"}), 2,
                    "unknown option --atenna-gain-dbi (did you mean --antenna-gain-dbi?)"},
        RefusedCase{"unknown flag near none", coverage({"--colour", "red"}), 2, "unknown option --colour"},
        RefusedCase{"unknown detail", coverage({"--detail", "coarse"}), 2,
                    "option --detail: \"coarse\" is not standard, fine or terrain"},
        RefusedCase{"unknown short flag", coverage({"-x"}), 2, "unknown option -x"},
        RefusedCase{"stray word", coverage({"json"}), 2, "unexpected argument \"json\""},
        RefusedCase{"missing value at the end", coverage({"--power-w"}), 2, "option --power-w needs a value"},
        RefusedCase{"not a number", coverage({"--power-w", "fifty"}), 2, "option --power-w: \"fifty\" is not a number"},
        RefusedCase{"decimal comma", coverage({"--frequency-mhz", "146,52"}), 2,
                    "option --frequency-mhz: \"146,52\" is not a number"},
        RefusedCase{"leading space", coverage({"--antenna-gain-dbi", " 6"}), 2,
                    "option --antenna-gain-dbi: \" 6\" is not a number"},
        RefusedCase{"trailing space", coverage({"--radius-km", "5 "}), 2, "option --radius-km: \"5 \" is not a number"},
        RefusedCase{"empty value", coverage({"--rx-gain-dbi="}), 2, "option --rx-gain-dbi: \"\" is not a number"},
        RefusedCase{"unit suffix", coverage({"--antenna-height-m", "30m"}), 2,
                    "option --antenna-height-m: \"30m\" is not a number"},
        RefusedCase{"metres and feet", coverage({"--antenna-height-m", "30", "--antenna-height-ft", "100"}), 2,
                    "options --antenna-height-m and --antenna-height-ft can't be used together"},
        RefusedCase{"miles and km", coverage({"--radius-mi", "25", "--radius-km", "40"}), 2,
                    "options --radius-mi and --radius-km can't be used together"},
        RefusedCase{"receiver feet and metres", coverage({"--rx-height-ft=5", "--rx-height-m=1.5"}), 2,
                    "options --rx-height-ft and --rx-height-m can't be used together"},
        RefusedCase{"no latitude", {"coverage", "--lon", "-117.5"}, 2, "option --lat is required (or --profile FILE)"},
        RefusedCase{"no longitude", {"coverage", "--lat", "34.5"}, 2, "option --lon is required (or --profile FILE)"},
        RefusedCase{"model of wrong case", coverage({"--model", "TerrainDiffraction"}), 2,
                    "option --model: \"TerrainDiffraction\" is not simpleLineOfSight, terrainDiffraction or "
                    "longleyRice"},
        RefusedCase{"bad format", coverage({"--format", "shp"}), 2,
                    "option --format: \"shp\" is not json, geojson, kml, csv, png, geotiff or kmz"},
        RefusedCase{"fractional bearings", coverage({"--bearings", "7.5"}), 2,
                    "option --bearings: \"7.5\" is not a whole number"},
        RefusedCase{"switch with a value", coverage({"--quiet=yes"}), 2, "option --quiet takes no value"},
        RefusedCase{"infinite gain", coverage({"--rx-gain-dbi", "1e999"}), 2,
                    "option --rx-gain-dbi: 1e999 is not a finite number"},
        RefusedCase{"infinite antenna gain", coverage({"--antenna-gain-dbi", "-1e999"}), 2,
                    "option --antenna-gain-dbi: -1e999 is not a finite number"},
        RefusedCase{"a gain of 1e308 dBi", coverage({"--antenna-gain-dbi", "1e308"}), 2,
                    "option --antenna-gain-dbi: 1e308 is not from -30 to 60 dBi"},
        RefusedCase{"a receiving gain under -30 dBi", coverage({"--rx-gain-dbi", "-31"}), 2,
                    "option --rx-gain-dbi: -31 is not from -30 to 60 dBi"},
        RefusedCase{"receiver height in feet infinite", coverage({"--rx-height-ft", "1e999"}), 2,
                    "option --rx-height-ft: 1e999 is not a finite number"},
        // Decimal notation only, though strtod reads all of these.
        RefusedCase{"hexadecimal latitude", {"coverage", "--lat", "0x10", "--lon", "0"}, 2,
                    "option --lat: \"0x10\" is not a number"},
        RefusedCase{"explicit plus sign", coverage({"--antenna-gain-dbi", "+3"}), 2,
                    "option --antenna-gain-dbi: \"+3\" is not a number"},
        RefusedCase{"bearings with a plus sign", coverage({"--bearings", "+5"}), 2,
                    "option --bearings: \"+5\" is not a whole number"},
        RefusedCase{"nan", coverage({"--rx-height-m", "nan"}), 2, "option --rx-height-m: \"nan\" is not a number"},
        RefusedCase{"inf", {"coverage", "--lat", "0", "--lon=inf"}, 2, "option --lon: \"inf\" is not a number"},
        RefusedCase{"empty tile server", coverage({"--tile-server", ""}), 2, "option --tile-server needs a URL"}),
    caseName);

// The picture's own flags: sizes are whole numbers in range, and they, like the
// base-map wait, belong to --format png only, which writes to a file.
INSTANTIATE_TEST_SUITE_P(
    Picture, RefusedCommandLine,
    ::testing::Values(
        RefusedCase{"fractional width", coverage({"--format", "png", "-o", "m.png", "--width", "800.5"}), 2,
                    "option --width: \"800.5\" is not a whole number"},
        RefusedCase{"width in words", coverage({"--format", "png", "-o", "m.png", "--width", "wide"}), 2,
                    "option --width: \"wide\" is not a whole number"},
        RefusedCase{"width too small", coverage({"--format", "png", "-o", "m.png", "--width", "63"}), 2,
                    "option --width: 63 is not from 64 to 8192 pixels"},
        RefusedCase{"negative height", coverage({"--format", "png", "-o", "m.png", "--height=-600"}), 2,
                    "option --height: -600 is not from 64 to 8192 pixels"},
        RefusedCase{"height too large", coverage({"--format", "png", "-o", "m.png", "--height", "8193"}), 2,
                    "option --height: 8193 is not from 64 to 8192 pixels"},
        RefusedCase{"width beyond any int", coverage({"--format", "png", "-o", "m.png", "--width", "4294967360"}), 2,
                    "option --width: 4294967360 is not from 64 to 8192 pixels"},
        RefusedCase{"width without png", coverage({"--width", "800"}), 2, "option --width needs --format png"},
        RefusedCase{"height given before a text format", coverage({"--height", "600", "--format", "kml"}), 2,
                    "option --height needs --format png"},
        RefusedCase{"wait without png", coverage({"--base-map-wait", "5"}), 2,
                    "option --base-map-wait needs --format png"},
        RefusedCase{"negative wait", coverage({"--format", "png", "-o", "m.png", "--base-map-wait", "-1"}), 2,
                    "option --base-map-wait: -1 is not from 0 to 600 seconds"},
        RefusedCase{"png without output", coverage({"--format", "png"}), 2, "option --format png needs --output FILE"}),
    caseName);

// The checks of the desktop program's run. On the command line a refusal names the
// option and the value first; the site's two options each their own range.
INSTANTIATE_TEST_SUITE_P(
    DesktopRefusals, RefusedCommandLine,
    ::testing::Values(
        RefusedCase{"latitude above 90", {"coverage", "--lat", "95", "--lon", "0"}, 2,
                    "option --lat: 95 is not from -90 to 90"},
        RefusedCase{"longitude beyond 180", {"coverage", "--lat", "0", "--lon", "200"}, 2,
                    "option --lon: 200 is not from -180 to 180"},
        RefusedCase{"longitude below -180", {"coverage", "--lat", "0", "--lon", "-180.5"}, 2,
                    "option --lon: -180.5 is not from -180 to 180"},
        RefusedCase{"both out of range: the latitude first", {"coverage", "--lat", "91", "--lon", "181"}, 2,
                    "option --lat: 91 is not from -90 to 90"},
        RefusedCase{"latitude overflowing", {"coverage", "--lat", "1e999", "--lon", "0"}, 2,
                    "option --lat: 1e999 is not from -90 to 90"}),
    caseName);

std::vector<std::string> pathProfile(std::vector<std::string> tail) {
  std::vector<std::string> arguments = coverage(std::move(tail));
  arguments.front() = "profile";
  arguments.insert(arguments.end(), {"--to-lat", "34.6", "--to-lon", "-117.4"});
  return arguments;
}

// "option --power-w: 0 is not more than 0 and at most 10000000 W".
std::string refused(const std::string& flag, const std::string& value, const std::string& bound) {
  return "option " + flag + ": " + value + " is not " + bound;
}
const std::string powerBound = "more than 0 and at most 10000000 W";
const std::string frequencyBound = "from 1 to 100000 MHz";
const std::string radiusBound = "more than 0 and at most 1000 km";
// The same bounds in the unit of the option typed, rounded inwards.
const std::string radiusInMilesBound = "more than 0 and at most 621.37 mi";
const std::string antennaHeightInFeetBound = "from 0 to 32808.39 ft";
const std::string receiverHeightInFeetBound = "from -328.08 to 32808.39 ft";
const std::string antennaHeightBound = "from 0 to 10000 m";
const std::string receiverHeightBound = "from -100 to 10000 m";
const std::string bearingsBound = "from 3 to 36000";
const std::string samplesBound = "from 2 to 20000";

// Inputs no run can sensibly take are refused before any work, with the option and
// its bound. Before these bounds, 1e306 km overflowed to a crash, 1e6 km asked for
// thousands of tiles and 10^8 bearings ran out of memory.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, RefusedCommandLine,
    ::testing::Values(
        RefusedCase{"zero power", coverage({"--power-w", "0"}), 2, refused("--power-w", "0", powerBound)},
        RefusedCase{"power above 10 MW", coverage({"--power-w", "10000001"}), 2,
                    refused("--power-w", "10000001", powerBound)},
        RefusedCase{"infinite power", coverage({"--power-w", "1e999"}), 2, refused("--power-w", "1e999", powerBound)},
        RefusedCase{"negative frequency", coverage({"--frequency-mhz", "-146.52"}), 2,
                    refused("--frequency-mhz", "-146.52", frequencyBound)},
        RefusedCase{"frequency below 1 MHz", coverage({"--frequency-mhz", "0.999"}), 2,
                    refused("--frequency-mhz", "0.999", frequencyBound)},
        RefusedCase{"frequency above 100 GHz", coverage({"--frequency-mhz", "100001"}), 2,
                    refused("--frequency-mhz", "100001", frequencyBound)},
        RefusedCase{"zero radius", coverage({"--radius-mi", "0"}), 2, refused("--radius-mi", "0", radiusInMilesBound)},
        RefusedCase{"radius past 1000 km", coverage({"--radius-km", "1000.001"}), 2,
                    refused("--radius-km", "1000.001", radiusBound)},
        RefusedCase{"radius in miles past 1000 km", coverage({"--radius-mi", "622"}), 2,
                    refused("--radius-mi", "622", radiusInMilesBound)},
        RefusedCase{"radius that overflows in metres", coverage({"--radius-km", "1e306"}), 2,
                    refused("--radius-km", "1e306", radiusBound)},
        RefusedCase{"radius of a path profile", pathProfile({"--radius-km", "1e306"}), 2,
                    refused("--radius-km", "1e306", radiusBound)},
        RefusedCase{"negative antenna height", coverage({"--antenna-height-m", "-1"}), 2,
                    refused("--antenna-height-m", "-1", antennaHeightBound)},
        RefusedCase{"antenna height above 10 km", coverage({"--antenna-height-m", "10000.5"}), 2,
                    refused("--antenna-height-m", "10000.5", antennaHeightBound)},
        RefusedCase{"antenna height in feet", coverage({"--antenna-height-ft", "32809"}), 2,
                    refused("--antenna-height-ft", "32809", antennaHeightInFeetBound)},
        RefusedCase{"receiver below 100 m underground", coverage({"--rx-height-m", "-100.5"}), 2,
                    refused("--rx-height-m", "-100.5", receiverHeightBound)},
        RefusedCase{"receiver above 10 km", coverage({"--rx-height-m", "10001"}), 2,
                    refused("--rx-height-m", "10001", receiverHeightBound)},
        RefusedCase{"receiver height in feet", coverage({"--rx-height-ft", "32809"}), 2,
                    refused("--rx-height-ft", "32809", receiverHeightInFeetBound)},
        RefusedCase{"no bearings", coverage({"--bearings", "0"}), 2, refused("--bearings", "0", bearingsBound)},
        RefusedCase{"two bearings", coverage({"--bearings", "2"}), 2, refused("--bearings", "2", bearingsBound)},
        RefusedCase{"negative bearings", coverage({"--bearings", "-1"}), 2, refused("--bearings", "-1", bearingsBound)},
        RefusedCase{"bearings past 36000", coverage({"--bearings", "36001"}), 2,
                    refused("--bearings", "36001", bearingsBound)},
        RefusedCase{"a hundred million bearings", coverage({"--bearings", "100000000"}), 2,
                    refused("--bearings", "100000000", bearingsBound)},
        RefusedCase{"one sample", coverage({"--samples", "1"}), 2, refused("--samples", "1", samplesBound)},
        RefusedCase{"ten million samples", coverage({"--samples", "10000000"}), 2,
                    refused("--samples", "10000000", samplesBound)},
        RefusedCase{"samples of a path profile", pathProfile({"--samples", "1"}), 2,
                    refused("--samples", "1", samplesBound)},
        RefusedCase{"more than 50 million terrain points", coverage({"--bearings", "36000", "--samples", "1389"}), 2,
                    "option --samples: 1389 is not at most 1388 with 36000 bearings (at most 50000000 terrain "
                    "points in all)"},
        RefusedCase{"no download time", coverage({"--download-timeout", "0"}), 2,
                    "option --download-timeout: 0 is not from 1 to 86400 seconds"},
        RefusedCase{"download time past a day", coverage({"--download-timeout", "86401"}), 2,
                    "option --download-timeout: 86401 is not from 1 to 86400 seconds"}),
    caseName);

// The values a successful command line hands to the calculation, read back from the
// JSON output.
struct AcceptedCase {
  const char* what;
  std::vector<std::string> arguments;
  std::string key;  // a key of "siteParameters"
  double expected;
};

class AcceptedCommandLine : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedCommandLine, ReachesTheCalculationExactly) {
  const AcceptedCase& c = GetParam();
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  const CliRun run = runCli(c.arguments, factory.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json parameters = nlohmann::json::parse(run.out).at("siteParameters");
  const double actual = c.key == "latitude" || c.key == "longitude" ? parameters.at("location").at(c.key).get<double>()
                                                                     : parameters.at(c.key).get<double>();
  EXPECT_EQ(actual, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AcceptedCommandLine,
    ::testing::Values(
        AcceptedCase{"default height", coverage({}), "antennaHeightAboveGroundMeters", 30.48},
        AcceptedCase{"default gain", coverage({}), "antennaGainDbi", 6.0},
        AcceptedCase{"default power", coverage({}), "transmitPowerWatts", 50.0},
        AcceptedCase{"default frequency", coverage({}), "frequencyMHz", 146.52},
        AcceptedCase{"default radius", coverage({}), "maxAnalysisRangeKm", 40.2336},
        AcceptedCase{"default receiver height", coverage({}), "receiverHeightAboveGroundMeters", 1.5},
        AcceptedCase{"default receiver gain", coverage({}), "receiverAntennaGainDbi", 0.0},
        AcceptedCase{"feet multiply by 0.3048", coverage({"--antenna-height-ft", "100"}),
                     "antennaHeightAboveGroundMeters", 30.48},
        AcceptedCase{"odd feet", coverage({"--antenna-height-ft", "33.3"}), "antennaHeightAboveGroundMeters",
                     33.3 * 0.3048},
        AcceptedCase{"miles multiply by 1.609344", coverage({"--radius-mi", "25"}), "maxAnalysisRangeKm", 40.2336},
        AcceptedCase{"odd miles", coverage({"--radius-mi", "0.7"}), "maxAnalysisRangeKm", 0.7 * 1.609344},
        AcceptedCase{"receiver feet", coverage({"--rx-height-ft", "10"}), "receiverHeightAboveGroundMeters",
                     10 * 0.3048},
        AcceptedCase{"negative value as next argument", {"coverage", "--lat", "34.5", "--lon", "-117.25"},
                     "longitude", -117.25},
        AcceptedCase{"value after equals", {"coverage", "--lat=-33.9", "--lon=151.2"}, "latitude", -33.9},
        AcceptedCase{"exponent", coverage({"--power-w", "1e2"}), "transmitPowerWatts", 100.0},
        AcceptedCase{"exponent with a plus sign", coverage({"--rx-gain-dbi", "25e+0"}), "receiverAntennaGainDbi",
                     25.0},
        AcceptedCase{"latitude bound", {"coverage", "--lat", "90", "--lon", "0"}, "latitude", 90.0},
        AcceptedCase{"longitude bound", {"coverage", "--lat", "0", "--lon", "-180"}, "longitude", -180.0},
        AcceptedCase{"antenna on the ground", coverage({"--antenna-height-m", "0"}), "antennaHeightAboveGroundMeters",
                     0.0},
        AcceptedCase{"receiver below ground", coverage({"--rx-height-m", "-5"}), "receiverHeightAboveGroundMeters",
                     -5.0},
        // The bounds themselves are in.
        AcceptedCase{"largest radius", coverage({"--radius-km", "1000"}), "maxAnalysisRangeKm", 1000.0},
        AcceptedCase{"largest power", coverage({"--power-w", "1e7"}), "transmitPowerWatts", 1e7},
        AcceptedCase{"lowest frequency", coverage({"--frequency-mhz", "1"}), "frequencyMHz", 1.0},
        AcceptedCase{"highest frequency", coverage({"--frequency-mhz", "100000"}), "frequencyMHz", 100000.0},
        AcceptedCase{"highest antenna", coverage({"--antenna-height-m", "10000"}), "antennaHeightAboveGroundMeters",
                     10000.0},
        AcceptedCase{"lowest receiver", coverage({"--rx-height-m", "-100"}), "receiverHeightAboveGroundMeters",
                     -100.0},
        AcceptedCase{"negative receiver gain", coverage({"--rx-gain-dbi", "-10"}), "receiverAntennaGainDbi", -10.0},
        AcceptedCase{"last of a repeated flag wins", coverage({"--power-w", "5", "--power-w", "25"}),
                     "transmitPowerWatts", 25.0}),
    caseName);

TEST(CoverageCommandLine, PictureSizesAtTheEndsOfTheRangeAreAccepted) {
  const std::vector<std::string> arguments = {"--lat", "1", "--lon", "2", "--format", "png", "--output", "m.png",
                                              "--width", "64", "--height", "8192", "--base-map-wait", "0"};
  const cli::CoverageOptions options = cli::parseCoverageArguments(arguments);
  EXPECT_EQ(options.format, vantorel::CoverageFormat::png);
  EXPECT_EQ(options.pictureWidth, 64);
  EXPECT_EQ(options.pictureHeight, 8192);
  EXPECT_EQ(options.baseMapWaitSeconds, 0.0);
}

// Binary data on a terminal is garbage: "-" pipes a picture on, but not to a terminal.
TEST(CoverageCommandLine, PictureIsNotWrittenToATerminal) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  cli::CommandEnvironment environment = factory.environment();
  environment.standardOutputIsTerminal = true;
  environment.paintPicture = [](const cli::PictureRequest&) -> std::string { return "picture"; };
  const CliRun toTerminal = runCli(coverage({"--format", "png", "--output", "-"}), environment);
  EXPECT_EQ(toTerminal.exitCode, 2);
  EXPECT_EQ(toTerminal.err, "vantorel-cli: a PNG picture is not written to a terminal; give --output FILE\n");
  EXPECT_EQ(toTerminal.out, "");
  EXPECT_TRUE(factory.requests.empty());

  environment.standardOutputIsTerminal = false;
  const CliRun piped = runCli(coverage({"--format", "png", "--output", "-"}), environment);
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, "picture");
}

// What the tool hands the painter: the result, the size and the wait as given, and
// the folder of height files the source kept.
TEST(CoverageCommandLine, PictureRequestCarriesTheRunAndTheFlags) {
  TemporaryFolder folder;
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  cli::CommandEnvironment environment = factory.environment();
  const cli::ElevationSourceFactory plain = environment.makeElevationSource;
  environment.makeElevationSource = [plain, &folder](const ElevationSourceOptions& options) {
    ElevationSource source = plain(options);
    source.heightFileDirectory = folder.path();
    return source;
  };
  std::vector<cli::PictureRequest> requests;
  std::size_t bearings = 0;
  environment.paintPicture = [&](const cli::PictureRequest& request) -> std::string {
    requests.push_back(request);
    bearings = request.result->bearingSamples.size();
    return "PNG bytes";
  };
  const std::filesystem::path output = folder.path() / "map.png";
  const CliRun run = runCli(
      coverage({"--format", "png", "--output", output.string(), "--width", "640", "--base-map-wait", "2.5"}),
      environment);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].widthPixels, 640);
  EXPECT_EQ(requests[0].heightPixels, cli::defaultPictureHeight);
  EXPECT_EQ(requests[0].baseMapWaitSeconds, 2.5);
  EXPECT_EQ(requests[0].heightFileDirectory, folder.path());
  EXPECT_EQ(bearings, 4u);
  std::ifstream written(output, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "PNG bytes");
}

// A build without a painter says so before any work is done.
TEST(CoverageCommandLine, PictureWithoutAPainterIsRefusedBeforeTheRun) {
  TemporaryFolder folder;
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  const CliRun run = runCli(coverage({"--format", "png", "--output", (folder.path() / "map.png").string()}),
                            factory.environment());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "vantorel-cli: Couldn't paint the picture: this build of the tool has no picture painter.\n");
  EXPECT_TRUE(factory.requests.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// A painter that fails leaves no file behind and says why.
TEST(CoverageCommandLine, PictureThatCannotBePaintedWritesNothing) {
  TemporaryFolder folder;
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  cli::CommandEnvironment environment = factory.environment();
  environment.paintPicture = [](const cli::PictureRequest&) -> std::string {
    throw std::runtime_error("out of memory");
  };
  const std::filesystem::path output = folder.path() / "map.png";
  const CliRun run = runCli(coverage({"--format", "png", "--output", output.string()}), environment);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "vantorel-cli: Couldn't paint the picture: out of memory\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(CoverageCommandLine, ModelChoosesTheBands) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  const CliRun run = runCli(coverage({"--model", "simpleLineOfSight"}), factory.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document.at("siteParameters").at("propagationModel"), "simpleLineOfSight");
  ASSERT_EQ(document.at("bands").size(), 2u);
  EXPECT_EQ(document.at("bands").at(0).at("id"), "los.marginal");
}

TEST(CoverageCommandLine, BearingAndSampleCountsReachTheCalculator) {
  auto terrain = std::make_shared<FlatTerrain>(100.0);
  RecordingSourceFactory factory(terrain);
  const CliRun run = runCli({"coverage", "--lat", "1", "--lon", "2", "--bearings", "5", "--samples", "7"},
                            factory.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json samples = nlohmann::json::parse(run.out).at("bearingSamples");
  ASSERT_EQ(samples.size(), 5u);
  EXPECT_EQ(samples.at(1).at("bearingDegrees"), 72.0);
  EXPECT_EQ(terrain->lookups, 5 * 7);
}

// --detail casts the window's fans; --bearings and --samples each override its part.
TEST(CoverageCommandLine, DetailSetsTheFanUnlessBearingsOrSamplesAreGiven) {
  const struct {
    std::vector<std::string> flags;
    std::size_t bearings;
    long samples;
  } cases[] = {
      {{"--detail", "fine", "--samples", "3"}, 360, 3},
      {{"--detail", "terrain", "--bearings", "4"}, 4, 450},
      {{"--detail", "standard", "--samples", "3"}, 72, 3},
  };
  for (const auto& c : cases) {
    auto terrain = std::make_shared<FlatTerrain>(100.0);
    RecordingSourceFactory factory(terrain);
    std::vector<std::string> arguments = {"coverage", "--lat", "1", "--lon", "2", "--radius-km", "5"};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    const CliRun run = runCli(arguments, factory.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).at("bearingSamples").size(), c.bearings);
    EXPECT_EQ(terrain->lookups, static_cast<long>(c.bearings) * c.samples);
  }
}

TEST(CoverageCommandLine, VersionPrintsTheToolAndItsVersion) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  const CliRun run = runCli({"--version"}, factory.environment());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.starts_with("vantorel-cli ")) << run.out;
  EXPECT_TRUE(run.out.ends_with("\n"));
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
  EXPECT_EQ(run.err, "");
}

TEST(CoverageCommandLine, HelpPrintsUsageAndSucceeds) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"coverage", "--help"}, {"coverage", "--lat", "1", "-h", "--bogus"}}) {
    const CliRun run = runCli(arguments, factory.environment());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Usage: vantorel-cli coverage --lat DEG --lon DEG [options]"), std::string::npos);
    EXPECT_NE(run.out.find("https://tiles.invalid/skadi/"), std::string::npos) << "names the default tile server";
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(factory.requests.empty());
}

TEST(CoverageCommandLine, NoCommandPrintsUsageAsAnError) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  const CliRun run = runCli({}, factory.environment());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Usage: vantorel-cli coverage"), std::string::npos);
}

TEST(CoverageCommandLine, TileServerCacheFolderAndDownloadTimeoutReachTheElevationSource) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  ASSERT_EQ(runCli(coverage({"--tile-server", "http://127.0.0.1:8000/skadi", "--cache-dir", "/data/hgt",
                             "--download-timeout", "45"}),
                   factory.environment())
                .exitCode,
            0);
  ASSERT_EQ(runCli(coverage({}), factory.environment()).exitCode, 0);
  ASSERT_EQ(factory.requests.size(), 2u);
  // A base URL typed without its final slash still yields ".../skadi/N34/...".
  EXPECT_EQ(factory.requests[0].tileServerURL, "http://127.0.0.1:8000/skadi/");
  EXPECT_EQ(factory.requests[0].cacheDirectory, std::filesystem::path("/data/hgt"));
  EXPECT_EQ(factory.requests[1].tileServerURL, "https://tiles.invalid/skadi/");
  EXPECT_FALSE(factory.requests[1].cacheDirectory.has_value());
  EXPECT_EQ(factory.requests[0].downloadTimeout, std::chrono::seconds(45));
  EXPECT_FALSE(factory.requests[1].downloadTimeout.has_value()) << "the provider's own default applies";
}

}  // namespace
}  // namespace vantorel::testing
