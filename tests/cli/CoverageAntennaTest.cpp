// `vantorel-cli coverage --pattern FILE --azimuth DEG --downtilt DEG`: a directional
// antenna from a pattern file or from the profile, its vertical cut, and the
// refusals around them.

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/run/RunDefaults.h"
#include <nlohmann/json.hpp>

#include "core/export/CoverageWriters.h"
#include "core/antenna/AntennaPattern.h"
#include "core/engine/CoverageCalculator.h"
#include "core/engine/PathProfileCalculator.h"
#include "core/engine/PropagationModelFactory.h"
#include "core/geodesy/GeoMath.h"
#include "core/profile/RepeaterProfile.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

// The starting values of a window or a run, the station a handheld.
const SiteParameters site = RunDefaults::parameters(GeoCoordinate(36.5, -118.25));

// Line 1 NAME, 2 HORIZONTAL, 3 + d the angle d. `backLossDb` behind the antenna.
std::string sectorFile(const std::string& name, double backLossDb) {
  std::string text = "NAME " + name + "\nHORIZONTAL 360\n";
  for (int degree = 0; degree < 360; ++degree) {
    const int off = degree <= 180 ? degree : 360 - degree;
    text += std::to_string(degree) + " " + (off <= 60 ? "0" : std::to_string(backLossDb)) + "\n";
  }
  return text;
}

// The sector's horizontal cut and a vertical one that loses 2 dB a degree off the
// horizon ahead, up to 30 dB: a beam narrow enough to tell a tilt.
std::string tiltableFile(const std::string& name) {
  std::string text = sectorFile(name, 25.0) + "VERTICAL 360\n";
  for (int degree = 0; degree < 360; ++degree) {
    const int off = degree <= 180 ? std::min(degree, 180 - degree) : std::min(degree - 180, 360 - degree);
    text += std::to_string(degree) + " " + std::to_string(std::min(2.0 * off, 30.0)) + "\n";
  }
  return text;
}

class CoverageWithAntenna : public ::testing::Test {
 protected:
  void SetUp() override {
    writeWholeFile(folder / "sector.ant", sectorFile("Sector", 25.0));
    writeWholeFile(folder / "deep.ant", sectorFile("Deep", 40.0));
    writeWholeFile(folder / "tiltable.ant", tiltableFile("Tiltable"));
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  // A profile of `site`, with a directional antenna when given.
  std::string writeProfile(const std::optional<DirectionalAntenna>& antenna) {
    RepeaterProfile profile;
    profile.name = "RepeaterProfile";
    profile.savedAt = std::chrono::sys_seconds(std::chrono::seconds(1748786587));
    profile.parameters = site;
    profile.unitSystemRawValue = "Metric (m, km)";
    profile.directionalAntenna = antenna;
    const std::string file = path(antenna ? "directional.json" : "omni.json");
    writeWholeFile(file, profile.writeJSON());
    return file;
  }

  CliRun run(std::vector<std::string> tail, bool withSite = true) {
    std::vector<std::string> arguments = {"coverage", "--bearings", "12", "--samples", "40"};
    if (withSite) {
      arguments.insert(arguments.end(), {"--lat", "36.5", "--lon", "-118.25"});
    }
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return runCli(arguments, factory.environment());
  }

  // The JSON the tool should print for `site` with the pattern file turned to
  // `azimuth`, or omnidirectional: the horizontal cut alone, as before vertical
  // cuts were read.
  std::string expected(const std::optional<std::string>& patternFile, double azimuth) const {
    CoverageCalculator calculator(terrain);
    calculator.bearingCount = 12;
    calculator.samplesPerBearing = 40;
    CoverageResult result;
    if (patternFile) {
      const auto model = PropagationModelFactory::make(site.propagationModel);
      result = calculator.computeCoverage(
          site, *model, bands(site.propagationModel),
          makeGainOffsetFunction(std::make_shared<const AntennaPattern>(AntennaPattern::readFile(path(*patternFile))),
                                 azimuth),
          {});
    } else {
      result = calculator.computeCoverage(site);
    }
    std::ostringstream out;
    vantorel::writeCoverage(out, vantorel::CoverageFormat::json, result);
    return out.str();
  }

  // The same with both cuts of the pattern file, leaned `downtilt`, and the result
  // saying so.
  std::string expectedTilted(const std::string& patternFile, double azimuth, double downtilt,
                             bool withVerticalPattern = true) const {
    CoverageCalculator calculator(terrain);
    calculator.bearingCount = 12;
    calculator.samplesPerBearing = 40;
    const DirectionalAntenna antenna{AntennaPattern::readFile(path(patternFile)), azimuth, downtilt};
    CoverageResult result = calculator.computeCoverage(
        site, makeAntennaOffsets(std::make_shared<const AntennaPattern>(antenna.pattern), azimuth, downtilt,
                                 withVerticalPattern));
    result.antennaTilt = antennaTiltOf(antenna, withVerticalPattern, site.propagationModel);
    std::ostringstream out;
    vantorel::writeCoverage(out, vantorel::CoverageFormat::json, result);
    return out.str();
  }

  TemporaryFolder folder;
  std::shared_ptr<RidgeTerrain> terrain = std::make_shared<RidgeTerrain>(-118.0, 600.0, 0.02);
  RecordingSourceFactory factory{terrain};
};

TEST_F(CoverageWithAntenna, APatternFileTurnedToTheAzimuthShapesTheRun) {
  const struct {
    std::vector<std::string> flags;
    std::optional<std::string> pattern;
    double azimuth;
  } cases[] = {
      {{"--pattern", path("sector.ant"), "--azimuth", "90"}, "sector.ant", 90.0},
      {{"--azimuth=271.5", "--pattern=" + path("sector.ant")}, "sector.ant", 271.5},
      {{"--pattern", path("sector.ant")}, "sector.ant", 0.0},  // azimuth defaults to north
      {{}, std::nullopt, 0.0},
  };
  for (const auto& c : cases) {
    const CliRun result = run(c.flags);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, expected(c.pattern, c.azimuth)) << (c.pattern ? *c.pattern : "omni") << " " << c.azimuth;
  }
  // The pattern matters: behind the antenna the run differs from omnidirectional.
  EXPECT_NE(expected("sector.ant", 90.0), expected(std::nullopt, 0.0));
  EXPECT_NE(expected("sector.ant", 90.0), expected("sector.ant", 0.0));
}

