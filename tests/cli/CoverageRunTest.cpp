// A run of `vantorel-cli coverage` over an in-memory terrain: failures and their
// message, the progress bar, the missing-tile notice, and an output file that is
// replaced only by a complete result.

#include <map>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/PictureModule.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/PipeReader.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

std::vector<std::string> smallRun(std::vector<std::string> tail = {}) {
  std::vector<std::string> arguments = {"coverage", "--lat", "34.5", "--lon", "-117.5", "--radius-km", "5",
                                        "--bearings", "6", "--samples", "4"};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return arguments;
}

std::shared_ptr<ElevationProviding> failingTerrain() {
  return std::make_shared<ScriptedTerrain>([](const GeoCoordinate& c) -> double {
    if (c.latitude > 34.52) throw std::runtime_error("Elevation server returned HTTP 503");
    return 10.0;
  });
}

TEST(CoverageRun, FailedLookupEndsTheRunWithTheErrorsDescription) {
  RecordingSourceFactory factory(failingTerrain());
  const CliRun run = runCli(smallRun(), factory.environment());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "vantorel-cli: Coverage calculation failed: Elevation server returned HTTP 503\n");
  EXPECT_EQ(run.out, "") << "no partial result on standard output";
}

// A failure whose what() is only the library's name for it is said in words.
TEST(CoverageRun, RunningOutOfMemoryIsSaidInWords) {
  RecordingSourceFactory factory(std::make_shared<ScriptedTerrain>([](const GeoCoordinate&) -> double {
    throw std::bad_alloc();
  }));
  const CliRun run = runCli(smallRun(), factory.environment());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "vantorel-cli: Coverage calculation failed: Not enough memory\n");
}

TEST(CoverageRun, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(5.0));

  const CliRun terminal = runCli(smallRun(), factory.environment(/*terminal=*/true));
  ASSERT_EQ(terminal.exitCode, 0) << terminal.err;
  EXPECT_EQ(terminal.err.rfind("\rCalculating coverage [", 0), 0u) << terminal.err;
  EXPECT_NE(terminal.err.find("] 100%\n"), std::string::npos) << "ends complete, on its own line";
  EXPECT_EQ(nlohmann::json::parse(terminal.out).at("bearingSamples").size(), 6u) << "stdout holds only the result";

  const CliRun quiet = runCli(smallRun({"--quiet"}), factory.environment(/*terminal=*/true));
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");

  const CliRun piped = runCli(smallRun(), factory.environment(/*terminal=*/false));
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, "");
}

// The downloads before the calculation take the bar's line, and the bar takes it
// back, blanking what is left of a longer line.
TEST(CoverageRun, ProgressShowsTheDownloadsFirst) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(5.0), {},
                                 {{"N34W118", 1, 2, 400'000, 2'900'000}, {"N35W118", 2, 2, 2'900'000, 2'900'000}});
  const CliRun run = runCli(smallRun(), factory.environment(/*terminal=*/true));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::size_t first = run.err.find("\rDownloading terrain N34W118 \u2014 0.4 of 2.9 MB (1 of 2 tiles)");
  const std::size_t second = run.err.find("\rDownloading terrain N35W118 \u2014 2.9 of 2.9 MB (2 of 2 tiles)");
  const std::size_t bar = run.err.find("\rCalculating coverage [                              ]   0%", second);
  ASSERT_NE(first, std::string::npos) << run.err;
  ASSERT_NE(second, std::string::npos) << run.err;
  ASSERT_NE(bar, std::string::npos) << run.err;
  EXPECT_EQ(first, 0u) << "nothing is calculated before the tiles are in";
  EXPECT_NE(run.err.find("] 100%\n"), std::string::npos) << run.err;

  const CliRun quiet = runCli(smallRun({"--quiet"}), factory.environment(/*terminal=*/true));
  EXPECT_EQ(quiet.err, "");
}

TEST(CoverageRun, FailureAfterProgressStartsItsMessageOnAFreshLine) {
  RecordingSourceFactory factory(failingTerrain());
  const CliRun run = runCli(smallRun(), factory.environment(/*terminal=*/true));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("\nvantorel-cli: Coverage calculation failed: Elevation server returned HTTP 503\n"),
            std::string::npos)
      << run.err;
}

TEST(CoverageRun, TilesReadAsSeaLevelAreNamed) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(0.0), {"N34W118", "N35W118"});
  const CliRun run = runCli(smallRun({"--quiet"}), factory.environment());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "vantorel-cli: note: the tile server has no elevation data for N34W118, N35W118; those areas were read "
            "as sea level (0 m).\n");
}

