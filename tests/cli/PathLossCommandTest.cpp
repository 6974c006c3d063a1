// `vantorel-cli path-loss`: NTIA's published point-to-point cases through the
// command, the terrain files it refuses and the inputs out of the model's range.

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/engine/itm/LongleyRice.h"
#include "core/engine/itm/TerrainProfileText.h"
#include "core/export/CoverageWriters.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

std::vector<std::string> lines(const std::string& fileName) {
  std::ifstream in(std::string(VANTOREL_ITM_TEST_DATA_DIR) + "/" + fileName);
  EXPECT_TRUE(in) << "cannot read " << fileName;
  std::vector<std::string> read;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) read.push_back(line);
  }
  return read;
}

std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> split;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) split.push_back(cell);
  return split;
}

// No elevation source is ever built: the command reads its own terrain.
cli::CommandEnvironment environment() {
  cli::CommandEnvironment environment;
  environment.makeElevationSource = [](const ElevationSourceOptions&) -> ElevationSource {
    ADD_FAILURE() << "path-loss asked for an elevation source";
    return {};
  };
  return environment;
}

std::vector<std::string> pathLoss(const std::filesystem::path& terrain, std::vector<std::string> tail) {
  std::vector<std::string> arguments = {"path-loss", "--terrain", terrain.string()};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return arguments;
}

const std::vector<std::string> radio = {"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146.52"};

// The published inputs (data/README.md) as the command's flags, each profile written
// to a file of its own as a user would hand it over.
TEST(PathLossCommand, PublishedCasesThroughTheCommand) {
  const std::vector<std::string> inputs = lines("p2p.csv");
  const std::vector<std::string> profiles = lines("pfls.csv");
  ASSERT_EQ(inputs.size(), 6u);  // the header and five cases
  ASSERT_EQ(profiles.size(), 5u);
  TemporaryFolder folder;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    SCOPED_TRACE("published case " + std::to_string(i + 1));
    const std::vector<std::string> in = cells(inputs[i + 1]);
    ASSERT_EQ(in.size(), 13u);
    const std::filesystem::path terrain = folder / ("case" + std::to_string(i + 1) + ".csv");
    writeWholeFile(terrain, profiles[i] + "\n");
    const int mdvar = std::stoi(in[11]);
    std::vector<std::string> arguments = pathLoss(terrain, {
        "--tx-height-m", in[0], "--rx-height-m", in[1], "--ground-permittivity", in[2],
        "--ground-conductivity", in[3], "--refractivity", in[4], "--frequency-mhz", in[5],
        "--polarization", in[6] == "0" ? "horizontal" : "vertical",
        "--climate", std::string(rawValue(allCases<RadioClimate>()[std::stoul(in[7]) - 1])),
        "--time-percent", in[8], "--location-percent", in[9], "--situation-percent", in[10],
        "--variability", std::string(rawValue(allCases<VariabilityMode>()[static_cast<std::size_t>(mdvar % 10)]))});
    if (mdvar % 20 >= 10) arguments.push_back("--no-location-variability");
    if (mdvar >= 20) arguments.push_back("--no-situation-variability");

    const CliRun run = runCli(arguments, environment());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const nlohmann::json result = nlohmann::json::parse(run.out);
    EXPECT_NEAR(result.at("basicTransmissionLossDb").get<double>(), std::stod(in[12]), 0.1);
    const std::vector<std::string> profile = cells(profiles[i]);
    EXPECT_NEAR(result.at("distanceKm").get<double>(), std::stod(profile[0]) * std::stod(profile[1]) / 1000.0, 1e-9);
    EXPECT_GT(result.at("freeSpaceLossDb").get<double>(), 0.0);
    EXPECT_TRUE(result.at("referenceAttenuationDb").is_number());
    EXPECT_TRUE(result.at("deltaHMeters").is_number());
    EXPECT_TRUE(result.at("warnings").is_array());
    for (const char* end : {"transmitter", "receiver"}) {
      EXPECT_GT(result.at("horizons").at(end).at("distanceKm").get<double>(), 0.0) << end;
      EXPECT_TRUE(result.at("horizons").at(end).at("elevationAngleDegrees").is_number()) << end;
    }
    EXPECT_TRUE(fromRawValue<PropagationMode>(result.at("propagationMode").get<std::string>()).has_value());
  }
}