// A pattern file's GAIN line is the peak gain unless --antenna-gain-dbi is given;
// the tool says which of the two the run takes.
TEST_F(CoverageWithAntenna, AFilesGainLineIsThePeakUnlessAGainIsGiven) {
  writeWholeFile(folder / "gain.ant", "GAIN 10 dBd\n" + sectorFile("Gained", 25.0));
  const struct {
    std::vector<std::string> flags;
    double gainDbi;
    std::string note;
  } cases[] = {
      {{"--pattern", path("gain.ant")}, 12.15,
       "vantorel-cli: note: the peak gain is the GAIN line of gain.ant (12.15 dBi); --antenna-gain-dbi sets another.\n"},
      {{"--pattern", path("gain.ant"), "--antenna-gain-dbi", "3"}, 3.0,
       "vantorel-cli: note: the peak gain is --antenna-gain-dbi 3 dBi; the GAIN line of gain.ant (12.15 dBi) is not "
       "used.\n"},
      {{"--pattern", path("sector.ant")}, 6.0, ""},  // no GAIN line: the starting value
  };
  for (const auto& c : cases) {
    const CliRun result = run(c.flags);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nlohmann::json::parse(result.out).at("siteParameters").at("antennaGainDbi").get<double>(), c.gainDbi);
    EXPECT_EQ(result.err, c.note);
  }
}

// A GAIN line no run takes is refused naming the file's line, not an option never
// given; --antenna-gain-dbi beside it runs.
TEST_F(CoverageWithAntenna, AFilesGainLineBeyondTheBoundsIsRefusedNamingTheFile) {
  writeWholeFile(folder / "huge.ant", "GAIN 100 dBi\n" + sectorFile("Huge", 25.0));
  const CliRun refused = run({"--pattern", path("huge.ant")});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err,
            "vantorel-cli: option --pattern: the GAIN line of huge.ant (100 dBi) is not from -30 to 60 dBi; "
            "--antenna-gain-dbi sets another\n");
  EXPECT_EQ(run({"--pattern", path("huge.ant"), "--antenna-gain-dbi", "8"}).exitCode, 0);
}