struct GapCase {
  const char* name;
  DataGapCounts counts;
  std::string note;  // empty: no note
};

DataGapCounts counted(std::uint64_t samples, std::map<std::string, std::uint64_t> gaps = {}) {
  DataGapCounts counts;
  counts.terrainSampleCount = samples;
  counts.gapSampleCountByTileKey = std::move(gaps);
  return counts;
}

class CoverageDataGaps : public ::testing::TestWithParam<GapCase> {};

// The samples that fell in data gaps are named per tile with their share of all the
// run's samples, rounded to whole percent but never to 0 or 100 when neither.
TEST_P(CoverageDataGaps, AreNotedWithTheirShareOfTheSamples) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(0.0), {}, {}, GetParam().counts);
  const CliRun run = runCli(smallRun({"--quiet"}), factory.environment());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, GetParam().note.empty() ? "" : "vantorel-cli: " + GetParam().note + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CoverageDataGaps,
    ::testing::Values(
        GapCase{"none", counted(8640), ""},
        GapCase{"oneTile", counted(8640, {{"N36W085", 3542}}),
                "note: 41 % of the terrain samples fell in data gaps of N36W085 and were read as 0 m."},
        GapCase{"everySample", counted(8640, {{"N36W085", 8640}}),
                "note: 100 % of the terrain samples fell in data gaps of N36W085 and were read as 0 m."},
        GapCase{"aFew", counted(8640, {{"N36W085", 3}}),
                "note: under 1 % of the terrain samples fell in data gaps of N36W085 and were read as 0 m."},
        GapCase{"allButAFew", counted(8640, {{"N36W085", 8637}}),
                "note: over 99 % of the terrain samples fell in data gaps of N36W085 and were read as 0 m."},
        GapCase{"twoTiles", counted(1000, {{"N36W085", 300}, {"N36W086", 55}}),
                "note: 36 % of the terrain samples fell in data gaps and were read as 0 m: 30 % in N36W085, 6 % in "
                "N36W086."}),
    [](const auto& info) { return info.param.name; });

TEST(CoverageRun, CacheFilesSetAsideAreNamedOnceEach) {
  const std::vector<UnusableCacheFile> unusable = {
      {"/cache/N34W118.hgt", "it is empty", std::filesystem::path("/cache/N34W118.hgt.bad-20250101T120000Z")},
      {"/cache/N35W118.hgt", "it is a folder", std::nullopt}};
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(0.0), {}, {}, {}, unusable);
  const CliRun run = runCli(smallRun({"--quiet"}), factory.environment());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "vantorel-cli: note: the cache file /cache/N34W118.hgt was no usable tile (it is empty); it was moved to "
            "N34W118.hgt.bad-20250101T120000Z and the tile downloaded again.\n"
            "vantorel-cli: note: the cache file /cache/N35W118.hgt was no usable tile (it is a folder) and could not "
            "be moved aside; the tile was downloaded again.\n");
}

// The picture module is looked for only when a picture is painted, and a missing one
// is named with the places looked in.
TEST(CoverageRun, AMissingPictureModuleIsNamedWhenAPictureIsAsked) {
  TemporaryFolder folder;
  const std::vector<std::filesystem::path> candidates =
      cli::pictureModuleCandidates(folder.path() / "bin", "../lib/vantorel", "/nonexistent/lib/vantorel");
  EXPECT_EQ(candidates, (std::vector<std::filesystem::path>{folder / "bin/vantorel-cli-picture.so",
                                                            folder / "bin/../lib/vantorel/vantorel-cli-picture.so",
                                                            "/nonexistent/lib/vantorel/vantorel-cli-picture.so"}));
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(0.0));
  cli::CommandEnvironment environment = factory.environment();
  environment.paintPicture = cli::modulePicturePainter(candidates);
  const CliRun json = runCli(smallRun({"--quiet"}), environment);
  EXPECT_EQ(json.exitCode, 0) << json.err;
  const CliRun png =
      runCli(smallRun({"--quiet", "--format", "png", "--output", (folder / "map.png").string()}), environment);
  EXPECT_EQ(png.exitCode, 1);
  EXPECT_EQ(png.err, "vantorel-cli: Couldn't paint the picture: the picture module is missing (looked for " +
                         candidates[0].string() + ", " + candidates[1].string() + ", " + candidates[2].string() +
                         ")\n");
}

class CoverageOutputFile : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  std::string target() const { return (folder / "coverage.json").string(); }
};

