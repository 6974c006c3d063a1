// The command line of `vantorel-cli coverage`: what it accepts, what it refuses and
// with which exit code and message, and the values that reach the calculation.

#include <cctype>
#include <cmath>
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

const std::string invalidSite = "Enter a valid latitude (-90 to 90) and longitude (-180 to 180) first.";
const std::string notPositive = "Power, frequency, and analysis range must be positive numbers.";

INSTANTIATE_TEST_SUITE_P(
    Usage, RefusedCommandLine,
    ::testing::Values(
        RefusedCase{"unknown command", {"simulate"}, 2, "unknown command \"simulate\" (try vantorel-cli --help)"},
        RefusedCase{"unknown flag", coverage({"--power", "5"}), 2, "unknown option --power"},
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
                    "option --model: \"TerrainDiffraction\" is not simpleLineOfSight or terrainDiffraction"},
        RefusedCase{"bad format", coverage({"--format", "shp"}), 2,
                    "option --format: \"shp\" is not json, geojson, kml or csv"},
        RefusedCase{"negative bearings", coverage({"--bearings", "-1"}), 2, "option --bearings must not be negative"},
        RefusedCase{"fractional bearings", coverage({"--bearings", "7.5"}), 2,
                    "option --bearings: \"7.5\" is not a whole number"},
        RefusedCase{"one sample", coverage({"--samples", "1"}), 2, "option --samples must be at least 2"},
        RefusedCase{"switch with a value", coverage({"--quiet=yes"}), 2, "option --quiet takes no value"},
        RefusedCase{"infinite gain", coverage({"--rx-gain-dbi", "inf"}), 2, "option --rx-gain-dbi must be a finite number"},
        RefusedCase{"empty tile server", coverage({"--tile-server", ""}), 2, "option --tile-server needs a URL"}),
    caseName);

// The checks of the desktop program's run, with its two messages.
INSTANTIATE_TEST_SUITE_P(
    DesktopRefusals, RefusedCommandLine,
    ::testing::Values(RefusedCase{"latitude above 90", {"coverage", "--lat", "91", "--lon", "0"}, 2, invalidSite},
                      RefusedCase{"longitude below -180", {"coverage", "--lat", "0", "--lon", "-180.5"}, 2, invalidSite},
                      RefusedCase{"latitude nan", {"coverage", "--lat", "nan", "--lon", "0"}, 2, invalidSite},
                      RefusedCase{"longitude inf", {"coverage", "--lat", "0", "--lon", "inf"}, 2, invalidSite},
                      RefusedCase{"zero power", coverage({"--power-w", "0"}), 2, notPositive},
                      RefusedCase{"infinite power", coverage({"--power-w", "INF"}), 2, notPositive},
                      RefusedCase{"negative frequency", coverage({"--frequency-mhz", "-146.52"}), 2, notPositive},
                      RefusedCase{"zero radius", coverage({"--radius-mi", "0"}), 2, notPositive},
                      RefusedCase{"nan radius", coverage({"--radius-km", "nan"}), 2, notPositive},
                      RefusedCase{"negative antenna height", coverage({"--antenna-height-m", "-1"}), 2, notPositive}),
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
        AcceptedCase{"explicit plus sign", coverage({"--antenna-gain-dbi", "+3"}), "antennaGainDbi", 3.0},
        AcceptedCase{"exponent", coverage({"--power-w", "1e2"}), "transmitPowerWatts", 100.0},
        AcceptedCase{"hexadecimal literal", coverage({"--rx-gain-dbi", "0x1p-2"}), "receiverAntennaGainDbi", 0.25},
        AcceptedCase{"latitude bound", {"coverage", "--lat", "90", "--lon", "0"}, "latitude", 90.0},
        AcceptedCase{"longitude bound", {"coverage", "--lat", "0", "--lon", "-180"}, "longitude", -180.0},
        AcceptedCase{"antenna on the ground", coverage({"--antenna-height-m", "0"}), "antennaHeightAboveGroundMeters",
                     0.0},
        AcceptedCase{"receiver below ground is not checked", coverage({"--rx-height-m", "-5"}),
                     "receiverHeightAboveGroundMeters", -5.0},
        AcceptedCase{"negative receiver gain", coverage({"--rx-gain-dbi", "-10"}), "receiverAntennaGainDbi", -10.0},
        AcceptedCase{"last of a repeated flag wins", coverage({"--power-w", "5", "--power-w", "25"}),
                     "transmitPowerWatts", 25.0}),
    caseName);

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

TEST(CoverageCommandLine, ZeroBearingsIsAnEmptyFanNotAnError) {
  auto terrain = std::make_shared<FlatTerrain>(100.0);
  RecordingSourceFactory factory(terrain);
  const CliRun run = runCli({"coverage", "--lat", "1", "--lon", "2", "--bearings", "0"}, factory.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(nlohmann::json::parse(run.out).at("bearingSamples").empty());
  EXPECT_EQ(terrain->lookups, 0);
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

TEST(CoverageCommandLine, TileServerAndCacheFolderReachTheElevationSource) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  ASSERT_EQ(runCli(coverage({"--tile-server", "http://127.0.0.1:8000/skadi", "--cache-dir", "/data/hgt"}),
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
}

}  // namespace
}  // namespace vantorel::testing
