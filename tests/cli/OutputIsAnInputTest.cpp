// `-o` naming a file the command reads: refused before any work (exit 2), the input
// left as it was, whichever name reaches the same file.

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/profile/RepeaterProfile.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/RasterFixtures.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

// Gives a profile that holds a full site, so `coverage --profile` needs no other option. The
// raster test below reads this text back and adds elevation files to it.
std::string profileText() {
  RepeaterProfile profile;
  profile.name = "Site";
  // A fixed moment, not the clock, so that the text is the same on each run.
  profile.savedAt = std::chrono::sys_seconds(std::chrono::seconds(1748786587));
  profile.parameters = SiteParameters(GeoCoordinate(35.5, -117.5), 12.5, 3.0, 25.0, 446.0, 7.0,
                                      PropagationModelType::simpleLineOfSight, 2.0, 1.5);
  profile.unitSystemRawValue = "Metric (m, km)";
  return profile.writeJSON();
}

// Writes 0 for each of the 360 degrees, so the pattern is the same in all horizontal directions;
// there is no VERTICAL section.
std::string patternText() {
  std::string text = "NAME Omni\nHORIZONTAL 360\n";
  for (int degree = 0; degree < 360; ++degree) text += std::to_string(degree) + " 0\n";
  return text;
}

// One command line whose output is also its input. Output name and arguments are functions because
// the path of the input is known only once the test has made its folder.
struct InputAsOutput {
  const char* what;
  std::string inputName;  // the file the command reads, in the folder
  std::string contents;
  // The output's name for it: the same name, or one made to reach the same file.
  std::function<fs::path(const fs::path& input)> outputFor;
  std::function<std::vector<std::string>(const std::string& input, const std::string& output)> arguments;
  std::string refusal;  // after "option --output: "<output>" is the same file as "
};

// googletest finds this function through the namespace of the type and prints the case by its
// name. Without it, a failing case would be shown as raw bytes.
void PrintTo(const InputAsOutput& c, std::ostream* out) { *out << c.what; }

// The suite made from this class is called Commands/OutputNamingAnInput, so the plain TEST at the
// end, which uses the bare name, forms a suite of its own.
class OutputNamingAnInput : public ::testing::TestWithParam<InputAsOutput> {};