// The JSON and the CSV say the same as the engine, to the last bit, warnings included.
TEST(PathLossCommand, WritesTheModelsPredictionAsJSONAndCSV) {
  TemporaryFolder folder;
  // 600 m over a low ridge, two points a line: short enough for a warning.
  const std::filesystem::path terrain = folder / "short.txt";
  writeWholeFile(terrain, "6 100\n120 125\n140 180\n150 130\n 125\n");
  const std::vector<double> heights = {120, 125, 140, 180, 150, 130, 125};
  LongleyRiceSettings settings;
  settings.ground = groundConstants(GroundPreset::good);
  const LongleyRiceResult expected = LongleyRice::pointToPoint(settings, 146.52, 30, 2, 100, heights);
  ASSERT_TRUE(expected.warnings.contains(LongleyRiceWarning::pathDistanceTooShort));

  std::vector<std::string> arguments = pathLoss(terrain, radio);
  arguments.insert(arguments.end(), {"--ground", "good"});
  const CliRun json = runCli(arguments, environment());
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json result = nlohmann::json::parse(json.out);
  EXPECT_EQ(result.at("basicTransmissionLossDb").get<double>(), expected.basicTransmissionLossDb);
  EXPECT_EQ(result.at("freeSpaceLossDb").get<double>(), expected.freeSpaceLossDb);
  EXPECT_EQ(result.at("referenceAttenuationDb").get<double>(), expected.referenceAttenuationDb);
  EXPECT_EQ(result.at("propagationMode"), rawValue(expected.propagationMode));
  EXPECT_EQ(result.at("distanceKm").get<double>(), 0.6);
  EXPECT_EQ(result.at("deltaHMeters").get<double>(), expected.deltaHMeters);
  EXPECT_EQ(result.at("horizons").at("receiver").at("distanceKm").get<double>(),
            expected.receiverHorizon.distanceMeters / 1000.0);
  EXPECT_NE(std::find(result.at("warnings").begin(), result.at("warnings").end(),
                      std::string(text(LongleyRiceWarning::pathDistanceTooShort))),
            result.at("warnings").end());

  arguments.insert(arguments.end(), {"--format", "csv", "--output", (folder / "loss.csv").string()});
  const CliRun csv = runCli(arguments, environment());
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out, "");
  std::istringstream written(readWholeFile(folder / "loss.csv"));
  std::string header, row, rest;
  std::getline(written, header);
  std::getline(written, row);
  EXPECT_FALSE(std::getline(written, rest));
  EXPECT_EQ(header.substr(0, header.find(',')), "basicTransmissionLossDb");
  const std::vector<std::string> fields = cells(row);
  EXPECT_EQ(fields.size(), cells(header).size());
  EXPECT_EQ(fields.front(), formatRoundTrip(expected.basicTransmissionLossDb));
  EXPECT_NE(row.find("pathDistanceTooShort"), std::string::npos) << row;
}

struct MalformedFile {
  const char* what;
  std::string contents;
  std::string reason;  // after "Couldn't read terrain profile FILE: "
};

class MalformedTerrainFile : public ::testing::TestWithParam<MalformedFile> {};

