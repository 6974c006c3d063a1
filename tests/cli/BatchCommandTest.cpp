// `vantorel-cli batch` and `merge`: shards merged write exactly what `network`
// writes, in every format (a KMZ's entry dates, the time of writing, aside); the progress lines and the tally; a site that fails
// alone with status 1; merges refused with status 2 naming the sites; the shard
// from a Slurm array or a Kubernetes index; and the command lines refused.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/batch/BatchFolder.h"
#include "core/geodesy/GeoMath.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/RasterFixtures.h"
#include "tests/support/SyntheticTerrain.h"
#include "tests/support/UndatedArchive.h"

namespace vantorel::testing {
namespace {

// Runs the command line through runCli on synthetic terrain and checks exit status, standard
// output and standard error. The fixture writes the inputs into a temporary folder: an antenna
// pattern, two rasters and a table of three sites. A batch leaves its results in the folder "out",
// where a merge or a later batch finds them, so the order of commands within a test matters. The
// point defined here is the table's first site, and the terrain's hill is placed relative to it.
const GeoCoordinate alpha{34.5, -117.5};

// The options every run of a test shares: a weak transmitter over a hill, a small
// fan, so that runs are quick and every band ends inside the circle.
const std::vector<std::string> shared = {"--radius-km", "12", "--power-w", "0.05", "--bearings", "24", "--samples", "40"};

// GoogleTest makes a new fixture object for each test, so every test starts with its own folder
// and no results from another.
class BatchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string panel = "NAME Panel\nGAIN 10 dBd\nHORIZONTAL 360\n";
    // The pattern reads 0 from 0 to 59 and from 301 to 359 degrees, and 20 from 60 to 300, so it
    // favours the front. The second site turns it to azimuth 270, west, towards the first.
    for (int degree = 0; degree < 360; ++degree) {
      panel += std::to_string(degree) + " " + (degree < 60 || degree > 300 ? "0" : "20") + "\n";
    }
    writeWholeFile(folder / "panel.msi", panel);
    // An elevation model over the sites, and land cover: trees around the first site,
    // built-up to the east, grassland elsewhere.
    RasterFixture dem;
    dem.columns = 300;
    dem.rows = 250;
    // GDAL's order: west edge, pixel width, rotation, north edge, rotation, negative pixel height.
    // 300 columns and 250 rows of 0.002 degrees cover longitudes -117.75 to -117.15 and latitudes
    // 34.75 down to 34.25, which takes in all three sites.
    dem.geoTransform = {-117.75, 0.002, 0.0, 34.75, 0.0, -0.002};
    // Heights run from 250 to 429 and differ between neighbouring cells. Column 30 in row 0, for
    // example, gives 210 % 180 = 30 and so 280.
    dem.value = [](int column, int row) { return 250.0 + (column * 7 + row * 3) % 180; };
    writeRaster(folder / "dem.tif", dem);
    RasterFixture cover;
    cover.columns = 500;
    cover.rows = 400;
    cover.geoTransform = {-117.75, 0.001, 0.0, 34.7, 0.0, -0.001};
    cover.type = GDT_Byte;
    // The class depends on the column alone: 10 up to longitude -117.6, where column 150 begins,
    // 50 from column 351 at -117.399 eastwards, and 30 between them.
    cover.value = [](int column, int) { return column < 150 ? 10.0 : (column > 350 ? 50.0 : 30.0); };
    writeRaster(folder / "worldcover.tif", cover);
    // The first and last rows leave the optional cells empty, while the second fills them all. Its
    // name holds a comma, so it has to be quoted here and must come through the messages unbroken.
    writeWholeFile(folder / "sites.csv",
                   "name,lat,lon,power_w,pattern,azimuth\n"
                   "Alpha,34.5,-117.5,,,\n"
                   "\"Bravo, east\",34.5,-117.4,0.5,panel.msi,270\n"
                   "Charlie,34.42,-117.46,,,\n");
  }

