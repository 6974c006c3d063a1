// The Longley-Rice options of `coverage` and `profile`: the settings they hand the
// run (read back from the JSON the run writes), the profile's settings beneath them,
// and what they refuse.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/engine/itm/LongleyRiceSettings.h"
#include "core/profile/RepeaterProfile.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

std::vector<std::string> itmCoverage(std::vector<std::string> tail) {
  std::vector<std::string> arguments = {"coverage",  "--lat",     "34.5", "--lon",   "-117.5",
                                        "--bearings", "4",        "--samples", "5", "--model", "longleyRice"};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return arguments;
}

LongleyRiceSettings with(void (*change)(LongleyRiceSettings&)) {
  LongleyRiceSettings settings;
  change(settings);
  return settings;
}

TEST(LongleyRiceOptions, ReachTheRunAsGiven) {
  const struct {
    const char* what;
    std::vector<std::string> flags;
    LongleyRiceSettings expected;
  } cases[] = {
      {"the model's defaults", {}, LongleyRiceSettings{}},
      {"polarization and climate", {"--polarization", "horizontal", "--climate", "desert"},
       with([](LongleyRiceSettings& s) {
         s.polarization = Polarization::horizontal;
         s.climate = RadioClimate::desert;
       })},
      {"refractivity", {"--refractivity", "280.5"}, with([](LongleyRiceSettings& s) {
         s.surfaceRefractivityNUnits = 280.5;
       })},
      {"a ground preset", {"--ground", "seaWater"}, with([](LongleyRiceSettings& s) {
         s.ground = groundConstants(GroundPreset::seaWater);
       })},
      {"custom ground, conductivity kept", {"--ground-permittivity", "7"}, with([](LongleyRiceSettings& s) {
         s.ground = {7.0, 0.005};
       })},
      {"custom ground", {"--ground-conductivity", "0.03", "--ground-permittivity", "30"},
       with([](LongleyRiceSettings& s) { s.ground = {30.0, 0.03}; })},
      {"variability switches", {"--variability", "accidental", "--no-location-variability",
                                "--no-situation-variability"},
       with([](LongleyRiceSettings& s) {
         s.variabilityMode = VariabilityMode::accidental;
         s.noLocationVariability = true;
         s.noSituationVariability = true;
       })},
      {"one percentage", {"--location-percent", "90"}, with([](LongleyRiceSettings& s) {
         s.percentages = TimeLocationSituation{50.0, 90.0, 50.0};
       })},
      {"reliability alone", {"--variability", "mobile", "--reliability-percent", "95"},
       with([](LongleyRiceSettings& s) {
         s.variabilityMode = VariabilityMode::mobile;
         s.percentages = ReliabilityConfidence{95.0, 50.0};
       })},
  };
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun run = runCli(itmCoverage(c.flags), factory.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document.at("longleyRice").get<LongleyRiceSettings>(), c.expected);
    EXPECT_EQ(document.at("bands").at(0).at("id"), "itm.marginal");
  }
  // The other models' output is as it was: no settings.
  const CliRun diffraction = runCli({"coverage", "--lat", "34.5", "--lon", "-117.5", "--bearings", "4", "--samples",
                                     "5"},
                                    factory.environment());
  ASSERT_EQ(diffraction.exitCode, 0) << diffraction.err;
  EXPECT_FALSE(nlohmann::json::parse(diffraction.out).contains("longleyRice"));
}

// A profile's settings stand beneath the flags; a flag changes only what it names.
TEST(LongleyRiceOptions, ThoseOfAProfileAreTheDefaults) {
  TemporaryFolder folder;
  RepeaterProfile profile;
  profile.name = "RepeaterProfile";
  profile.parameters = SiteParameters({34.5, -117.5}, 25.0, 6.0, 50.0, 446.0, 5.0, PropagationModelType::longleyRice,
                                      1.5, 0.0);
  profile.unitSystemRawValue = "Metric (m, km)";
  profile.modelSettings.longleyRice.climate = RadioClimate::equatorial;
  profile.modelSettings.longleyRice.variabilityMode = VariabilityMode::single;
  profile.modelSettings.longleyRice.percentages = ReliabilityConfidence{80.0, 70.0};
  const std::filesystem::path file = folder / "site.json";
  writeWholeFile(file, profile.writeJSON());

  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  const auto settingsOf = [&](std::vector<std::string> flags) {
    std::vector<std::string> arguments = {"coverage", "--profile", file.string(), "--bearings", "4", "--samples", "5"};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    const CliRun run = runCli(arguments, factory.environment());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.exitCode == 0 ? nlohmann::json::parse(run.out).at("longleyRice").get<LongleyRiceSettings>()
                             : LongleyRiceSettings{};
  };
  EXPECT_EQ(settingsOf({}), profile.modelSettings.longleyRice);

  LongleyRiceSettings expected = profile.modelSettings.longleyRice;
  expected.percentages = ReliabilityConfidence{80.0, 99.0};
  EXPECT_EQ(settingsOf({"--confidence-percent", "99"}), expected);
  expected.percentages = TimeLocationSituation{10.0, 50.0, 50.0};
  EXPECT_EQ(settingsOf({"--time-percent", "10"}), expected);
  expected = profile.modelSettings.longleyRice;
  expected.climate = RadioClimate::desert;
  EXPECT_EQ(settingsOf({"--climate", "desert"}), expected);

  // Another model given beside the profile takes no Longley-Rice flag.
  const CliRun other = runCli({"coverage", "--profile", file.string(), "--model", "terrainDiffraction", "--climate",
                               "desert"},
                              factory.environment());
  EXPECT_EQ(other.exitCode, 2);
  EXPECT_EQ(other.err, "vantorel-cli: option --climate needs --model longleyRice\n");
}