TEST_P(MalformedTerrainFile, IsRefusedNamingItsLine) {
  const MalformedFile& c = GetParam();
  TemporaryFolder folder;
  const std::filesystem::path terrain = folder / "terrain.csv";
  writeWholeFile(terrain, c.contents);
  const CliRun run = runCli(pathLoss(terrain, radio), environment());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "vantorel-cli: Couldn't read terrain profile " + terrain.string() + ": " + c.reason + "\n");
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedTerrainFile,
    ::testing::Values(
        MalformedFile{"empty", "", "line 1: no profile: expected the number of intervals, the spacing in metres and "
                                   "the heights in metres"},
        MalformedFile{"blank lines only", "\n \n,\n", "line 1: no profile: expected the number of intervals, the "
                                                       "spacing in metres and the heights in metres"},
        MalformedFile{"too few heights", "3, 100, 5, 6,\n7\n\n", "line 2: 3 intervals need 4 heights, the file has 3"},
        MalformedFile{"too many heights", "2,100,5,6,7\n8\n",
                      "line 2: 2 intervals need 3 heights; \"8\" is one too many"},
        MalformedFile{"a word among the heights", "2 100\n5 six 7\n", "line 2: the height \"six\" is not a number"},
        MalformedFile{"a decimal comma", "2;100;5;6;7", "line 1: the number of intervals \"2;100;5;6;7\" is not a "
                                                        "number"},
        MalformedFile{"a height that is not finite", "2 100 5 1e999 7", "line 1: the height \"1e999\" is not a finite "
                                                                       "number"},
        MalformedFile{"one point", "0, 100, 5", "line 1: the number of intervals \"0\" is not a whole number of at "
                                                "least 1 (a path needs 2 points)"},
        MalformedFile{"a fractional count", "2.5, 100, 5, 6, 7", "line 1: the number of intervals \"2.5\" is not a "
                                                                  "whole number of at least 1 (a path needs 2 points)"},
        MalformedFile{"no spacing", "\n\n4\n", "line 3: the spacing in metres is missing after the number of "
                                               "intervals"},
        MalformedFile{"zero spacing", "1\n0\n5 6", "line 2: the spacing \"0\" is not a positive number of metres"},
        MalformedFile{"spacing as a word", "1 far 5 6", "line 1: the spacing \"far\" is not a number"},
        // Profiles the model cannot take: an interval count times a spacing that
        // overflows crashed the model, the others gave NaN or nonsense.
        MalformedFile{"a path length that overflows", "2 1e308 1 2 3",
                      "line 1: 2 intervals of \"1e308\" m make a path longer than 2000 km, the longest the "
                      "Longley-Rice model takes"},
        MalformedFile{"a spacing of 1e100 m", "1\n1e100\n1 2",
                      "line 2: 1 interval of \"1e100\" m make a path longer than 2000 km, the longest the "
                      "Longley-Rice model takes"},
        MalformedFile{"a path just over 2000 km", "4 500000.0001 1 2 3 4 5",
                      "line 1: 4 intervals of \"500000.0001\" m make a path longer than 2000 km, the longest the "
                      "Longley-Rice model takes"},
        MalformedFile{"a spacing of a nanometre", "2 1e-9 1 2 3",
                      "line 1: the spacing \"1e-9\" is under 1 m, the closest points the Longley-Rice model takes"},
        MalformedFile{"a height of 1e308 m", "2 100\n5 1e308 7", "line 2: the height \"1e308\" is not from -500 to "
                                                                "9000 m"},
        MalformedFile{"a height far under the sea", "2 100\n5\n6\n-20000", "line 4: the height \"-20000\" is not "
                                                                          "from -500 to 9000 m"},
        MalformedFile{"a height just over the highest", "1 100 9000.001 0",
                      "line 1: the height \"9000.001\" is not from -500 to 9000 m"}),
    [](const auto& info) {
      std::string name;
      for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// What `profile --format csv` writes is a terrain file too: the loss of its path is
// the one the profile's own Longley-Rice prediction gives.
TEST(PathLossCommand, ReadsThePathProfilesCSV) {
  TemporaryFolder folder;
  RecordingSourceFactory factory(std::make_shared<HillTerrain>(GeoCoordinate(34.5, -117.45), 800.0, 300.0, 1500.0));
  const std::vector<std::string> site = {"--lat", "34.5", "--lon", "-117.5", "--to-lat", "34.5", "--to-lon", "-117.37",
                                         "--radius-km", "12", "--model", "longleyRice", "--antenna-height-m", "30",
                                         "--rx-height-m", "2", "--frequency-mhz", "146.52", "--climate", "desert"};
  std::vector<std::string> csv = {"profile", "--format", "csv"};
  csv.insert(csv.end(), site.begin(), site.end());
  const CliRun written = runCli(csv, factory.environment());
  ASSERT_EQ(written.exitCode, 0) << written.err;
  const std::filesystem::path terrain = folder / "profile.csv";
  writeWholeFile(terrain, written.out);
  std::vector<std::string> json = {"profile"};
  json.insert(json.end(), site.begin(), site.end());
  const nlohmann::json profile = nlohmann::json::parse(runCli(json, factory.environment()).out);

  std::vector<std::string> arguments = pathLoss(terrain, radio);
  arguments.insert(arguments.end(), {"--climate", "desert"});
  const CliRun run = runCli(arguments, environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "evenly spaced: read as it is";
  EXPECT_EQ(nlohmann::json::parse(run.out).at("basicTransmissionLossDb").get<double>(),
            profile.at("longleyRicePrediction").at("basicTransmissionLossDb").get<double>());
}

// distance,height pairs, with or without a header: kept when even, else the heights
// interpolated onto as many even intervals, which the tool says.
TEST(PathLossCommand, ReadsDistanceHeightPairsResamplingThemEvenly) {
  TemporaryFolder folder;
  const auto lossOf = [&](const std::string& name, const std::string& contents) {
    writeWholeFile(folder / name, contents);
    return runCli(pathLoss(folder / name, radio), environment());
  };
  const CliRun published = lossOf("published.txt", "4 1500 120 180 125 140 130\n");
  const CliRun even = lossOf("even.csv", "distance,height\n0,120\n1500,180\n3000,125\n4500,140\n6000,130\n");
  const CliRun evenBare = lossOf("even.txt", "0 120\n1500 180\n3000 125\n4500 140\n6000 130\n");
  ASSERT_EQ(published.exitCode, 0) << published.err;
  for (const CliRun* run : {&even, &evenBare}) {
    ASSERT_EQ(run->exitCode, 0) << run->err;
    EXPECT_EQ(run->out, published.out);
    EXPECT_EQ(run->err, "");
  }
  // 0, 1000, 3000, 4500, 6000 m: at 1500 m the height lies a quarter of the way from
  // 180 (1000 m) to 125 (3000 m).
  const CliRun resampled = lossOf("uneven.csv", "0,120\n1000,180\n3000,125\n4500,140\n6000,130\n");
  const CliRun expected = lossOf("interpolated.txt", "4 1500 120 166.25 125 140 130\n");
  ASSERT_EQ(resampled.exitCode, 0) << resampled.err;
  EXPECT_EQ(resampled.out, expected.out);
  EXPECT_EQ(resampled.err, "vantorel-cli: note: the 5 points of uneven.csv are not evenly spaced; their heights were "
                           "interpolated onto 4 even intervals of 1500 m.\n");
  // A table whose distances fall back is refused on its line.
  const CliRun falling = lossOf("falling.csv", "distance,height\n0,120\n1000,180\n900,125\n");
  EXPECT_EQ(falling.exitCode, 2);
  EXPECT_NE(falling.err.find("line 4: the distance \"900\" does not rise from the row before"), std::string::npos)
      << falling.err;
}

// The ends of the model's ranges of heights, spacing and length are taken.
TEST(PathLossCommand, ProfilesAtTheModelsBoundsArePredicted) {
  TemporaryFolder folder;
  const struct {
    const char* what;
    std::string contents;
  } cases[] = {
      {"2000 km", "4 500000 -500 9000 20 500 -500"},
      {"1 m apart", "3 1 100 100 101 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path terrain = folder / "terrain.txt";
    writeWholeFile(terrain, c.contents);
    const CliRun run = runCli(pathLoss(terrain, radio), environment());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::isfinite(nlohmann::json::parse(run.out).at("basicTransmissionLossDb").get<double>()));
  }
}

// Values the model cannot take: exit 2 with the range, before the file is read.
TEST(PathLossCommand, InputsOutOfTheModelsRangeAreRefusedWithTheRange) {
  TemporaryFolder folder;
  const std::filesystem::path missing = folder / "never-read.csv";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "19.9"},
       "Frequency must be from 20 to 20000 MHz for the Longley-Rice model."},
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "20001"},
       "Frequency must be from 20 to 20000 MHz for the Longley-Rice model."},
      {{"--tx-height-m", "0.4", "--rx-height-m", "2", "--frequency-mhz", "146"},
       "Antenna height must be from 0.5 to 3000 m above ground for the Longley-Rice model."},
      {{"--tx-height-m", "30", "--rx-height-m", "3000.5", "--frequency-mhz", "146"},
       "Receiver height must be from 0.5 to 3000 m above ground for the Longley-Rice model."},
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146", "--refractivity", "401"},
       "Surface refractivity N0 must be from 250 to 400 N-units."},
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146", "--ground-permittivity", "1"},
       "Ground relative permittivity must be greater than 1."},
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146", "--ground-conductivity", "0"},
       "Ground conductivity must be greater than 0 S/m."},
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146", "--situation-percent", "100"},
       "Situation percentage must be greater than 0 and less than 100."},
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146", "--reliability-percent", "90",
        "--variability", "mobile", "--confidence-percent", "0"},
       "Confidence percentage must be greater than 0 and less than 100."},
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146", "--reliability-percent", "90"},
       "Reliability and confidence cannot be used with the broadcast variability mode; choose the single, "
       "accidental or mobile mode, or give time, location and situation percentages."},
      {{"--rx-height-m", "2", "--frequency-mhz", "146"}, "option --tx-height-m is required"},
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146", "--ground", "poor",
        "--ground-conductivity", "0.01"},
       "options --ground and --ground-conductivity can't be used together"},
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146", "--confidence-percent", "90",
        "--time-percent", "10"},
       "options --time-percent and --confidence-percent can't be used together"},
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146", "--climate", "arctic"},
       "option --climate: \"arctic\" is not equatorial, continentalSubtropical, maritimeSubtropical, desert, "
       "continentalTemperate, maritimeTemperateOverLand or maritimeTemperateOverSea"},
      {{"--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146", "--format", "geojson"},
       "option --format: \"geojson\" is not json or csv"},
  };
  for (const auto& c : cases) {
    const CliRun run = runCli(pathLoss(missing, c.arguments), environment());
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_EQ(run.err, "vantorel-cli: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  const CliRun noTerrain = runCli({"path-loss", "--tx-height-m", "30", "--rx-height-m", "2", "--frequency-mhz", "146"},
                                  environment());
  EXPECT_EQ(noTerrain.exitCode, 2);
  EXPECT_EQ(noTerrain.err, "vantorel-cli: option --terrain is required\n");
}