TEST_F(CoverageWithAntenna, AProfileBringsItsPatternUnlessFlagsOverrideIt) {
  const DirectionalAntenna saved{AntennaPattern::readFile(path("sector.ant")), 90.0};
  const std::string directional = writeProfile(saved);
  const std::string omni = writeProfile(std::nullopt);
  const struct {
    const char* what;
    std::vector<std::string> flags;
    std::optional<std::string> pattern;
    double azimuth;
  } cases[] = {
      {"the profile's pattern and azimuth", {"--profile", directional}, "sector.ant", 90.0},
      {"a new azimuth for the profile's pattern", {"--profile", directional, "--azimuth", "180"}, "sector.ant", 180.0},
      {"another pattern at the profile's azimuth", {"--profile", directional, "--pattern", path("deep.ant")},
       "deep.ant", 90.0},
      {"another pattern and azimuth",
       {"--profile", directional, "--pattern", path("deep.ant"), "--azimuth", "45"},
       "deep.ant",
       45.0},
      {"an omnidirectional profile", {"--profile", omni}, std::nullopt, 0.0},
      {"an omnidirectional profile with a pattern", {"--profile", omni, "--pattern", path("deep.ant")}, "deep.ant",
       0.0},
  };
  for (const auto& c : cases) {
    const CliRun result = run(c.flags, false);
    ASSERT_EQ(result.exitCode, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, expected(c.pattern, c.azimuth)) << c.what;
  }
}

TEST_F(CoverageWithAntenna, AVerticalCutEntersTheRunLeanedByTheDowntilt) {
  const struct {
    const char* what;
    std::vector<std::string> flags;
    double azimuth, downtilt;
    bool withVerticalPattern;
  } cases[] = {
      {"level", {"--pattern", path("tiltable.ant"), "--azimuth", "90"}, 90.0, 0.0, true},
      {"tilted down", {"--pattern", path("tiltable.ant"), "--azimuth", "90", "--downtilt", "6"}, 90.0, 6.0, true},
      {"tilted up, north", {"--downtilt=-2.5", "--pattern", path("tiltable.ant")}, 0.0, -2.5, true},
      {"the cut left out", {"--pattern", path("tiltable.ant"), "--downtilt", "6", "--no-vertical-pattern"}, 0.0, 6.0,
       false},
  };
  for (const auto& c : cases) {
    const CliRun result = run(c.flags);
    ASSERT_EQ(result.exitCode, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, expectedTilted("tiltable.ant", c.azimuth, c.downtilt, c.withVerticalPattern)) << c.what;
    const nlohmann::json tilt = nlohmann::json::parse(result.out).at("antennaTilt");
    EXPECT_EQ(tilt.at("downtiltDegrees").get<double>(), c.downtilt) << c.what;
    EXPECT_EQ(tilt.at("verticalPatternUsed").get<bool>(), c.withVerticalPattern) << c.what;
  }
  // The cut and the tilt matter; left out, the run is the horizontal cut's alone.
  EXPECT_NE(expectedTilted("tiltable.ant", 90.0, 6.0), expectedTilted("tiltable.ant", 90.0, 0.0));
  const auto reaches = [](const std::string& json) { return nlohmann::json::parse(json).at("bearingSamples"); };
  EXPECT_EQ(reaches(run({"--pattern", path("tiltable.ant"), "--no-vertical-pattern"}).out),
            reaches(expected("tiltable.ant", 0.0)));
}