TEST(LongleyRiceOptions, AreRefusedWhereTheRunCannotTakeThem) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"coverage", "--lat", "34.5", "--lon", "-117.5", "--ground", "poor"},
       "option --ground needs --model longleyRice"},
      {{"coverage", "--lat", "34.5", "--lon", "-117.5", "--model", "simpleLineOfSight", "--no-situation-variability"},
       "option --no-situation-variability needs --model longleyRice"},
      // Each names the option as typed and its range, in the option's unit.
      {itmCoverage({"--frequency-mhz", "10"}),
       "option --frequency-mhz: 10 is not from 20 to 20000 MHz for the Longley-Rice model"},
      {itmCoverage({"--frequency-mhz", "24000"}),
       "option --frequency-mhz: 24000 is not from 20 to 20000 MHz for the Longley-Rice model"},
      // Taken by the other models, not by this one.
      {itmCoverage({"--antenna-height-m", "0"}),
       "option --antenna-height-m: 0 is not from 0.5 to 3000 m for the Longley-Rice model"},
      {itmCoverage({"--antenna-height-ft", "1"}),
       "option --antenna-height-ft: 1 is not from 1.65 to 9842.51 ft for the Longley-Rice model"},
      {itmCoverage({"--rx-height-m", "-5"}),
       "option --rx-height-m: -5 is not from 0.5 to 3000 m for the Longley-Rice model"},
      {itmCoverage({"--refractivity", "200"}),
       "option --refractivity: 200 is not from 250 to 400 N-units for the Longley-Rice model"},
      {itmCoverage({"--time-percent", "0"}),
       "option --time-percent: 0 is not more than 0 and less than 100 % for the Longley-Rice model"},
      {itmCoverage({"--ground-conductivity", "0"}),
       "option --ground-conductivity: 0 is not more than 0 S/m for the Longley-Rice model"},
      {itmCoverage({"--reliability-percent", "90"}),
       "Reliability and confidence cannot be used with the broadcast variability mode; choose the single, "
       "accidental or mobile mode, or give time, location and situation percentages."},
      {itmCoverage({"--ground-permittivity", "10", "--ground", "good"}),
       "options --ground-permittivity and --ground can't be used together"},
      {itmCoverage({"--situation-percent", "10", "--reliability-percent", "90"}),
       "options --situation-percent and --reliability-percent can't be used together"},
      {itmCoverage({"--refractivity", "N0"}), "option --refractivity: \"N0\" is not a number"},
      // The run's own checks come first.
      {itmCoverage({"--power-w", "0", "--frequency-mhz", "10"}),
       "option --power-w: 0 is not more than 0 and at most 10000000 W"},
  };
  RecordingSourceFactory factory(std::make_shared<FlatTerrain>(100.0));
  for (const auto& c : cases) {
    const CliRun run = runCli(c.arguments, factory.environment());
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_EQ(run.err, "vantorel-cli: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(factory.requests.empty()) << "nothing is looked up for a refused run";
}

// `profile` takes the same options and writes the model's prediction beside its score.
TEST(LongleyRiceOptions, ThePathProfileCarriesThePrediction) {
  RecordingSourceFactory factory(std::make_shared<HillTerrain>(GeoCoordinate(34.5, -117.45), 800.0, 300.0, 1500.0));
  const CliRun run = runCli({"profile", "--lat", "34.5", "--lon", "-117.5", "--to-lat", "34.5", "--to-lon", "-117.4",
                             "--radius-km", "12", "--model", "longleyRice", "--climate", "desert"},
                            factory.environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document.at("longleyRice").at("climate"), "desert");
  const nlohmann::json& prediction = document.at("longleyRicePrediction");
  EXPECT_EQ(prediction.at("propagationMode"), "diffraction");
  EXPECT_EQ(document.at("scoreUnit"), "dBm");
  const double eirpDbm = 10.0 * std::log10(50.0 * 1000.0) + 6.0;
  EXPECT_EQ(document.at("score").get<double>(), eirpDbm - prediction.at("basicTransmissionLossDb").get<double>());
  EXPECT_TRUE(document.at("diffractionEdges").empty());
}

}  // namespace
}  // namespace vantorel::testing
