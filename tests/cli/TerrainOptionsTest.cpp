// --dem in the commands that run the engine: the files' heights in front of the
// tiles, in the order given, and the files that cannot serve refused before any work.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/profile/RepeaterProfile.h"
#include "core/run/RunDefaults.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/RasterFixtures.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

// A square of 0.2° around (34.5 N, 117.5 W), 0.001° cells, every cell `height`.
std::filesystem::path flatFile(const std::filesystem::path& folder, const std::string& name, double height,
                               double halfSideDegrees = 0.1) {
  // Half the side decides how many cells there are: 0.1 gives 200 a side and 0.02 gives 40. The
  // 0.5 added before the cast rounds to nearest, since 0.2 / 0.001 in floating point may fall just
  // under 200 and the cast alone would then drop a row and a column.
  RasterFixture fixture;
  const int cells = static_cast<int>(2 * halfSideDegrees / 0.001 + 0.5);
  fixture.columns = cells;
  fixture.rows = cells;
  // GDAL's order: west edge, cell width, 0, north edge, 0, cell height. The height is negative
  // because rows run southwards, so with a half side of 0.1 the square starts at 117.6 W, 34.6 N
  // and has the site at its centre.
  fixture.geoTransform = {-117.5 - halfSideDegrees, 0.001, 0.0, 34.5 + halfSideDegrees, 0.0, -0.001};
  fixture.value = [height](int, int) { return height; };
  const auto path = folder / name;
  writeRaster(path, fixture);
  return path;
}

// A run 0.05° due east, about 4.6 km at this latitude, with `tail` added at the end. The tests
// rely on the fixed order at the front: one of them replaces the command at index 0 and erases the
// destination by position.
std::vector<std::string> profileTo(std::vector<std::string> tail) {
  std::vector<std::string> arguments = {"profile", "--lat", "34.5", "--lon", "-117.5", "--to-lat", "34.5",
                                        "--to-lon", "-117.45", "--radius-km", "10", "--samples", "21"};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return arguments;
}

// Heights in the order of the output's points, the site first. Output that is no JSON, or that
// lacks a key, throws here, so callers assert the exit code first and get the command's own
// message instead.
std::vector<double> groundOf(const CliRun& run) {
  std::vector<double> ground;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  for (const auto& point : document.at("points")) {
    ground.push_back(point.at("groundElevationMeters").get<double>());
  }
  return ground;
}

TEST(TerrainOptionsTest, TheFilesAnswerInTheOrderGivenAndTheTilesAfterThem) {
  TemporaryFolder folder;
  // The tiles say 3 m, the wide file 80 and the near one 120, so a height alone tells which source
  // answered.
  RecordingSourceFactory tiles(std::make_shared<FlatTerrain>(3.0));
  const auto near = flatFile(folder.path(), "near.tif", 120.0, 0.02);
  const auto wide = flatFile(folder.path(), "wide.tif", 80.0);

  const CliRun both = runCli(profileTo({"--dem", near.string(), "--dem", wide.string()}), tiles.environment());
  ASSERT_EQ(both.exitCode, 0) << both.err;
  const std::vector<double> ground = groundOf(both);
  // 10 km over 20 intervals, 500 m apart; the near file reaches about 1.8 km east.
  ASSERT_EQ(ground.size(), 11u);
  // Samples 0 to 3 lie 0 to 1500 m out, within the near file's 1.8 km. Sample 4, at 2000 m, is the
  // first beyond it and falls to the wide file, which reaches about 9 km and so covers the rest.
  EXPECT_EQ(ground[0], 120.0);
  EXPECT_EQ(ground[3], 120.0);
  EXPECT_EQ(ground[4], 80.0);
  EXPECT_EQ(ground[10], 80.0);

  // With the wide file first, the near one is never needed: the whole path lies in the wide file,
  // so even the samples at the site read 80 and not 120.
  const CliRun reversed = runCli(profileTo({"--dem", wide.string(), "--dem", near.string()}), tiles.environment());
  ASSERT_EQ(reversed.exitCode, 0) << reversed.err;
  EXPECT_EQ(groundOf(reversed), std::vector<double>(11, 80.0));

  // Without files the same path reads the tiles, which shows that the heights above came from the
  // options.
  const CliRun none = runCli(profileTo({}), tiles.environment());
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(groundOf(none), std::vector<double>(11, 3.0));
}

