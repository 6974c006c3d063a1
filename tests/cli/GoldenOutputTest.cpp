// The tool's text outputs for one small fixed run, compared byte for byte with the
// files under tests/cli/golden/. Reading an output back (as the other tests do)
// cannot see a change of number formatting, key order or white space; another
// program reading our files can. A deliberate change of format rewrites the files:
// run this test with VANTOREL_UPDATE_GOLDEN=1 and review the diff.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/geodesy/GeoMath.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

const std::filesystem::path goldenFolder = VANTOREL_CLI_GOLDEN_DIR;

const GeoCoordinate site{34.5, -117.5};

// A hill 3 km north-east of the site: the bearings behind it reach less far than
// the others, so every band has its own wedges.
std::shared_ptr<ElevationProviding> hill() {
  return std::make_shared<HillTerrain>(GeoMath::destination(site, 45.0, 3000.0), 400.0, 300.0, 1500.0);
}

// A weak transmitter, so the bands end at distances of their own.
const std::vector<std::string> fixedRun = {"--lat",     "34.5", "--lon",     "-117.5", "--radius-km", "30", "--power-w",
                                           "0.5",       "--bearings", "8", "--samples", "12"};

// The first line where the two texts part, for a readable failure.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  std::size_t line = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    if (expected[i] != actual[i]) {
      const auto lineOf = [start](const std::string& text) {
        return text.substr(start, text.find('\n', start) - start);
      };
      return "line " + std::to_string(line) + ":\n  expected: " + lineOf(expected) + "\n  actual:   " + lineOf(actual);
    }
    if (expected[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
  return "one is a prefix of the other (" + std::to_string(expected.size()) + " against " +
         std::to_string(actual.size()) + " bytes)";
}

void expectMatchesGolden(const std::string& actual, const std::string& fileName) {
  const std::filesystem::path golden = goldenFolder / fileName;
  if (std::getenv("VANTOREL_UPDATE_GOLDEN") != nullptr) {
    writeWholeFile(golden, actual);
    GTEST_SKIP() << "rewrote " << golden;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing; VANTOREL_UPDATE_GOLDEN=1 writes it";
  const std::string expected = readWholeFile(golden);
  EXPECT_TRUE(actual == expected) << fileName << " differs from the checked-in file at "
                                  << firstDifference(expected, actual);
}

struct GoldenCase {
  const char* fileName;
  std::vector<std::string> arguments;
};

class GoldenOutput : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenOutput, MatchesTheCheckedInFileByteForByte) {
  const GoldenCase& c = GetParam();
  RecordingSourceFactory factory(hill());
  const CliRun run = runCli(c.arguments, factory.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  expectMatchesGolden(run.out, c.fileName);
}

// Reports around the hill, in and beyond the 30 km radius, one with a height of its
// own, one in S units and one left out.
constexpr std::string_view compareReports =
    "lat,lon,rssi,s_meter,height_m\n"
    "34.52,-117.48,-62,,\n"
    "34.53,-117.46,,S7,\n"
    "34.55,-117.42,-96.5,,4\n"
    "34.40,-117.55,-101,,\n"
    "95,-117.5,-80,,\n"
    "34.80,-117.10,-118,,\n";

class GoldenCompare : public ::testing::TestWithParam<GoldenCase> {};

// The rows left out and the figures on standard error, the comparison itself to the
// output as the checked-in file has it.
TEST_P(GoldenCompare, MatchesTheCheckedInFileByteForByte) {
  const GoldenCase& c = GetParam();
  TemporaryFolder folder;
  const std::string reports = (folder / "reports.csv").string();
  writeWholeFile(reports, std::string(compareReports));
  std::vector<std::string> arguments = {"compare", "--reports", reports};
  arguments.insert(arguments.end(), fixedRun.begin(), fixedRun.end());
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  RecordingSourceFactory factory(hill());
  const CliRun run = runCli(arguments, factory.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find(reports + " line 6 left out: latitude 95 is not from -90 to 90"), std::string::npos)
      << run.err;
  expectMatchesGolden(run.out, c.fileName);
}

INSTANTIATE_TEST_SUITE_P(Formats, GoldenCompare,
                         ::testing::Values(GoldenCase{"compare.json", {}},
                                           GoldenCase{"compare.csv", {"--format", "csv"}},
                                           GoldenCase{"compare.geojson", {"--format", "geojson"}},
                                           GoldenCase{"compare.kml", {"--format", "kml"}}),
                         [](const auto& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.fileName)) name += ch == '.' ? '_' : ch;
                           return name;
                         });

std::vector<std::string> command(std::string name, std::vector<std::string> tail) {
  std::vector<std::string> arguments = {std::move(name)};
  arguments.insert(arguments.end(), fixedRun.begin(), fixedRun.end());
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return arguments;
}

// A point 6 km out on the bearing of the hill, so the path crosses it, sampled
// finer than the fan (the last --samples wins).
std::vector<std::string> towardsTheHill(std::vector<std::string> tail) {
  const GeoCoordinate to = GeoMath::destination(site, 45.0, 6000.0);
  tail.insert(tail.begin(), {"--to-lat", formatRoundTrip(to.latitude), "--to-lon", formatRoundTrip(to.longitude),
                             "--samples", "40"});
  return command("profile", tail);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, GoldenOutput,
    ::testing::Values(GoldenCase{"coverage.json", command("coverage", {})},
                      GoldenCase{"coverage.geojson", command("coverage", {"--format", "geojson"})},
                      GoldenCase{"coverage.kml", command("coverage", {"--format", "kml"})},
                      GoldenCase{"coverage.csv", command("coverage", {"--format", "csv"})},
                      GoldenCase{"profile.json", towardsTheHill({})},
                      GoldenCase{"profile.csv", towardsTheHill({"--format", "csv"})}),
    [](const auto& info) {
      std::string name;
      for (const char ch : std::string(info.param.fileName)) name += ch == '.' ? '_' : ch;
      return name;
    });

// The help, with the defaults an environment names fixed, so a change of wording,
// order or layout shows in review as a change of this file.
TEST(GoldenUsage, MatchesTheCheckedInText) {
  cli::CommandEnvironment environment;
  environment.defaultTileServerURL = "https://tiles.invalid/skadi/";
  expectMatchesGolden(cli::usageText(environment), "usage.txt");
}

}  // namespace
}  // namespace vantorel::testing
