// `vantorel-cli profile` over an in-memory hill: the JSON and CSV read back to the
// numbers the engine computes, the options shared with `coverage`, and the refusals.

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/engine/PathProfileCalculator.h"
#include "core/geodesy/GeoMath.h"
#include "core/units/NumberText.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

const GeoCoordinate site{34.5, -117.5};
// A point 9 km east, behind a hill 5 km out.
const GeoCoordinate destination = GeoMath::destination(site, 90.0, 9000.0);

std::shared_ptr<ElevationProviding> hill() {
  return std::make_shared<HillTerrain>(GeoMath::destination(site, 90.0, 5000.0), 800.0, 300.0, 1500.0);
}

std::string number(double value) { return vantorel::formatRoundTrip(value); }

std::vector<std::string> profileRun(std::vector<std::string> tail = {}) {
  std::vector<std::string> arguments = {"profile",  "--lat",    "34.5",  "--lon",     "-117.5", "--to-lat",
                                        number(destination.latitude), "--to-lon", number(destination.longitude),
                                        "--radius-km", "12"};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return arguments;
}

// What the engine gives for the same inputs (the desktop program's starting values
// besides the site and the radius).
PathProfile expectedProfile(PropagationModelType model, std::int64_t samples = 120) {
  const SiteParameters parameters(site, 30.48, 6.0, 50.0, 146.52, 12.0, model, 1.5, 0.0);
  PathProfileCalculator calculator(hill());
  calculator.samplesPerBearing = samples;
  return calculator.computeProfile(parameters, destination);
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
      fields.push_back(line.substr(start, comma - start));
    }
    fields.push_back(line.substr(start));
    rows.push_back(std::move(fields));
  }
  return rows;
}

TEST(PathProfileCommand, JSONReadsBackToTheEnginesProfile) {
  RecordingSourceFactory factory(hill());
  const CliRun run = runCli(profileRun({"--samples", "60"}), factory.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const PathProfile expected = expectedProfile(PropagationModelType::terrainDiffraction, 60);

  const nlohmann::json json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json.at("score").get<double>(), expected.score);
  EXPECT_EQ(json.at("scoreUnit"), "dBm");
  EXPECT_EQ(json.at("bearingDegrees").get<double>(), expected.bearingDegrees);
  EXPECT_EQ(json.at("distanceMeters").get<double>(), expected.distanceMeters);
  EXPECT_EQ(json.at("sampleSpacingMeters").get<double>(), expected.sampleSpacingMeters);
  EXPECT_EQ(expected.sampleSpacingMeters, expected.distanceMeters / std::ceil(expected.distanceMeters / (12000.0 / 59.0)));
  EXPECT_EQ(json.at("beyondAnalysisRange"), false);
  EXPECT_EQ(json.at("siteParameters").at("propagationModel"), "terrainDiffraction");
  EXPECT_EQ(json.at("destination").at("latitude").get<double>(), destination.latitude);
  ASSERT_EQ(json.at("points").size(), expected.points.size());
  for (std::size_t i = 0; i < expected.points.size(); ++i) {
    const nlohmann::json& point = json.at("points").at(i);
    EXPECT_EQ(point.at("groundElevationMeters").get<double>(), expected.points[i].groundElevationMeters);
    EXPECT_EQ(point.at("earthBulgeMeters").get<double>(), expected.points[i].earthBulgeMeters);
    EXPECT_EQ(point.at("lineHeightMeters").get<double>(), expected.points[i].lineHeightMeters);
    EXPECT_EQ(point.at("firstFresnelRadiusMeters").get<double>(), expected.points[i].firstFresnelRadiusMeters);
  }
  ASSERT_FALSE(expected.diffractionEdges.empty());
  ASSERT_EQ(json.at("diffractionEdges").size(), expected.diffractionEdges.size());
  const nlohmann::json& main = json.at("diffractionEdges").at(0);
  EXPECT_EQ(main.at("pointIndex"), expected.diffractionEdges[0].pointIndex);
  EXPECT_EQ(main.at("lossDb").get<double>(), expected.diffractionEdges[0].lossDb);
  EXPECT_EQ(main.at("level"), 0);
  EXPECT_TRUE(json.at("limitingPointIndex").is_null());
  EXPECT_EQ(json.at("bands").size(), 3u);
  if (expected.band) {
    EXPECT_EQ(json.at("band").at("id"), expected.band->id);
  } else {
    EXPECT_TRUE(json.at("band").is_null());
  }
}