TEST(TerrainOptionsTest, ACoverageRunReadsTheFilesToo) {
  TemporaryFolder folder;
  RecordingSourceFactory tiles(std::make_shared<FlatTerrain>(0.0));
  // A wall 2 km tall around the site, inside the file only.
  RasterFixture wall;
  wall.columns = 200;
  wall.rows = 200;
  // 200 cells of 0.001° from this corner put the site at the corner shared by cells 99 and 100,
  // both ways, which is why the ring below is measured from 100.
  wall.geoTransform = {-117.6, 0.001, 0.0, 34.6, 0.0, -0.001};
  wall.value = [](int column, int row) {
    const int dc = column - 100;
    const int dr = row - 100;
    // A ring between 20 and 30 cells from the site (400 and 900 are the squares). A cell is about
    // 111 m north to south but 92 m east to west, so the ring spans some 2.2 to 3.3 km to the
    // north and 1.8 to 2.8 km to the east.
    return dc * dc + dr * dr > 400 && dc * dc + dr * dr < 900 ? 2000.0 : 0.0;
  };
  writeRaster(folder.path() / "wall.tif", wall);
  const std::vector<std::string> run = {"coverage", "--lat", "34.5", "--lon", "-117.5", "--radius-km", "20",
                                        "--bearings", "8"};
  // The same run twice, differing only in --dem, so a shorter reach can come from the wall alone.
  const CliRun open = runCli(run, tiles.environment());
  std::vector<std::string> walled = run;
  walled.insert(walled.end(), {"--dem", (folder.path() / "wall.tif").string()});
  const CliRun closed = runCli(walled, tiles.environment());
  ASSERT_EQ(open.exitCode, 0) << open.err;
  ASSERT_EQ(closed.exitCode, 0) << closed.err;
  // How far the "diff.good" band goes on the first bearing. The name is a single key with a dot in
  // it, not a path. The value is returned as a copy because the parsed document is gone when the
  // lambda ends.
  const auto reach = [](const CliRun& result) {
    return nlohmann::json::parse(result.out).at("bearingSamples").at(0).at("bandBoundaries").at("diff.good");
  };
  EXPECT_GT(reach(open).get<double>(), 5000.0);
  // 3500 m lies just past the ring's outer edge, at most about 3.3 km out, while the open run has
  // to pass 5000 m.
  EXPECT_LT(reach(closed).get<double>(), 3500.0);
}

