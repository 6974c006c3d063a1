// The two directions of the link on the command line: --direction, the station
// (--station, --station-power-w) and the repeater's --feedline-loss-db, their
// refusals, and what the files say of them.

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/engine/CoverageCalculator.h"
#include "core/export/CoverageWriters.h"
#include "core/geodesy/GeoMath.h"
#include "core/profile/RepeaterProfile.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

const GeoCoordinate site{34.5, -117.5};

// A hill 3 km north-east of the site, and a weak repeater, so that the bands end at
// distances of their own and the two directions part.
std::shared_ptr<ElevationProviding> hill() {
  return std::make_shared<HillTerrain>(GeoMath::destination(site, 45.0, 3000.0), 400.0, 300.0, 1500.0);
}

std::vector<std::string> coverage(std::vector<std::string> tail) {
  std::vector<std::string> arguments = {"coverage", "--lat", "34.5", "--lon", "-117.5", "--radius-km", "30",
                                        "--power-w", "0.5", "--bearings", "8", "--samples", "40"};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return arguments;
}

class CoverageDirection : public ::testing::Test {
 protected:
  CliRun run(const std::vector<std::string>& arguments) { return runCli(arguments, factory.environment()); }
  nlohmann::json json(const std::vector<std::string>& arguments) {
    const CliRun result = run(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return nlohmann::json::parse(result.out);
  }
  // The calculator's own run of the same inputs in `direction`, as JSON.
  std::string expected(const std::vector<std::string>& arguments, LinkDirection direction) {
    const cli::RunInputs inputs =
        cli::resolveRunInputs(cli::parseCoverageArguments(std::span(arguments).subspan(1)));
    CoverageCalculator calculator(terrain);
    calculator.bearingCount = inputs.bearingCount;
    calculator.samplesPerBearing = inputs.samplesPerBearing;
    calculator.direction = direction;
    std::ostringstream out;
    writeCoverage(out, CoverageFormat::json, calculator.computeCoverage(inputs.parameters, inputs.modelSettings));
    return out.str();
  }

  std::shared_ptr<ElevationProviding> terrain = hill();
  RecordingSourceFactory factory{terrain};
  TemporaryFolder folder;
};

// Talk-out is the default, to the byte; each direction is the calculator's run in
// it. The 5 W handheld talks in 10 dB above this 0.5 W repeater, so talk-in reaches
// at least as far as talk-out, and both ways is talk-out.
TEST_F(CoverageDirection, EachDirectionIsTheCalculatorsRunInIt) {
  const CliRun plain = run(coverage({}));
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(run(coverage({"--direction", "out"})).out, plain.out);
  EXPECT_EQ(plain.out, expected(coverage({}), LinkDirection::talkOut));
  const nlohmann::json out = nlohmann::json::parse(plain.out);
  EXPECT_EQ(out.at("direction"), "out");
  EXPECT_EQ(out.at("station"), "handheld");

  const nlohmann::json in = json(coverage({"--direction", "in"}));
  const nlohmann::json both = json(coverage({"--direction", "both"}));
  EXPECT_EQ(in.dump(2) + "\n", expected(coverage({}), LinkDirection::talkIn));
  EXPECT_EQ(in.at("direction"), "in");
  EXPECT_EQ(both.at("direction"), "both");
  bool parted = false;
  for (std::size_t i = 0; i < out.at("bearingSamples").size(); ++i) {
    for (const auto& [band, reachOut] : out.at("bearingSamples").at(i).at("bandBoundaries").items()) {
      const double reachIn = in.at("bearingSamples").at(i).at("bandBoundaries").at(band).get<double>();
      const double reachBoth = both.at("bearingSamples").at(i).at("bandBoundaries").at(band).get<double>();
      EXPECT_GE(reachIn, reachOut.get<double>()) << band;
      EXPECT_EQ(reachBoth, reachOut.get<double>()) << "the repeater is the weaker way everywhere";
      parted |= reachIn > reachOut.get<double>();
    }
  }
  EXPECT_TRUE(parted) << "the 10 dB between the two ways should move some band";
}

// A preset sets the station's three values; each flag beside it overrides its own.
// The feed line lowers both ways alike.
TEST_F(CoverageDirection, StationPresetsAndTheFlagsBesideThem) {
  const struct {
    std::vector<std::string> tail;
    double powerWatts, gainDbi, heightMeters;
    const char* station;
  } cases[] = {
      {{}, 5.0, 0.0, 1.5, "handheld"},
      {{"--station", "handheld"}, 5.0, 0.0, 1.5, "handheld"},
      {{"--station", "mobile"}, 50.0, 3.0, 1.5, "mobile"},
      {{"--station", "base"}, 50.0, 4.5, 10.0, "base"},
      {{"--rx-height-m", "10", "--station", "mobile"}, 50.0, 3.0, 10.0, "custom"},
      {{"--station", "base", "--station-power-w", "100", "--rx-gain-dbi", "6"}, 100.0, 6.0, 10.0, "custom"},
      {{"--station-power-w", "50", "--rx-gain-dbi", "3"}, 50.0, 3.0, 1.5, "mobile"},
      {{"--station", "mobile", "--rx-height-ft", "10"}, 50.0, 3.0, 3.048, "custom"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = coverage(c.tail);
    const nlohmann::json document = json(arguments);
    const SiteParameters parameters = document.at("siteParameters").get<SiteParameters>();
    EXPECT_EQ(parameters.stationTransmitPowerWatts, c.powerWatts) << c.station;
    EXPECT_EQ(parameters.receiverAntennaGainDbi, c.gainDbi) << c.station;
    EXPECT_NEAR(parameters.receiverHeightAboveGroundMeters, c.heightMeters, 1e-12) << c.station;
    EXPECT_EQ(document.at("station"), c.station);
  }
  const nlohmann::json lossy = json(coverage({"--feedline-loss-db", "2.5"}));
  EXPECT_EQ(lossy.at("siteParameters").at("feedLineLossDb"), 2.5);
}

struct RefusedFlag {
  const char* name;
  std::vector<std::string> tail;
  const char* message;
};

class CoverageDirectionRefusal : public ::testing::TestWithParam<RefusedFlag> {};

// Exit 2 before any terrain is asked for, naming the option and what it takes.
TEST_P(CoverageDirectionRefusal, NamesTheOptionAndTheRange) {
  RecordingSourceFactory factory(hill());
  for (const char* command : {"coverage", "profile"}) {
    std::vector<std::string> arguments = coverage(GetParam().tail);
    arguments.front() = command;
    if (std::string(command) == "profile") arguments.insert(arguments.end(), {"--to-lat", "34.6", "--to-lon", "-117.5"});
    const CliRun result = runCli(arguments, factory.environment());
    EXPECT_EQ(result.exitCode, 2) << command;
    EXPECT_EQ(result.err, "vantorel-cli: " + std::string(GetParam().message) + "\n") << command;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_TRUE(factory.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Flags, CoverageDirectionRefusal,
    ::testing::Values(
        RefusedFlag{"feedLinePast30", {"--feedline-loss-db", "30.5"}, "option --feedline-loss-db: 30.5 is not from 0 to 30 dB"},
        RefusedFlag{"feedLineNegative", {"--feedline-loss-db", "-1"}, "option --feedline-loss-db: -1 is not from 0 to 30 dB"},
        RefusedFlag{"feedLineNotANumber", {"--feedline-loss-db", "lots"}, "option --feedline-loss-db: \"lots\" is not a number"},
        RefusedFlag{"stationSilent", {"--station-power-w", "0"},
                    "option --station-power-w: 0 is not more than 0 and at most 1000 W"},
        RefusedFlag{"stationPast1kW", {"--station-power-w", "1500"},
                    "option --station-power-w: 1500 is not more than 0 and at most 1000 W"},
        RefusedFlag{"unknownPreset", {"--station", "walkie"},
                    "option --station: \"walkie\" is not handheld, mobile or base"},
        RefusedFlag{"unknownDirection", {"--direction", "sideways"},
                    "option --direction: \"sideways\" is not out, in or both"},
        RefusedFlag{"directionCapitalised", {"--direction", "Both"},
                    "option --direction: \"Both\" is not out, in or both"}),
    [](const auto& info) { return std::string(info.param.name); });

// A profile brings its station and its direction; --direction beside it wins, and a
// profile saved before either existed runs as it did: the receiver it held, talk-out.
TEST_F(CoverageDirection, AProfileBringsItsStationAndDirection) {
  RepeaterProfile profile;
  profile.name = "RepeaterProfile";
  profile.savedAt = std::chrono::sys_seconds(std::chrono::seconds(1748786587));
  profile.parameters = RunDefaults::parameters(site);
  profile.parameters.maxAnalysisRangeKm = 30.0;
  profile.parameters.transmitPowerWatts = 0.5;
  applyStationPreset(profile.parameters, StationPreset::mobile);
  profile.parameters.feedLineLossDb = 1.0;
  profile.unitSystemRawValue = "Metric (m, km)";
  profile.direction = LinkDirection::bothWays;
  const std::string file = (folder / "site.json").string();
  writeWholeFile(file, profile.writeJSON());
  const std::vector<std::string> fan = {"coverage", "--bearings", "8", "--samples", "40", "--profile", file};

  const nlohmann::json fromProfile = json(fan);
  EXPECT_EQ(fromProfile.at("direction"), "both");
  EXPECT_EQ(fromProfile.at("station"), "mobile");
  EXPECT_EQ(fromProfile.at("siteParameters").get<SiteParameters>(), profile.parameters);
  std::vector<std::string> overridden = fan;
  overridden.insert(overridden.end(), {"--direction", "in", "--station", "handheld"});
  const nlohmann::json flagged = json(overridden);
  EXPECT_EQ(flagged.at("direction"), "in");
  EXPECT_EQ(flagged.at("station"), "handheld");
  EXPECT_EQ(flagged.at("siteParameters").at("feedLineLossDb"), 1.0);

  // The same site as the program wrote it before: nine parameters, no direction.
  nlohmann::json earlier = nlohmann::json::parse(profile.writeJSON());
  earlier.erase("direction");
  earlier.at("parameters").erase("feedLineLossDb");
  earlier.at("parameters").erase("stationTransmitPowerWatts");
  writeWholeFile(file, earlier.dump(2));
  const CliRun old = run(fan);
  ASSERT_EQ(old.exitCode, 0) << old.err;
  std::vector<std::string> same = coverage({"--rx-gain-dbi", "3"});
  same.insert(same.end(), {"--direction", "out"});
  EXPECT_EQ(nlohmann::json::parse(old.out).at("bearingSamples"), json(same).at("bearingSamples"));
  EXPECT_EQ(nlohmann::json::parse(old.out).at("direction"), "out");
}

// The profile command gives both levels whatever its direction, and scores in it.
TEST_F(CoverageDirection, AProfileGivesBothLevels) {
  const GeoCoordinate to = GeoMath::destination(site, 45.0, 6000.0);
  const auto profileTo = [&](std::vector<std::string> tail) {
    std::vector<std::string> arguments = coverage(tail);
    arguments.front() = "profile";
    arguments.insert(arguments.end(), {"--to-lat", formatRoundTrip(to.latitude), "--to-lon", formatRoundTrip(to.longitude)});
    return json(arguments);
  };
  const nlohmann::json out = profileTo({});
  const nlohmann::json in = profileTo({"--direction", "in"});
  const nlohmann::json both = profileTo({"--direction", "both"});
  EXPECT_EQ(out.at("direction"), "out");
  EXPECT_EQ(out.at("score"), out.at("talkOutLevelDbm"));
  EXPECT_EQ(in.at("score"), in.at("talkInLevelDbm"));
  EXPECT_EQ(in.at("talkOutLevelDbm"), out.at("talkOutLevelDbm"));
  EXPECT_EQ(both.at("score").get<double>(),
            std::min(both.at("talkOutLevelDbm").get<double>(), both.at("talkInLevelDbm").get<double>()));
  // The 0.5 W repeater against the 5 W handheld, both on their own antennas.
  EXPECT_NEAR(out.at("talkOutLevelDbm").get<double>() - out.at("talkInLevelDbm").get<double>(), -10.0, 1e-9);
  const nlohmann::json clearance = profileTo({"--model", "simpleLineOfSight", "--direction", "in"});
  EXPECT_TRUE(clearance.at("talkOutLevelDbm").is_null());
  EXPECT_TRUE(clearance.at("talkInLevelDbm").is_null());
}

}  // namespace
}  // namespace vantorel::testing