TEST(PathProfileCommand, CSVHasOneRowPerPointAndTheScoreOnTheDestinationsRow) {
  RecordingSourceFactory factory(hill());
  TemporaryFolder folder;
  const CliRun run = runCli(
      profileRun({"--model", "simpleLineOfSight", "--format", "csv", "--output", (folder / "path.csv").string()}),
      factory.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "") << "written to the file";
  const PathProfile expected = expectedProfile(PropagationModelType::simpleLineOfSight);

  const auto rows = csvRows(readWholeFile(folder / "path.csv"));
  ASSERT_EQ(rows.size(), expected.points.size() + 1);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"distanceMeters", "latitude", "longitude", "groundElevationMeters",
                                               "earthBulgeMeters", "lineHeightMeters", "firstFresnelRadiusMeters",
                                               "edgeLevel", "edgeLossDb", "limitingPoint", "score", "bandId",
                                               "talkOutLevelDbm", "talkInLevelDbm"}));
  std::size_t limitingRows = 0;
  for (std::size_t i = 0; i < expected.points.size(); ++i) {
    const auto& row = rows[i + 1];
    ASSERT_EQ(row.size(), 14u) << i;
    EXPECT_EQ(row[12] + row[13], "") << "line of sight scores clearance, no level";
    EXPECT_EQ(NumberText::read(row[0]), expected.points[i].distanceMeters);
    EXPECT_EQ(NumberText::read(row[3]), expected.points[i].groundElevationMeters);
    EXPECT_EQ(row[7], "") << "no diffraction edges under line of sight";
    if (row[9] == "1") {
      ++limitingRows;
      EXPECT_EQ(expected.limitingPointIndex, std::optional(static_cast<std::int64_t>(i)));
    }
    if (i + 1 < expected.points.size()) {
      EXPECT_EQ(row[10], "");
    }
  }
  EXPECT_EQ(limitingRows, 1u);
  EXPECT_EQ(NumberText::read(rows.back()[10]), expected.score);
  EXPECT_LT(expected.score, 0.0) << "the hill cuts the line";
  EXPECT_EQ(rows.back()[11], "") << "no line-of-sight band below 0 %";
}

// The coverage flags pass through with their values; a switch takes none, so the
// flag after it is still read.
TEST(PathProfileCommand, CoverageSwitchesAndValuesPassThrough) {
  const struct {
    std::vector<std::string> tail;
  } cases[] = {
      {{"-q", "--format", "csv"}},
      {{"--quiet", "--format=csv"}},
      {{"--model", "terrainDiffraction", "--format", "csv", "-q"}},
  };
  for (const auto& c : cases) {
    RecordingSourceFactory factory(hill());
    const CliRun run = runCli(profileRun(c.tail), factory.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("distanceMeters,", 0), 0u) << run.out.substr(0, 40);
  }
}

TEST(PathProfileCommand, RefusesBadUsageWithExitStatus2) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"profile", "--lat", "34.5", "--lon", "-117.5", "--to-lon", "-117.4"}, "option --to-lat is required"},
      {{"profile", "--lat", "34.5", "--lon", "-117.5", "--to-lat", "34.6"}, "option --to-lon is required"},
      {profileRun({"--to-lat", "north"}), "option --to-lat: \"north\" is not a number"},
      {profileRun({"--to-lat", "91"}), "option --to-lat: 91 is not from -90 to 90"},
      {profileRun({"--to-lon=-180.5"}), "option --to-lon: -180.5 is not from -180 to 180"},
      {profileRun({"--format", "kml"}), "option --format: \"kml\" is not json or csv"},
      {profileRun({"--format"}), "option --format needs a value"},
      {profileRun({"--samples", "1"}), "option --samples: 1 is not from 2 to 20000"},
      {profileRun({"--colour", "red"}), "unknown option --colour"},
      {profileRun({"--power-w", "0"}), "option --power-w: 0 is not more than 0 and at most 10000000 W"},
      {profileRun({"--rx-gain-dbi", "-1e999"}), "option --rx-gain-dbi: -1e999 is not a finite number"},
      {profileRun({"--to-lat", "1e999"}), "option --to-lat: 1e999 is not from -90 to 90"},
      {profileRun({"--width", "800"}), "option --width needs --format png"},
      {profileRun({"--format", "png"}), "option --format: \"png\" is not json or csv"},
      {profileRun({"--to-lon"}), "option --to-lon needs a value"},
      {profileRun({"--to-lat", "34.5", "--to-lon", "-117.5"}), "The destination is the site itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RecordingSourceFactory factory(hill());
    const CliRun run = runCli(c.arguments, factory.environment());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("vantorel-cli: " + c.message, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(PathProfileCommand, TerrainFailureExitsWith1AndHelpNamesTheCommand) {
  RecordingSourceFactory failing(std::make_shared<ScriptedTerrain>([](const GeoCoordinate&) -> double {
    throw std::runtime_error("Elevation server returned HTTP 503");
  }));
  const CliRun failed = runCli(profileRun(), failing.environment());
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "vantorel-cli: Path profile failed: Elevation server returned HTTP 503\n");
  EXPECT_EQ(failed.out, "");

  // The terrain options reach the elevation source as they do for `coverage`.
  RecordingSourceFactory factory(hill());
  ASSERT_EQ(runCli(profileRun({"--tile-server", "http://127.0.0.1:1/t", "--cache-dir", "/tmp/x"}),
                   factory.environment())
                .exitCode,
            0);
  ASSERT_EQ(factory.requests.size(), 1u);
  EXPECT_EQ(factory.requests[0].tileServerURL, "http://127.0.0.1:1/t/");
  EXPECT_EQ(factory.requests[0].cacheDirectory, std::filesystem::path("/tmp/x"));
  // A value that looks like a flag of `profile` is still the value of the flag before it.
  ASSERT_EQ(runCli(profileRun({"--cache-dir", "--to-lat"}), factory.environment()).exitCode, 0);
  EXPECT_EQ(factory.requests.back().cacheDirectory, std::filesystem::path("--to-lat"));

  const CliRun help = runCli({"profile", "--help"}, factory.environment());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("vantorel-cli profile --lat DEG --lon DEG --to-lat DEG --to-lon DEG"), std::string::npos);
  EXPECT_NE(help.out.find("--to-lat DEG"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::testing