TEST(TerrainOptionsTest, AFileThatCannotServeIsRefusedNamingItAndWhy) {
  TemporaryFolder folder;
  RecordingSourceFactory tiles(std::make_shared<FlatTerrain>(3.0));
  RasterFixture noCrs;
  // Writes the raster without a coordinate reference system, as the refusal expected below says.
  noCrs.epsg = 0;
  writeRaster(folder.path() / "nocrs.tif", noCrs);
  RasterFixture bands;
  bands.bands = 2;
  writeRaster(folder.path() / "two.tif", bands);
  const auto good = flatFile(folder.path(), "good.tif", 10.0);
  // `says` is only the beginning of the reason, the part after the file's path; what follows it is
  // not compared.
  struct Case {
    std::filesystem::path file;
    std::string says;
  };
  for (const Case& refused : {Case{folder.path() / "missing.tif", "cannot be opened: there is no such file"},
                              Case{folder.path() / "nocrs.tif", "it has no coordinate reference system"},
                              Case{folder.path() / "two.tif", "it has 2 bands"}}) {
    for (const std::string command : {"coverage", "profile"}) {
      // The good file stands first, so the refusal has to name the second --dem, not merely the
      // first one given.
      std::vector<std::string> arguments = profileTo({"--dem", good.string(), "--dem", refused.file.string()});
      arguments[0] = command;
      if (command == "coverage") {
        // Indices 5 to 8 are --to-lat, --to-lon and their values, as profileTo lays them out. An
        // option put in front of them there would shift this range.
        arguments.erase(arguments.begin() + 5, arguments.begin() + 9);  // no destination
      }
      const CliRun run = runCli(arguments, tiles.environment());
      EXPECT_EQ(run.exitCode, 2) << command << " " << run.err;
      // rfind with position 0 can match only at the start, so this tests a prefix without
      // searching the whole message.
      EXPECT_EQ(run.err.rfind("vantorel-cli: option --dem: " + refused.file.string() + ": " + refused.says, 0), 0u)
          << command << " " << run.err;
      EXPECT_TRUE(run.out.empty());
    }
  }
  // Checked once after the loops, so it covers both commands with each of the three files.
  EXPECT_TRUE(tiles.requests.empty()) << "refused before any source was built";
}

// WorldCover classes over 0.4° around the site: trees (10) within 0.05° of it,
// built-up (50) east of 0.1° E of it, grassland (30) elsewhere.
std::filesystem::path landCover(const std::filesystem::path& folder) {
  RasterFixture fixture;
  fixture.columns = 400;
  fixture.rows = 400;
  // 400 cells of 0.001° from 117.7 W, 34.7 N: the site is at the centre and the map ends 0.2° from
  // it on each side.
  fixture.geoTransform = {-117.7, 0.001, 0.0, 34.7, 0.0, -0.001};
  fixture.type = GDT_Byte;
  fixture.value = [](int column, int row) {
    // Offsets of the cell's centre from the site, in degrees. Column 200 gives 200.5 * 0.001 - 0.2
    // = 0.0005, just east of it; row 200 gives -0.0005, just south.
    const double east = (column + 0.5) * 0.001 - 0.2;
    const double north = 0.2 - (row + 0.5) * 0.001;
    if (std::abs(east) < 0.05 && std::abs(north) < 0.05) return 10.0;
    return east > 0.1 ? 50.0 : 30.0;
  };
  const auto path = folder / "worldcover.tif";
  writeRaster(path, fixture);
  return path;
}

// Runs the same path with and without the map and compares the two documents, then checks how
// coverage reports the clutter as JSON and as KML. The destination is 0.15° east, about 13.8 km,
// past the 0.1° where the built-up class begins and inside both the map and the 20 km radius.
TEST(TerrainOptionsTest, LandCoverCostsTheStationItsClutterLossAndSaysSo) {
  TemporaryFolder folder;
  RecordingSourceFactory tiles(std::make_shared<FlatTerrain>(0.0));
  const auto map = landCover(folder.path());
  // East, out past the trees into the built-up area.
  std::vector<std::string> profile = {"profile", "--lat", "34.5", "--lon", "-117.5", "--to-lat", "34.5",
                                      "--to-lon", "-117.35", "--radius-km", "20", "--frequency-mhz", "446"};
  const CliRun bare = runCli(profile, tiles.environment());
  profile.insert(profile.end(), {"--land-cover", map.string()});
  const CliRun cluttered = runCli(profile, tiles.environment());
  ASSERT_EQ(bare.exitCode, 0) << bare.err;
  ASSERT_EQ(cluttered.exitCode, 0) << cluttered.err;
  const auto bareJson = nlohmann::json::parse(bare.out);
  const auto json = nlohmann::json::parse(cluttered.out);
  EXPECT_FALSE(bareJson.contains("clutter"));
  // An assertion that ends the test, because the document is const and operator[] on a const JSON
  // object must not be given a key that is absent.
  ASSERT_TRUE(json.contains("clutter"));
  EXPECT_EQ(json["clutter"]["classes"], "ESA WorldCover");
  // The file's name without its folder, although the option was given the full path.
  EXPECT_EQ(json["clutter"]["landCover"], "worldcover.tif");
  EXPECT_EQ(json["clutter"]["stationCorrection"]["antennaHeightMeters"], 15.0);
  const double loss = json["clutter"]["stationCorrection"]["lossDb"].get<double>();
  EXPECT_GT(loss, 5.0);
  EXPECT_NE(json["score"].get<double>(), bareJson["score"].get<double>());

  const std::vector<std::string> coverage = {"coverage", "--lat", "34.5", "--lon", "-117.5", "--radius-km",
                                             "20", "--bearings", "8", "--land-cover", map.string()};
  const CliRun run = runCli(coverage, tiles.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["clutter"]["model"], "ITU-R P.2108 height gain terminal correction");
  std::vector<std::string> kml = coverage;
  kml.insert(kml.end(), {"--format", "kml"});
  EXPECT_NE(runCli(kml, tiles.environment()).out.find("<description>Clutter at the receiving station"),
            std::string::npos);
  // The line-of-sight model's clearance knows no clutter, and says none.
  std::vector<std::string> lineOfSight = coverage;
  // Added at the end of a copy of the coverage run, so the map is still given and only the model
  // differs.
  lineOfSight.insert(lineOfSight.end(), {"--model", "simpleLineOfSight"});
  EXPECT_FALSE(nlohmann::json::parse(runCli(lineOfSight, tiles.environment()).out).contains("clutter"));
}