  // Puts the shared options before the test's own, so that a test can give one of them again with
  // another value.
  CliRun command(const std::string& name, std::vector<std::string> tail, std::map<std::string, std::string> variables = {}) {
    std::vector<std::string> arguments = {name};
    // A merge refuses the options of a calculation, such as --radius-km, so it gets only its own.
    if (name != "merge") arguments.insert(arguments.end(), shared.begin(), shared.end());
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    cli::CommandEnvironment environment = factory.environment();
    // Variables come from the test's map alone. Otherwise a test run that is itself a Slurm or
    // Kubernetes job would have its shard chosen by the real environment. The map is captured by
    // value because the function is kept in the environment object.
    environment.environmentVariable = [variables](std::string_view variable) -> std::optional<std::string> {
      const auto found = variables.find(std::string(variable));
      return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
    return runCli(arguments, environment);
  }

  CliRun batch(std::vector<std::string> tail, std::map<std::string, std::string> variables = {}) {
    // Every batch made this way shares one table and one output folder, which is what lets shards
    // and reruns meet.
    tail.insert(tail.begin(), {"--sites", file("sites.csv"), "--out", file("out")});
    return command("batch", std::move(tail), std::move(variables));
  }

  std::string file(const std::string& name) const { return (folder / name).string(); }

  // The hill stands 4 km north-east of the first site. The terrain has to be declared before the
  // factory, whose initialiser uses it, since members are initialised in the order of their
  // declaration.
  std::shared_ptr<ElevationProviding> terrain =
      std::make_shared<HillTerrain>(GeoMath::destination(alpha, 45.0, 4000.0), 300.0, 350.0, 2000.0);
  // The server lacks a tile and the terrain has gaps: the notes, too, come out alike.
  RecordingSourceFactory factory{terrain, {"N35W118"}, {}, DataGapCounts{1000, {{"N34W118", 10}}}};
  TemporaryFolder folder;
};

// Talk-out with the defaults; both ways, with a feed line and a mobile station; an
// elevation model in front of the tiles and the station's clutter from land cover.
class BatchCommandLinks : public BatchCommand, public ::testing::WithParamInterface<std::vector<std::string>> {};

// Computes the sites in two shards, merges them, and compares the outcome with a single network
// run over the same table and link options, format by format.
TEST_P(BatchCommandLinks, MergedShardsWriteWhatNetworkWritesInEveryFormat) {
  // "@name" is the file of that name in the test's folder.
  std::vector<std::string> link = GetParam();
  for (std::string& argument : link) {
    // The parameters are built before any fixture and its folder exist, so a path can only be
    // filled in here: "@dem.tif" becomes the path of dem.tif in this test's folder.
    if (argument.starts_with("@")) argument = file(argument.substr(1));
  }
  // Sites are dealt out in turn: shard 0/2 takes rows 1 and 3, shard 1/2 takes row 2. The merge
  // therefore has to bring the rows back into the table's order.
  for (const char* shard : {"0/2", "1/2"}) {
    std::vector<std::string> tail = {"--shard", shard, "--quiet"};
    tail.insert(tail.end(), link.begin(), link.end());
    const CliRun run = batch(tail);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  for (const std::string format : {"json", "csv", "geojson", "kml", "geotiff", "kmz"}) {
    // Raster and archive formats can't go to standard output and need --output. The local name
    // hides the member function file(), which is why the calls below are written this->file().
    const bool file = format == "geotiff" || format == "kmz";
    std::vector<std::string> toMerged = {"--format", format, "--quiet"};
    std::vector<std::string> toNetwork = {"--sites", this->file("sites.csv"), "--format", format, "--quiet"};
    toNetwork.insert(toNetwork.end(), link.begin(), link.end());
    if (file) {
      toMerged.insert(toMerged.end(), {"--output", this->file("merged." + format)});
      toNetwork.insert(toNetwork.end(), {"--output", this->file("network." + format)});
    }
    // The merge expects the batch's folder as its first argument, ahead of the options.
    toMerged.insert(toMerged.begin(), this->file("out"));
    const CliRun merged = command("merge", toMerged);
    // The network run is given the link options again, while the merge has to do with what the
    // batch recorded.
    const CliRun network = command("network", toNetwork);
    ASSERT_EQ(merged.exitCode, 0) << format << ": " << merged.err;
    ASSERT_EQ(network.exitCode, 0) << format << ": " << network.err;
    if (file) {
      // A KMZ is dated when it is written; all else is the same.
      const auto comparable = [&format](const std::string& bytes) {
        // Only the archive has its dates removed. A GeoTIFF must match byte for byte.
        return format == "kmz" ? undatedArchive(bytes) : bytes;
      };
      const std::string bytes = readWholeFile(folder / ("merged." + format));
      // Two empty files would be equal as well, so the comparison proves something only if there
      // is content.
      EXPECT_FALSE(bytes.empty());
      // EXPECT_TRUE on the comparison keeps a failure short, where EXPECT_EQ would print both
      // files in full.
      EXPECT_TRUE(comparable(bytes) == comparable(readWholeFile(folder / ("network." + format)))) << format << " differs";
    } else {
      EXPECT_FALSE(merged.out.empty());
      EXPECT_TRUE(merged.out == network.out) << format << " differs";
    }
    // The note about missing elevation data is printed in spite of --quiet, and a merge must pass
    // it on from the shards.
    EXPECT_NE(merged.err.find("note: the tile server has no elevation data for N35W118"), std::string::npos)
        << merged.err;
  }
}

// Each vector is one set of extra options, and the whole comparison runs once for each.
INSTANTIATE_TEST_SUITE_P(Links, BatchCommandLinks,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--direction", "both", "--feedline-loss-db", "2",
                                                                    "--station", "mobile"},
                                           std::vector<std::string>{"--dem", "@dem.tif", "--land-cover",
                                                                    "@worldcover.tif"}));