TEST_F(CoverageOutputFile, HoldsTheCompleteResultAndNothingElseIsLeftBeside) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(5.0));
  const CliRun run = runCli(smallRun({"--output", target()}), factory.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(nlohmann::json::parse(readWholeFile(target())).at("bearingSamples").size(), 6u);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"coverage.json"});
}

TEST_F(CoverageOutputFile, FailedRunLeavesAnExistingFileUntouchedAndNoTemporaryFile) {
  writeWholeFile(target(), "previous result");
  RecordingSourceFactory factory(failingTerrain());
  const CliRun run = runCli(smallRun({"--output", target()}), factory.environment());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(readWholeFile(target()), "previous result");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"coverage.json"});
}

TEST_F(CoverageOutputFile, FailedRunCreatesNoFile) {
  RecordingSourceFactory factory(failingTerrain());
  EXPECT_EQ(runCli(smallRun({"--output", target()}), factory.environment()).exitCode, 1);
  EXPECT_TRUE(folder.entries().empty());
}

TEST_F(CoverageOutputFile, ReplacedFileKeepsItsPermissionsAndANewOneGetsTheUmasksDefault) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(5.0));
  const mode_t previousMask = ::umask(022);
  ASSERT_EQ(runCli(smallRun({"--output", target()}), factory.environment()).exitCode, 0);
  struct stat created {};
  ASSERT_EQ(::stat(target().c_str(), &created), 0);
  EXPECT_EQ(created.st_mode & 0777, 0644u) << "not the owner-only mode of a temporary file";

  ASSERT_EQ(::chmod(target().c_str(), 0640), 0);
  ASSERT_EQ(runCli(smallRun({"--output", target()}), factory.environment()).exitCode, 0);
  struct stat replaced {};
  ASSERT_EQ(::stat(target().c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 0777, 0640u);
  ::umask(previousMask);
}

TEST_F(CoverageOutputFile, UnwritableDestinationIsReportedBeforeAnyWork) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(5.0));
  const std::string missingFolder = (folder / "no-such-folder" / "coverage.json").string();
  const CliRun run = runCli(smallRun({"--output", missingFolder}), factory.environment());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "vantorel-cli: Couldn't write " + missingFolder + ": No such file or directory\n");
  EXPECT_TRUE(factory.requests.empty()) << "no terrain was fetched for a result that could not be kept";
}

// An interrupted run (Ctrl-C) must not leave a temporary file behind, so nothing is
// created beside the destination while the calculation runs.
TEST_F(CoverageOutputFile, NothingLiesBesideTheDestinationWhileTheRunWorks) {
  std::atomic<bool> sawFile{false};
  auto terrain = std::make_shared<ScriptedTerrain>([&](const GeoCoordinate&) {
    if (!folder.entries().empty()) sawFile = true;
    return 5.0;
  });
  RecordingSourceFactory factory(terrain);
  ASSERT_EQ(runCli(smallRun({"--output", target()}), factory.environment()).exitCode, 0);
  EXPECT_GT(terrain->lookups, 0);
  EXPECT_FALSE(sawFile);
}

TEST_F(CoverageOutputFile, FolderInTheWayIsReportedBeforeAnyWork) {
  std::filesystem::create_directory(target());
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(5.0));
  const CliRun run = runCli(smallRun({"--output", target()}), factory.environment());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "vantorel-cli: Couldn't write " + target() + ": Is a directory\n");
  EXPECT_TRUE(factory.requests.empty());
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"coverage.json"});
}

// `--output` naming a pipe (as `-o /dev/stdout` may) writes into it: the trial file
// made before the run must not open it either, or its reader would see the end of
// its input before the result.
TEST_F(CoverageOutputFile, ANamedPipeIsWrittenThroughNotReplaced) {
  const std::filesystem::path pipe = folder / "coverage.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  PipeReader reader(pipe);
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(5.0));
  const CliRun run = runCli(smallRun({"--output", pipe.string()}), factory.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::optional<std::string> received = reader.received();
  ASSERT_TRUE(received.has_value()) << "nothing was written to the pipe";
  EXPECT_EQ(nlohmann::json::parse(*received).at("bearingSamples").size(), 6u);
  EXPECT_EQ(std::filesystem::symlink_status(pipe).type(), std::filesystem::file_type::fifo);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"coverage.pipe"});
}

TEST_F(CoverageOutputFile, DashMeansStandardOutput) {
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(5.0));
  const CliRun run = runCli(smallRun({"--output", "-", "--format", "csv"}), factory.environment());
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.rfind("bearingDegrees,bandId,reachMeters,direction,station\n", 0), 0u);
  EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
}  // namespace vantorel::testing
