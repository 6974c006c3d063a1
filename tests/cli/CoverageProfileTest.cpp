// `vantorel-cli coverage --profile FILE`: inputs from a saved profile, flags beside
// it overriding single values, and the message for a profile that does not read.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/profile/RepeaterProfile.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

const SiteParameters savedParameters(GeoCoordinate(35.123456, -117.654321), 12.5, 3.0, 25.0, 446.0, 7.0,
                                     PropagationModelType::simpleLineOfSight, 2.0, 1.5);

class CoverageFromProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    RepeaterProfile profile;
    profile.name = "RepeaterProfile";
    profile.savedAt = std::chrono::sys_seconds(std::chrono::seconds(1748786587));
    profile.parameters = savedParameters;
    profile.unitSystemRawValue = "Metric (m, km)";
    writeWholeFile(profilePath(), profile.writeJSON());
  }

  std::string profilePath() const { return (folder / "site.json").string(); }
  std::vector<char> readWholeFileBytes() const {
    const std::string text = readWholeFile(profilePath());
    return std::vector<char>(text.begin(), text.end());
  }

  CliRun run(std::vector<std::string> tail) {
    std::vector<std::string> arguments = {"coverage", "--bearings", "4", "--samples", "3"};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return runCli(arguments, factory.environment());
  }

  TemporaryFolder folder;
  RecordingSourceFactory factory{std::make_shared<FlatTerrain>(100.0)};
};