// A file past the longest profile's text is refused unread: without the limit a
// named pipe that never ends was read until memory ran out.
TEST(PathLossCommand, AFileLargerThanTheLongestProfileIsRefused) {
  TemporaryFolder folder;
  const std::filesystem::path terrain = folder / "huge.txt";
  writeWholeFile(terrain, "2 100 5 6 7" + std::string(maximumTerrainProfileTextBytes, ' '));
  const CliRun run = runCli(pathLoss(terrain, radio), environment());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "vantorel-cli: Couldn't read terrain profile " + terrain.string() +
                         ": the file is larger than 64 MiB, more than the longest profile the Longley-Rice model "
                         "takes needs\n");
  EXPECT_EQ(run.out, "");
}

TEST(PathLossCommand, AFileThatCannotBeReadFailsTheRun) {
  TemporaryFolder folder;
  const std::filesystem::path missing = folder / "absent.csv";
  const CliRun run = runCli(pathLoss(missing, radio), environment());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("vantorel-cli: Couldn't read terrain profile " + missing.string() + ": ", 0), 0u)
      << run.err;
}

TEST(PathLossCommand, HelpPrintsTheUsage) {
  const CliRun run = runCli({"path-loss", "--help"}, environment());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("vantorel-cli path-loss --terrain FILE"), std::string::npos);
  EXPECT_NE(run.out.find("--ground-conductivity S"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::testing