// Writes the input, makes a second name for it, runs the command with both and then checks that
// nothing happened besides the message.
TEST_P(OutputNamingAnInput, IsRefusedAndTheInputKept) {
  const InputAsOutput& c = GetParam();
  TemporaryFolder folder;
  const fs::path input = folder / c.inputName;
  writeWholeFile(input, c.contents);
  // Has to come after the input is written: a hard link can only be made to a file that exists.
  const fs::path output = c.outputFor(input);
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  const CliRun run = runCli(c.arguments(input.string(), output.string()), factory.environment());
  EXPECT_EQ(run.exitCode, 2);
  // The whole of standard error is compared. The output appears as it was typed, not as the file
  // it leads to, and is followed by the option that names the input and the input's own path.
  EXPECT_EQ(run.err, "vantorel-cli: option --output: \"" + output.string() + "\" is the same file as " +
                         c.refusal + " \"" + input.string() + "\", which the result would replace\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(readWholeFile(input), c.contents);
  // The factory records what it is asked for, so an empty list shows that the refusal came before
  // any elevation source was requested.
  EXPECT_TRUE(factory.requests.empty());
}

const auto sameName = [](const fs::path& input) { return input; };
// Gives folder/./site.json, which differs from the input as text although it is the same file, so
// comparing the two strings would miss it.
const auto otherSpelling = [](const fs::path& input) { return input.parent_path() / "." / input.filename(); };
// The link's target is the bare file name, which the system resolves from the link's own folder,
// where the input lies.
const auto symbolicLink = [](const fs::path& input) {
  const fs::path link = input.parent_path() / "link";
  fs::create_symlink(input.filename(), link);
  return link;
};
// A hard link is a second, equal name of the file, with no target to follow. Only the identity of
// the file itself shows that both names are one.
const auto hardLink = [](const fs::path& input) {
  const fs::path link = input.parent_path() / "hard-link";
  fs::create_hard_link(input, link);
  return link;
};

// Between them the cases use the three spellings of the option: -o, --output with a separate value
// and --output= with the value attached. The last field is the option the message blames for the
// input. The contents are well formed, so that the output's name is the only thing to refuse.
INSTANTIATE_TEST_SUITE_P(
    Commands, OutputNamingAnInput,
    ::testing::Values(
        InputAsOutput{"coverageProfile", "site.json", profileText(), sameName,
                      [](const std::string& in, const std::string& out) {
                        return std::vector<std::string>{"coverage", "--profile", in, "-o", out};
                      },
                      "--profile"},
        InputAsOutput{"coverageProfileThroughALink", "site.json", profileText(), symbolicLink,
                      [](const std::string& in, const std::string& out) {
                        return std::vector<std::string>{"coverage", "--profile", in, "--output", out};
                      },
                      "--profile"},
        InputAsOutput{"coveragePatternThroughAHardLink", "omni.ant", patternText(), hardLink,
                      [](const std::string& in, const std::string& out) {
                        return std::vector<std::string>{"coverage", "--lat", "35", "--lon", "-117", "--pattern", in,
                                                        "--output=" + out};
                      },
                      "--pattern"},
        InputAsOutput{"pathProfileProfile", "site.json", profileText(), otherSpelling,
                      [](const std::string& in, const std::string& out) {
                        return std::vector<std::string>{"profile", "--profile", in, "--to-lat", "35.6", "--to-lon",
                                                        "-117.5", "-o", out};
                      },
                      "--profile"},
        InputAsOutput{"compareReports", "drive.csv", "lat,lon,dbm\n35.6,-117.4,-90\n", symbolicLink,
                      [](const std::string& in, const std::string& out) {
                        return std::vector<std::string>{"compare", "--reports", in, "--lat", "35.5", "--lon",
                                                        "-117.5", "-o", out};
                      },
                      "--reports"},
        InputAsOutput{"networkSites", "net.csv", "name,lat,lon\nA,35.5,-117.5\nB,35.6,-117.4\n", sameName,
                      [](const std::string& in, const std::string& out) {
                        return std::vector<std::string>{"network", "--sites", in, "-o", out};
                      },
                      "--sites"},
        InputAsOutput{"pathLossTerrain", "terrain.txt", "2 100 1 2 3\n", sameName,
                      [](const std::string& in, const std::string& out) {
                        return std::vector<std::string>{"path-loss", "--terrain", in, "--tx-height-m", "10",
                                                        "--rx-height-m", "2", "--frequency-mhz", "146", "-o", out};
                      },
                      "--terrain"}),
    [](const auto& info) { return std::string(info.param.what); });

// The files a run reads beyond those named above: elevation models, the land cover
// and its classes, whether options or a profile name them, and the patterns a sites
// file names.
TEST(OutputNamingAnInput, ARasterAClassFileOrASitesPatternIsRefusedAndKept) {
  // Puts each further kind of input into one folder, then names one of them as the output in each
  // case. The files are shared by the cases, which works only because no run may change them.
  TemporaryFolder folder;
  RasterFixture raster;
  // A north-up grid with its corner at 118 W, 36 N and cells of half a degree, so the site at
  // 35.5, -117.5 lies one cell in from the corner both ways.
  raster.geoTransform = {-118.0, 0.5, 0.0, 36.0, 0.0, -0.5};
  // Every cell holds 50, the class that classes.csv maps to urban, so the same raster serves as
  // elevation model and as land cover.
  raster.value = [](int, int) { return 50.0; };
  const fs::path first = folder / "first.tif";
  const fs::path second = folder / "second.tif";
  const fs::path landCover = folder / "cover.tif";
  writeRaster(first, raster);
  writeRaster(second, raster);
  writeRaster(landCover, raster);
  const fs::path classes = folder / "classes.csv";
  writeWholeFile(classes, "50,urban\n");
  const fs::path pattern = folder / "omni.ant";
  writeWholeFile(pattern, patternText());
  const fs::path sites = folder / "sites.csv";
  // Only site B has a pattern, and the message must name that site. The file gives the bare name,
  // the message the full path.
  writeWholeFile(sites, "name,lat,lon,pattern\nA,35.5,-117.5,\nB,35.6,-117.4,omni.ant\n");
  const fs::path reports = folder / "drive.csv";
  writeWholeFile(reports, "lat,lon,dbm\n35.6,-117.4,-90\n");
  RepeaterProfile saved = RepeaterProfile::readJSON(profileText());
  saved.elevationFiles = {first, second};
  const fs::path profile = folder / "site.json";
  writeWholeFile(profile, saved.writeJSON());
  // Reaches the second of two elevation files, so a check that looked only at the first --dem, or
  // only at the spelling, would let it through.
  const fs::path link = folder / "link";
  fs::create_symlink(second.filename(), link);

  using Arguments = std::vector<std::string>;
  const Arguments site = {"--lat", "35.5", "--lon", "-117.5"};
  // Takes its first list by value and returns the longer copy, so `site` stays as it is and calls
  // can be nested.
  const auto with = [](Arguments arguments, const Arguments& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  // The refusal stops before the closing quote of the path, which the comparison in the loop adds.
  const struct {
    Arguments arguments;
    fs::path output;
    std::string refusal;  // the input's description, then its path
  } cases[] = {
      {with({"coverage"}, with(site, {"--dem", first.string(), "--dem", second.string()})), second,
       "--dem \"" + second.string()},
      {with({"coverage"}, with(site, {"--dem", first.string(), "--dem", second.string()})), link,
       "--dem \"" + second.string()},
      {with({"coverage"}, with(site, {"--land-cover", landCover.string()})), landCover,
       "--land-cover \"" + landCover.string()},
      {with({"coverage"}, with(site, {"--land-cover", landCover.string(), "--land-cover-classes", classes.string()})),
       classes, "--land-cover-classes \"" + classes.string()},
      {{"profile", "--profile", profile.string(), "--to-lat", "35.6", "--to-lon", "-117.5"}, first,
       "the profile's elevation file \"" + first.string()},
      {with({"compare", "--reports", reports.string()}, with(site, {"--dem", second.string()})), second,
       "--dem \"" + second.string()},
      {{"network", "--sites", sites.string()}, pattern, "the pattern of site \"B\" \"" + pattern.string()},
      {{"network", "--sites", sites.string(), "--dem", first.string()}, first, "--dem \"" + first.string()},
  };
  for (const auto& c : cases) {
    // Read anew for each case, before the run, because the output is an input that already has
    // content. The same bytes must be there afterwards.
    const std::string before = readWholeFile(c.output);
    RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
    const CliRun run = runCli(with(c.arguments, {"--format", "csv", "-o", c.output.string()}), factory.environment());
    EXPECT_EQ(run.exitCode, 2) << c.refusal;
    EXPECT_EQ(run.err, "vantorel-cli: option --output: \"" + c.output.string() + "\" is the same file as " + c.refusal +
                           "\", which the result would replace\n");
    EXPECT_EQ(readWholeFile(c.output), before) << c.refusal;
    EXPECT_TRUE(factory.requests.empty()) << c.refusal;
  }
}

}  // namespace
}  // namespace vantorel::testing