TEST(TerrainOptionsTest, LandCoverThatCannotServeIsRefused) {
  TemporaryFolder folder;
  RecordingSourceFactory tiles(std::make_shared<FlatTerrain>(0.0));
  const auto map = landCover(folder.path());
  std::ofstream(folder.path() / "classes.csv") << "class,clutter\n10,jungle\n";
  const std::vector<std::string> run = {"coverage", "--lat", "34.5", "--lon", "-117.5"};
  // Runs coverage with `tail` added, checks for exit code 2 and hands back the error text, which
  // the callers compare whole, down to the line break.
  const auto refusal = [&](std::vector<std::string> tail) {
    std::vector<std::string> arguments = run;
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    const CliRun result = runCli(arguments, tiles.environment());
    EXPECT_EQ(result.exitCode, 2) << result.err;
    return result.err;
  };
  // x.csv was never written, yet the message is about the missing --land-cover: the option that is
  // lacking is reported, not the file.
  EXPECT_EQ(refusal({"--land-cover-classes", "x.csv"}),
            "vantorel-cli: option --land-cover-classes needs --land-cover FILE\n");
  EXPECT_EQ(refusal({"--land-cover", map.string(), "--land-cover-classes", (folder.path() / "classes.csv").string()}),
            "vantorel-cli: option --land-cover-classes: " + (folder.path() / "classes.csv").string() +
                ": line 2: \"jungle\" is not none, suburban, urban, trees or denseUrban\n");
  EXPECT_EQ(refusal({"--land-cover", (folder.path() / "none.tif").string()}),
            "vantorel-cli: option --land-cover: " + (folder.path() / "none.tif").string() +
                ": cannot be opened: there is no such file\n");
  // The map itself is good here; the frequency is refused because land cover narrows the range to
  // 30 to 3000 MHz.
  EXPECT_EQ(refusal({"--land-cover", map.string(), "--frequency-mhz", "5800"}),
            "vantorel-cli: option --frequency-mhz: 5800 is not from 30 to 3000 MHz with land cover\n");
  EXPECT_TRUE(tiles.requests.empty());
}