TEST_F(BatchCommand, SaysWhatEachSiteDidAndSkipsWhatIsDoneOnARerun) {
  const CliRun first = batch({});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // rfind with position 0 can match only at the very start, so this demands that the announcement
  // is the first thing printed. Without a --shard option the batch is the single shard 0/1.
  EXPECT_EQ(first.err.rfind("vantorel-cli: batch of 3 sites, shard 0/1 (all sites): 3 sites into " + file("out") +
                                "\n",
                            0),
            0u)
      << first.err;
  // Each text stops before the time taken, which varies. The order in which the sites finish is
  // not checked.
  for (const char* site : {"computed \"Alpha\" (row 1) in ", "computed \"Bravo, east\" (row 2) in ",
                           "computed \"Charlie\" (row 3) in "}) {
    EXPECT_NE(first.err.find(site), std::string::npos) << first.err;
  }
  EXPECT_NE(first.err.find("vantorel-cli: 3/3 "), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("vantorel-cli: shard 0/1: 3 computed, 0 skipped, 0 failed\n"), std::string::npos)
      << first.err;
  // A batch puts its results in the folder and all its messages on standard error.
  EXPECT_EQ(first.out, "");

  // The sites were computed as shard 0/1 and are now asked for as part of 1/2. They still count as
  // done, so splitting the work differently does not repeat it.
  const CliRun again = batch({"--shard", "1/2"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.err.find("vantorel-cli: 1/1 skipped \"Bravo, east\" (row 2): done before\n"), std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find("vantorel-cli: shard 1/2: 0 computed, 1 skipped, 0 failed\n"), std::string::npos)
      << again.err;

  // Quiet, the tally alone; new options compute the shard again.
  const CliRun changed = batch({"--shard", "1/2", "--rx-height-m", "3", "--quiet"});
  ASSERT_EQ(changed.exitCode, 0) << changed.err;
  // No numbered progress line may appear under --quiet.
  EXPECT_EQ(changed.err.find("1/1 "), std::string::npos) << changed.err;
  // The site was done before, but with another receiver height, so its old result does not count
  // and it is computed again.
  EXPECT_NE(changed.err.find("vantorel-cli: shard 1/2: 1 computed, 0 skipped, 0 failed\n"), std::string::npos)
      << changed.err;
}

TEST_F(BatchCommand, ASiteThatFailsFailsAloneWithStatusOneAndTheMergeNamesItMissing) {
  // Replaces the table written by SetUp. No file named lost.msi is written, so the second site has
  // no pattern to load.
  writeWholeFile(folder / "sites.csv",
                 "name,lat,lon,pattern\n"
                 "Alpha,34.5,-117.5,\n"
                 "Bravo,34.5,-117.4,lost.msi\n"
                 "Charlie,34.42,-117.46,\n");
  const CliRun run = batch({});
  // Status 1 says that some sites failed while the others were computed; status 2 is kept for
  // commands that are refused.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // Only the start of the reason is fixed here, and the cause that follows it is left open.
  const std::string reason = "Couldn't load antenna pattern " + file("lost.msi") + " for site \"Bravo\": ";
  EXPECT_NE(run.err.find("vantorel-cli: shard 0/1: 2 computed, 0 skipped, 1 failed\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("vantorel-cli: failed: \"Bravo\" (row 2): " + reason), std::string::npos) << run.err;

  const CliRun merge = command("merge", {file("out")});
  // The failed site left no result, so the merge refuses the whole batch instead of writing a
  // network of two sites.
  EXPECT_EQ(merge.exitCode, 2) << merge.err;
  EXPECT_EQ(merge.err, "vantorel-cli: batch " + file("out") +
                           ": 1 of 3 sites is missing: \"Bravo\" (row 2); run vantorel-cli batch again for them\n");
  EXPECT_EQ(merge.out, "");
}

// The files a merge reads are the batch's results: an output naming one of them is
// refused and the file kept, while a file of the merge's own in the batch's folder is
// written.
TEST_F(BatchCommand, AMergeNeverReplacesAFileOfTheBatch) {
  ASSERT_EQ(batch({"--quiet"}).exitCode, 0);
  // The folder's name is derived from the site's name by BatchFolder, the same function to ask
  // wherever a site's results are looked for.
  const std::filesystem::path signal = folder / "out" / "sites" / BatchFolder::siteFolderName("Alpha") / "signal.tif";
  // One result of a site and the batch's own list stand for the files a merge reads.
  for (const std::filesystem::path& output : {signal, folder / "out" / "batch.json"}) {
    const std::string before = readWholeFile(output);
    // The file must have content beforehand, or finding it unchanged afterwards would prove
    // nothing.
    ASSERT_FALSE(before.empty()) << output;
    const CliRun merge = command("merge", {file("out"), "--format", "geotiff", "-o", output.string()});
    EXPECT_EQ(merge.exitCode, 2) << merge.err;
    // The path appears twice in the message, first as the option gave it and then as the batch's
    // file. They are spelled alike here because both are built from the same folder.
    EXPECT_EQ(merge.err, "vantorel-cli: option --output: \"" + output.string() +
                             "\" is the same file as the batch's " + output.filename().string() + " \"" +
                             output.string() + "\", which the result would replace\n");
    // The refusal has to come before the output is opened for writing, since opening alone could
    // already empty the file.
    EXPECT_EQ(readWholeFile(output), before);
  }
  const CliRun beside = command("merge", {file("out"), "--format", "geotiff", "-o", file("out/network.tif")});
  EXPECT_EQ(beside.exitCode, 0) << beside.err;
  // Merging once more shows that the network.tif now lying in the batch's folder does not disturb
  // the reading of it.
  EXPECT_EQ(command("merge", {file("out"), "--format", "csv"}).exitCode, 0);
}

TEST_F(BatchCommand, AMergeOfSitesComputedWithOtherOptionsIsRefusedWithStatusTwo) {
  ASSERT_EQ(batch({"--shard", "0/2", "--quiet"}).exitCode, 0);
  // The radius of 11 comes after the shared 12 on the command line, and the later value wins. This
  // last run also decides what batch.json lists, so the sites of shard 0/2 are now the odd ones
  // out.
  ASSERT_EQ(batch({"--shard", "1/2", "--quiet", "--radius-km", "11"}).exitCode, 0);
  const CliRun merge = command("merge", {file("out"), "--format", "csv"});
  EXPECT_EQ(merge.exitCode, 2) << merge.err;
  // The message is checked in two pieces because other settings that differ with the radius may be
  // listed between them; the cell size already stands first.
  EXPECT_NE(merge.err.find("2 of 3 sites were computed with other options than those batch.json lists, the last "
                           "run's (cellSizeMeters: "),
            std::string::npos)
      << merge.err;
  // Rows 1 and 3 were computed at 12 km by shard 0/2. Row 2, done at the listed 11 km, is not
  // named.
  EXPECT_NE(merge.err.find("siteParameters.maxAnalysisRangeKm: 12.0, not 11.0): \"Alpha\" (row 1), \"Charlie\" (row 3)"),
            std::string::npos)
      << merge.err;
  EXPECT_EQ(merge.out, "");
}

TEST_F(BatchCommand, TakesItsShardFromASlurmArrayOrAKubernetesIndex) {
  // Task IDs run from 0 to 2, so task 2 is shard 2/3, and with three sites that is the third row
  // alone.
  const CliRun slurm = batch({}, {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "3"},
                                  {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "2"}});
  ASSERT_EQ(slurm.exitCode, 0) << slurm.err;
  EXPECT_NE(slurm.err.find("shard 2/3 (Slurm array task 2 of 3): 1 site into "), std::string::npos) << slurm.err;
  EXPECT_NE(slurm.err.find("computed \"Charlie\" (row 3)"), std::string::npos) << slurm.err;

  // Kubernetes gives a pod its index but not the count here, so the command line adds
  // --shard-count. Index 0 takes the first row, which is computed and not skipped because the
  // Slurm run before it did only the third.
  const CliRun kubernetes = batch({"--shard-count", "3"}, {{"JOB_COMPLETION_INDEX", "0"}});
  ASSERT_EQ(kubernetes.exitCode, 0) << kubernetes.err;
  EXPECT_NE(kubernetes.err.find("shard 0/3 (Kubernetes index 0 of 3)"), std::string::npos) << kubernetes.err;
  EXPECT_NE(kubernetes.err.find("computed \"Alpha\" (row 1)"), std::string::npos) << kubernetes.err;

  // A task ID without a count could belong to any split, so the command stops instead of letting
  // every task compute all the sites.
  const CliRun broken = batch({}, {{"SLURM_ARRAY_TASK_ID", "2"}});
  EXPECT_EQ(broken.exitCode, 2);
  EXPECT_EQ(broken.err, "vantorel-cli: SLURM_ARRAY_TASK_ID is set but SLURM_ARRAY_TASK_COUNT is not; give "
                        "--shard-count N\n");
}