TEST_F(CoverageFromProfile, TakesEveryInputFromTheProfile) {
  const CliRun result = run({"--profile", profilePath()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(nlohmann::json::parse(result.out).at("siteParameters").get<SiteParameters>(), savedParameters);
}

TEST_F(CoverageFromProfile, FlagsBesideItOverrideSingleValues) {
  const CliRun result =
      run({"--lat", "36.5", "--profile", profilePath(), "--power-w", "5", "--radius-mi", "2", "--model",
           "terrainDiffraction", "--rx-height-ft", "10"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  SiteParameters expected = savedParameters;
  expected.location.latitude = 36.5;
  expected.transmitPowerWatts = 5.0;
  expected.maxAnalysisRangeKm = 2 * 1.609344;
  expected.propagationModel = PropagationModelType::terrainDiffraction;
  expected.receiverHeightAboveGroundMeters = 10 * 0.3048;
  EXPECT_EQ(nlohmann::json::parse(result.out).at("siteParameters").get<SiteParameters>(), expected);
}

// The profile's detail sets the fan unless --bearings or --samples say otherwise.
TEST_F(CoverageFromProfile, TheSavedDetailSetsTheFanFlagsOverrideIt) {
  RepeaterProfile profile = RepeaterProfile::readJSON(readWholeFileBytes());
  profile.detail = AnalysisDetail::fine;
  profile.parameters.maxAnalysisRangeKm = 1.0;
  writeWholeFile(profilePath(), profile.writeJSON());
  const auto fan = [this](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "coverage");
    const CliRun result = runCli(arguments, factory.environment());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return nlohmann::json::parse(result.out).at("bearingSamples").size();
  };
  EXPECT_EQ(fan({"--profile", profilePath(), "--samples", "3"}), 360u);
  EXPECT_EQ(fan({"--profile", profilePath(), "--bearings", "8", "--samples", "3"}), 8u);
  const cli::RunInputs fine = cli::resolveRunInputs(cli::parseCoverageArguments(std::vector<std::string>{
      "--profile", profilePath()}));
  EXPECT_EQ(fine.bearingCount, 360);
  EXPECT_EQ(fine.samplesPerBearing, 600);
  const cli::RunInputs given = cli::resolveRunInputs(cli::parseCoverageArguments(std::vector<std::string>{
      "--profile", profilePath(), "--samples", "50"}));
  EXPECT_EQ(given.bearingCount, 360);
  EXPECT_EQ(given.samplesPerBearing, 50);
  // Without a profile, the defaults.
  const cli::RunInputs plain = cli::resolveRunInputs(
      cli::parseCoverageArguments(std::vector<std::string>{"--lat", "35", "--lon", "-117"}));
  EXPECT_EQ(plain.bearingCount, 72);
  EXPECT_EQ(plain.samplesPerBearing, 120);
}

TEST_F(CoverageFromProfile, SavedValuesTheDesktopWouldRefuseAreRefusedHereToo) {
  RepeaterProfile profile = RepeaterProfile::readJSON(readWholeFileBytes());
  profile.parameters.frequencyMHz = 0.0;
  writeWholeFile(profilePath(), profile.writeJSON());
  const CliRun result = run({"--profile", profilePath()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "vantorel-cli: profile " + profilePath() +
                            ": the frequency must be from 1 to 100000 MHz\n");
  // ... and a flag beside it can put the value right.
  EXPECT_EQ(run({"--profile", profilePath(), "--frequency-mhz", "446"}).exitCode, 0);
}

// A radius that overflows once turned into metres aborted the run on the provider's
// precondition; from a profile it is refused like a typed one, naming the profile.
TEST_F(CoverageFromProfile, AHugeSavedRadiusIsRefusedNamingTheProfile) {
  RepeaterProfile profile = RepeaterProfile::readJSON(readWholeFileBytes());
  profile.parameters.maxAnalysisRangeKm = 1e308;
  writeWholeFile(profilePath(), profile.writeJSON());
  const CliRun result = run({"--profile", profilePath()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "vantorel-cli: profile " + profilePath() +
                            ": the analysis range must be more than 0 and at most 1000 km\n");
  EXPECT_TRUE(factory.requests.empty());
}

// A saved gain is bounded as a typed one is, naming the profile.
TEST_F(CoverageFromProfile, AHugeSavedGainIsRefusedNamingTheProfile) {
  RepeaterProfile profile = RepeaterProfile::readJSON(readWholeFileBytes());
  profile.parameters.receiverAntennaGainDbi = 1e308;
  writeWholeFile(profilePath(), profile.writeJSON());
  const CliRun result = run({"--profile", profilePath()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "vantorel-cli: profile " + profilePath() +
                            ": the receiver antenna gain must be from -30 to 60 dBi\n");
  EXPECT_TRUE(factory.requests.empty());
}

TEST_F(CoverageFromProfile, AFileLargerThanAnyProfileIsRefusedUnparsed) {
  writeWholeFile(profilePath(), std::string(RepeaterProfile::maximumFileBytes + 1, ' '));
  const CliRun result = run({"--profile", profilePath()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "vantorel-cli: Couldn't load profile: the file is larger than 1 MiB; a profile is a few "
                        "kilobytes\n");
}

// Finiteness is checked on the merged inputs, and still names the flag that gave the
// value.
TEST_F(CoverageFromProfile, NonFiniteFlagBesideItIsRefusedByName) {
  const CliRun result = run({"--profile", profilePath(), "--antenna-gain-dbi", "1e999"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "vantorel-cli: option --antenna-gain-dbi: 1e999 is not a finite number\n");
  EXPECT_TRUE(factory.requests.empty());
}

struct UnreadableCase {
  const char* what;
  std::string contents;  // written to the profile file unless `missing`
  bool missing;
  // What follows "Couldn't load profile: ", the window's words; empty: not checked.
  std::string description;
};

// A profile as the program writes it, less "frequencyMHz".
const std::string profileWithoutFrequency = R"json({
  "name": "RepeaterProfile", "savedAt": "2025-06-01T14:03:07Z", "unitSystemRawValue": "Metric (m, km)",
  "parameters": {"location": {"latitude": 1, "longitude": 2}, "antennaHeightAboveGroundMeters": 10,
                 "antennaGainDbi": 0, "transmitPowerWatts": 5, "maxAnalysisRangeKm": 5,
                 "propagationModel": "terrainDiffraction", "receiverHeightAboveGroundMeters": 1.5,
                 "receiverAntennaGainDbi": 0}})json";

class UnreadableProfile : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableProfile, FailsWithOneLineAndRunsNothing) {
  TemporaryFolder folder;
  const std::string path = (folder / "site.json").string();
  if (!GetParam().missing) writeWholeFile(path, GetParam().contents);
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  const CliRun result = runCli({"coverage", "--profile", path}, factory.environment());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err.rfind("vantorel-cli: Couldn't load profile: ", 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  if (!GetParam().description.empty()) {
    EXPECT_EQ(result.err, "vantorel-cli: Couldn't load profile: " + GetParam().description + "\n");
  }
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(factory.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableProfile,
    ::testing::Values(UnreadableCase{"MissingFile", "", true, ""},
                      UnreadableCase{"NotJSON", "site: somewhere", false, "the file is not JSON (line 1, column 1)"},
                      UnreadableCase{"Empty", "", false, "the file is empty"},
                      UnreadableCase{"MissingKey", profileWithoutFrequency, false,
                                     "the field \"frequencyMHz\" is missing"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(UnreadableProfile, MissingFileNamesTheFileAndTheReason) {
  TemporaryFolder folder;
  const std::string path = (folder / "absent.json").string();
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  const CliRun result = runCli({"coverage", "--profile", path}, factory.environment());
  EXPECT_EQ(result.err, "vantorel-cli: Couldn't load profile: " + path + ": No such file or directory\n");
}

TEST(UnreadableProfile, FolderInsteadOfAFile) {
  TemporaryFolder folder;
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  const CliRun result = runCli({"coverage", "--profile", folder.path().string()}, factory.environment());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "vantorel-cli: Couldn't load profile: " + folder.path().string() + ": Is a directory\n");
}

}  // namespace
}  // namespace vantorel::testing