// A pattern file without a VERTICAL block gives the run it always gave, byte for
// byte; a tilt then changes no reach, and the tool says why.
TEST_F(CoverageWithAntenna, AFileWithoutAVerticalBlockChangesNothing) {
  const CliRun plain = run({"--pattern", path("sector.ant"), "--azimuth", "90"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, expected("sector.ant", 90.0));
  EXPECT_EQ(plain.err, "");

  const CliRun tilted = run({"--pattern", path("sector.ant"), "--azimuth", "90", "--downtilt", "6"});
  ASSERT_EQ(tilted.exitCode, 0) << tilted.err;
  nlohmann::json document = nlohmann::json::parse(tilted.out);
  EXPECT_EQ(document.at("antennaTilt"), (nlohmann::json{{"downtiltDegrees", 6.0}, {"verticalPatternUsed", false}}));
  document.erase("antennaTilt");
  EXPECT_EQ(document, nlohmann::json::parse(plain.out));
  EXPECT_EQ(tilted.err,
            "vantorel-cli: note: the antenna pattern has no VERTICAL block, so the downtilt of 6 degrees changes "
            "nothing.\n");
  const CliRun leftOut = run({"--pattern", path("tiltable.ant"), "--downtilt", "6", "--no-vertical-pattern"});
  EXPECT_EQ(leftOut.err,
            "vantorel-cli: note: --no-vertical-pattern leaves the pattern's vertical cut out, so the downtilt of 6 "
            "degrees changes nothing.\n");
}

TEST_F(CoverageWithAntenna, AProfileBringsItsTiltUnlessTheFlagReplacesIt) {
  const std::string tilted = writeProfile(DirectionalAntenna{AntennaPattern::readFile(path("tiltable.ant")), 90.0, 4.0});
  const struct {
    const char* what;
    std::vector<std::string> flags;
    double downtilt;
  } cases[] = {
      {"the profile's", {"--profile", tilted}, 4.0},
      {"a new tilt", {"--profile", tilted, "--downtilt", "-1"}, -1.0},
      {"another pattern keeps the profile's tilt", {"--profile", tilted, "--pattern", path("tiltable.ant")}, 4.0},
  };
  for (const auto& c : cases) {
    const CliRun result = run(c.flags, false);
    ASSERT_EQ(result.exitCode, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, expectedTilted("tiltable.ant", 90.0, c.downtilt)) << c.what;
  }
}

TEST_F(CoverageWithAntenna, RefusalsNameTheProblem) {
  writeWholeFile(folder / "bad.ant", [] {
    std::string text = sectorFile("Bad", 25.0);
    return text.replace(text.find("\n10 0\n"), 6, "\n10 -3\n");  // line 13
  }());
  const std::string omni = writeProfile(std::nullopt);
  const struct {
    const char* what;
    std::vector<std::string> flags;
    bool withSite;
    int exitCode;
    std::string message;
  } cases[] = {
      {"azimuth alone", {"--azimuth", "90"}, true, 2, "option --azimuth needs --pattern FILE"},
      {"azimuth of a full turn", {"--pattern", path("sector.ant"), "--azimuth", "360"}, true, 2,
       "option --azimuth: 360 is not at least 0 and less than 360 degrees"},
      {"negative azimuth", {"--pattern", path("sector.ant"), "--azimuth", "-1"}, true, 2,
       "option --azimuth: -1 is not at least 0 and less than 360 degrees"},
      {"azimuth not a number", {"--pattern", path("sector.ant"), "--azimuth", "east"}, true, 2,
       "option --azimuth: \"east\" is not a number"},
      {"azimuth nan", {"--pattern", path("sector.ant"), "--azimuth", "nan"}, true, 2,
       "option --azimuth: \"nan\" is not a number"},
      {"empty pattern name", {"--pattern", ""}, true, 2, "option --pattern needs a file name"},
      {"azimuth for a profile without a pattern", {"--profile", omni, "--azimuth", "90"}, false, 2,
       "option --azimuth needs --pattern FILE (the profile has no antenna pattern)"},
      {"downtilt alone", {"--downtilt", "6"}, true, 2, "option --downtilt needs --pattern FILE"},
      {"no vertical pattern alone", {"--no-vertical-pattern"}, true, 2,
       "option --no-vertical-pattern needs --pattern FILE"},
      {"downtilt past 30", {"--pattern", path("tiltable.ant"), "--downtilt", "30.5"}, true, 2,
       "option --downtilt: 30.5 is not from -30 to 30 degrees"},
      {"uptilt past 30", {"--pattern", path("tiltable.ant"), "--downtilt", "-45"}, true, 2,
       "option --downtilt: -45 is not from -30 to 30 degrees"},
      {"downtilt not a number", {"--pattern", path("tiltable.ant"), "--downtilt", "6deg"}, true, 2,
       "option --downtilt: \"6deg\" is not a number"},
      {"downtilt for a profile without a pattern", {"--profile", omni, "--downtilt", "6"}, false, 2,
       "option --downtilt needs --pattern FILE (the profile has no antenna pattern)"},
      {"no vertical pattern for a profile without a pattern", {"--profile", omni, "--no-vertical-pattern"}, false, 2,
       "option --no-vertical-pattern needs --pattern FILE (the profile has no antenna pattern)"},
      {"malformed pattern", {"--pattern", path("bad.ant")}, true, 1,
       "Couldn't load antenna pattern " + path("bad.ant") +
           ": line 13: the loss -3 is negative (losses are dB below the peak, 0 or more)"},
      // A file name that is not UTF-8 is shown byte by byte, not passed on raw.
      {"missing pattern named in Latin-1", {"--pattern", path("M\xFCller.ant")}, true, 1,
       "Couldn't load antenna pattern " + path("M\\xFCller.ant") + ": can't open the file: No such file or directory"},
      {"missing pattern", {"--pattern", path("absent.ant")}, true, 1,
       "Couldn't load antenna pattern " + path("absent.ant") + ": can't open the file: No such file or directory"},
  };
  for (const auto& c : cases) {
    const CliRun result = run(c.flags, c.withSite);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(result.err, "vantorel-cli: " + c.message + "\n") << c.what;
    EXPECT_EQ(result.out, "") << c.what;
  }
  EXPECT_TRUE(factory.requests.empty());  // nothing was calculated
}

// `profile` takes the same antenna as `coverage`: its score is the engine's with
// the pattern's offset on the path's bearing, so it agrees with the narrowed wedges.
TEST_F(CoverageWithAntenna, APathProfileScoresWithThePatternOnItsBearing) {
  const GeoCoordinate to = GeoMath::destination(site.location, 90.0, 15000.0);
  const auto profileScore = [&](std::vector<std::string> tail) {
    std::vector<std::string> arguments = {"profile", "--lat", "36.5", "--lon", "-118.25",
                                          "--to-lat", vantorel::formatRoundTrip(to.latitude),
                                          "--to-lon", vantorel::formatRoundTrip(to.longitude)};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    const CliRun result = runCli(arguments, factory.environment());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return nlohmann::json::parse(result.out).at("score").get<double>();
  };
  const auto engineScore = [&](const std::optional<DirectionalAntenna>& antenna) {
    AntennaOffsets offset;
    if (antenna) {
      offset = makeGainOffsetFunction(std::make_shared<const AntennaPattern>(antenna->pattern), antenna->azimuthDegrees);
    }
    return PathProfileCalculator(terrain).computeProfile(site, to, offset).score;
  };
  const AntennaPattern sector = AntennaPattern::readFile(path("sector.ant"));
  const double facing = profileScore({"--pattern", path("sector.ant"), "--azimuth", "90"});
  const double behind = profileScore({"--pattern", path("sector.ant"), "--azimuth", "270"});
  EXPECT_EQ(facing, engineScore(DirectionalAntenna{sector, 90.0}));
  EXPECT_EQ(behind, engineScore(DirectionalAntenna{sector, 270.0}));
  EXPECT_EQ(profileScore({}), engineScore(std::nullopt));
  EXPECT_EQ(facing, engineScore(std::nullopt));  // no loss on the boresight
  EXPECT_NEAR(facing - behind, 25.0, 1e-9);      // the sector file's back loss
}

// `profile` says where its point lies in the vertical cut and what that costs, as
// the engine reckons it for the path.
TEST_F(CoverageWithAntenna, APathProfileGivesTheAngleAndTheVerticalLossAtItsPoint) {
  const GeoCoordinate to = GeoMath::destination(site.location, 90.0, 15000.0);
  const auto profileJSON = [&](std::vector<std::string> tail) {
    std::vector<std::string> arguments = {"profile", "--lat", "36.5", "--lon", "-118.25",
                                          "--to-lat", vantorel::formatRoundTrip(to.latitude),
                                          "--to-lon", vantorel::formatRoundTrip(to.longitude)};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    const CliRun result = runCli(arguments, factory.environment());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return nlohmann::json::parse(result.out);
  };
  const auto pattern = std::make_shared<const AntennaPattern>(AntennaPattern::readFile(path("tiltable.ant")));
  const PathProfile engine =
      PathProfileCalculator(terrain).computeProfile(site, to, makeAntennaOffsets(pattern, 90.0, 6.0));
  ASSERT_TRUE(engine.verticalPattern.has_value());
  const nlohmann::json tilted = profileJSON({"--pattern", path("tiltable.ant"), "--azimuth", "90", "--downtilt", "6"});
  EXPECT_EQ(tilted.at("verticalPattern").at("depressionDegrees").get<double>(),
            engine.verticalPattern->depressionDegrees);
  EXPECT_EQ(tilted.at("verticalPattern").at("lossDb").get<double>(), engine.verticalPattern->lossDb);
  EXPECT_EQ(tilted.at("score").get<double>(), engine.score);
  EXPECT_GT(engine.verticalPattern->lossDb, 0.0);
  // Without a vertical cut there is nothing to say.
  EXPECT_FALSE(profileJSON({"--pattern", path("sector.ant")}).contains("verticalPattern"));
  EXPECT_FALSE(profileJSON({"--pattern", path("tiltable.ant"), "--no-vertical-pattern"}).contains("verticalPattern"));
}

TEST(CoverageWithAntennaUsage, TheUsageTextNamesTheFlags) {
  const std::string text = cli::usageText(cli::CommandEnvironment{});
  EXPECT_NE(text.find("  --pattern FILE "), std::string::npos);
  EXPECT_NE(text.find("  --azimuth DEG "), std::string::npos);
  EXPECT_NE(text.find("  --downtilt DEG "), std::string::npos);
  EXPECT_NE(text.find("  --no-vertical-pattern "), std::string::npos);
}

}  // namespace
}  // namespace vantorel::testing