// A profile's files serve unless the options replace them, and one that cannot
// serve is refused naming the profile.
TEST(TerrainOptionsTest, AProfilesTerrainFilesServeUnlessReplaced) {
  TemporaryFolder folder;
  RecordingSourceFactory tiles(std::make_shared<FlatTerrain>(3.0));
  RepeaterProfile saved;
  saved.name = "RepeaterProfile";
  saved.parameters = RunDefaults::parameters(GeoCoordinate(34.5, -117.5));
  // Stands in for --radius-km 10, which the runs below do not pass. With 21 samples the spacing is
  // again 500 m, and the path to 117.45 W gives 11 points.
  saved.parameters.maxAnalysisRangeKm = 10.0;
  saved.unitSystemRawValue = "Metric (m, km)";
  saved.elevationFiles = {flatFile(folder.path(), "saved.tif", 60.0)};
  saved.landCover = landCover(folder.path());
  writeWholeFile(folder.path() / "site.json", saved.writeJSON());
  const std::string profile = (folder.path() / "site.json").string();
  // The site's coordinates are not given, so they come from the profile; only the destination and
  // the sample count are options.
  const auto run = [&](std::vector<std::string> tail) {
    std::vector<std::string> arguments = {"profile", "--profile", profile, "--to-lat", "34.5", "--to-lon",
                                          "-117.45", "--samples", "21"};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return runCli(arguments, tiles.environment());
  };
  const CliRun fromProfile = run({});
  ASSERT_EQ(fromProfile.exitCode, 0) << fromProfile.err;
  EXPECT_EQ(groundOf(fromProfile), std::vector<double>(11, 60.0));
  EXPECT_TRUE(nlohmann::json::parse(fromProfile.out).contains("clutter"));
  // Both files cover the whole path, so 70 throughout means that no height was taken from the
  // profile's 60 m file.
  const CliRun replaced = run({"--dem", flatFile(folder.path(), "other.tif", 70.0).string()});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(groundOf(replaced), std::vector<double>(11, 70.0));

  // Left until last, since the first run reads this file.
  std::filesystem::remove(folder.path() / "saved.tif");
  const CliRun missing = run({});
  EXPECT_EQ(missing.exitCode, 2);
  // The refusal opens with the profile and then the file, not with an option, because no option
  // named the file.
  EXPECT_EQ(missing.err.rfind("vantorel-cli: profile " + profile + ": " + (folder.path() / "saved.tif").string(), 0),
            0u)
      << missing.err;
}

// compare predicts each report on the files' terrain and the station's clutter, as
// profile predicts the report's place with the same options.
TEST(TerrainOptionsTest, CompareReadsTheFilesAndTheLandCoverToo) {
  TemporaryFolder folder;
  RecordingSourceFactory tiles(std::make_shared<FlatTerrain>(0.0));
  const auto map = landCover(folder.path());
  const auto ridge = flatFile(folder.path(), "ridge.tif", 400.0, 0.02);
  writeWholeFile(folder.path() / "reports.csv", "lat,lon,dbm\n34.5,-117.44,-90\n34.55,-117.52,-95\n");
  // The same places as the rows of reports.csv, in the same order: the loop pairs them with the
  // reports by index. They are text because they go straight into the arguments.
  const std::vector<std::vector<std::string>> places = {{"34.5", "-117.44"}, {"34.55", "-117.52"}};
  const std::vector<std::string> terrain = {"--dem", ridge.string(), "--land-cover", map.string()};
  std::vector<std::string> compare = {"compare", "--reports", (folder.path() / "reports.csv").string(), "--lat",
                                      "34.5", "--lon", "-117.5", "--radius-km", "12"};
  compare.insert(compare.end(), terrain.begin(), terrain.end());
  const CliRun compared = runCli(compare, tiles.environment());
  ASSERT_EQ(compared.exitCode, 0) << compared.err;
  const nlohmann::json reports = nlohmann::json::parse(compared.out).at("reports");
  ASSERT_EQ(reports.size(), 2u);
  for (std::size_t i = 0; i < places.size(); ++i) {
    std::vector<std::string> profile = {"profile", "--lat", "34.5", "--lon", "-117.5", "--radius-km", "12",
                                        "--to-lat", places[i][0], "--to-lon", places[i][1]};
    profile.insert(profile.end(), terrain.begin(), terrain.end());
    const CliRun single = runCli(profile, tiles.environment());
    ASSERT_EQ(single.exitCode, 0) << single.err;
    const nlohmann::json document = nlohmann::json::parse(single.out);
    EXPECT_TRUE(document.contains("clutter"));
    // Compared exactly, with no tolerance: both commands have to reach the same number from the
    // same inputs, and a difference in the last digit fails.
    EXPECT_EQ(reports[i].at("predictedDbm").get<double>(), document.at("score").get<double>()) << i;
  }
  // Added to the arguments that worked above, so the missing file is the only new thing and one
  // bad --dem among good ones is enough for a refusal.
  compare.insert(compare.end(), {"--dem", (folder.path() / "none.tif").string()});
  EXPECT_EQ(runCli(compare, tiles.environment()).exitCode, 2);
}