TEST_F(BatchCommand, RefusesCommandLinesItCannotActOn) {
  writeWholeFile(folder / "bad.csv", "name,lat,lon\nA,1,2\nB,north,3\n");
  // Each case has a label for failure messages, the command and its arguments, and the status and
  // part of the error text it must give.
  const struct {
    const char* name;
    std::string command;
    std::vector<std::string> tail;
    int exitCode;
    std::string message;
  } cases[] = {
      {"no --out", "batch", {"--sites", file("sites.csv")}, 2, "option --out is required"},
      {"no --sites", "batch", {"--out", file("out")}, 2, "option --sites is required"},
      {"a shard past the count", "batch", {"--sites", file("sites.csv"), "--out", file("out"), "--shard", "2/2"}, 2,
       "option --shard: \"2/2\" is not I/N with N from 1 to 1000000 and I from 0 to N - 1"},
      {"both shard options", "batch",
       {"--sites", file("sites.csv"), "--out", file("out"), "--shard", "0/2", "--shard-count", "2"}, 2,
       "options --shard and --shard-count can't be used together"},
      {"--shard-count alone", "batch", {"--sites", file("sites.csv"), "--out", file("out"), "--shard-count", "2"}, 2,
       "option --shard-count needs the shard's index from JOB_COMPLETION_INDEX"},
      {"a format, which only merge writes", "batch",
       {"--sites", file("sites.csv"), "--out", file("out"), "--format", "csv"}, 2, "unknown option --format"},
      {"a bad row refuses the file", "batch", {"--sites", file("bad.csv"), "--out", file("out")}, 2,
       "sites file " + file("bad.csv") + ": line 3, column lat: \"north\" is not a number"},
      {"a folder that is a file", "batch", {"--sites", file("sites.csv"), "--out", file("sites.csv")}, 1,
       "Couldn't write " + file("sites.csv")},
      {"merge without its folder", "merge", {"--format", "csv"}, 2,
       "merge needs the batch's folder first: vantorel-cli merge DIR [options]"},
      {"merge to a raster on standard output", "merge", {file("out"), "--format", "kmz"}, 2,
       "option --format kmz needs --output FILE"},
      {"merge of an option only batch takes", "merge", {file("out"), "--radius-km", "3"}, 2,
       "unknown option --radius-km"},
      {"merge of a folder without a batch", "merge", {folder.path().string()}, 2,
       "batch " + folder.path().string() + ": there is no batch in it: no batch.json lists its sites"},
  };
  for (const auto& c : cases) {
    // Calls command() and not batch(), so that a case can leave out --sites or --out. The batch
    // cases still receive the shared options.
    const CliRun run = command(c.command, c.tail);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    // A refused command must leave standard output empty, so that a script reading it never takes
    // an error for a result.
    EXPECT_EQ(run.out, "") << c.name;
  }
  // Checked after all the cases, since several of them name this folder, the merges included, and
  // none may create it.
  EXPECT_FALSE(std::filesystem::exists(folder / "out")) << "nothing is made for a refused command line";
}

}  // namespace
}  // namespace vantorel::testing