// The network takes them as every run does: its sites stand on the files' terrain
// and pay their stations' clutter, and its JSON says so.
TEST(TerrainOptionsTest, ANetworkReadsTheFilesAndTheLandCoverToo) {
  TemporaryFolder folder;
  RecordingSourceFactory tiles(std::make_shared<FlatTerrain>(0.0));
  std::ofstream(folder.path() / "sites.csv") << "name,lat,lon,frequency_mhz\nAlpha,34.5,-117.5,\nBravo,34.5,-117.45,\n";
  const auto map = landCover(folder.path());
  // Reaches 0.02° from Alpha, so Alpha stands at 900 m, while Bravo, 0.05° to the east, stays on
  // the tiles at 0 m.
  const auto wall = flatFile(folder.path(), "wall.tif", 900.0, 0.02);
  const std::vector<std::string> network = {"network", "--sites", (folder.path() / "sites.csv").string(),
                                            "--radius-km", "10", "--bearings", "12", "--samples", "30"};
  // Works on a fresh copy each time, so the options of one run do not carry over to the next.
  const auto withTail = [&network](std::vector<std::string> tail) {
    std::vector<std::string> arguments = network;
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
  };
  const CliRun bare = runCli(network, tiles.environment());
  const CliRun terrain = runCli(withTail({"--dem", wall.string()}), tiles.environment());
  const CliRun cluttered = runCli(withTail({"--land-cover", map.string()}), tiles.environment());
  ASSERT_EQ(bare.exitCode, 0) << bare.err;
  ASSERT_EQ(terrain.exitCode, 0) << terrain.err;
  ASSERT_EQ(cluttered.exitCode, 0) << cluttered.err;
  // The whole outputs are compared: it is enough that the terrain changes something, whatever it
  // is.
  EXPECT_NE(terrain.out, bare.out);
  EXPECT_FALSE(nlohmann::json::parse(bare.out).contains("clutter"));
  EXPECT_EQ(nlohmann::json::parse(cluttered.out)["clutter"]["landCover"], "worldcover.tif");

  const CliRun refused = runCli(withTail({"--dem", (folder.path() / "none.tif").string()}), tiles.environment());
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("option --dem: "), std::string::npos) << refused.err;
  // A site of its own frequency outside the clutter loss's range, as a run of it alone.
  std::ofstream(folder.path() / "sites.csv") << "name,lat,lon,frequency_mhz\nAlpha,34.5,-117.5,\nBravo,34.5,-117.45,5800\n";
  // sites.csv has just been overwritten at the same path, so the arguments need no change. Alpha
  // still leaves its frequency empty, so the refusal must name Bravo, whose 5800 MHz is its own,
  // and not the --frequency-mhz option.
  const CliRun wide = runCli(withTail({"--land-cover", map.string()}), tiles.environment());
  EXPECT_EQ(wide.exitCode, 2);
  EXPECT_EQ(wide.err, "vantorel-cli: site Bravo: " + std::string(RunRefusals::clutterFrequencyMessage) + "\n");
}

}  // namespace
}  // namespace vantorel::testing
