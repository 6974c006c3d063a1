// --calibration-offset-db on `coverage` and `profile`: the level carries it, the
// outputs say so only when it is there, a profile brings its own and the flag
// overrides it, and values a run refuses are refused naming the option or the file.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/engine/PathProfileCalculator.h"
#include "core/export/CoverageWriters.h"
#include "core/geodesy/GeoMath.h"
#include "core/profile/RepeaterProfile.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

// Runs the coverage and profile commands over a synthetic hill and reads the level back from their
// JSON. The expected level comes from calling PathProfileCalculator directly on the same terrain
// and parameters, with no offset. A test then adds its offset to that number and compares. Both
// sides have to describe the same link, so the point here, the far end and the site parameters
// below belong together.
const GeoCoordinate site{34.5, -117.5};
// The far end is 9 km due east, inside the 12 km radius, and the hill at 5 km stands in the path
// between the two. This must stay below the site, from which it is computed when the program
// starts.
const GeoCoordinate destination = GeoMath::destination(site, 90.0, 9000.0);

// Each call makes a new object with the same figures, so the command and the direct calculation
// see identical ground.
std::shared_ptr<ElevationProviding> hill() {
  return std::make_shared<HillTerrain>(GeoMath::destination(site, 90.0, 5000.0), 800.0, 300.0, 1500.0);
}

// The coordinates are written so that they read back as the same doubles. The exact comparisons of
// scores depend on that, because a rounded destination would be a slightly different path.
std::vector<std::string> profileRun(std::vector<std::string> tail = {}) {
  std::vector<std::string> arguments = {"profile",     "--lat",  "34.5",
                                        "--lon",       "-117.5", "--to-lat",
                                        formatRoundTrip(destination.latitude), "--to-lon",
                                        formatRoundTrip(destination.longitude), "--radius-km", "12"};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  return arguments;
}

double plainScore(PropagationModelType model) {
  // The command lines name only the coordinates, the radius and sometimes the model, so the other
  // values here have to equal the command's defaults. If a default changes, this line must follow.
  const SiteParameters parameters(site, 30.48, 6.0, 50.0, 146.52, 12.0, model, 1.5, 0.0);
  return PathProfileCalculator(hill()).computeProfile(parameters, destination).score;
}

class CalibrationOffsetFlag : public ::testing::Test {
 protected:
  CliRun run(const std::vector<std::string>& arguments) { return runCli(arguments, factory.environment()); }
  // A function that returns a value can't use ASSERT, so a failed run is noted with its error text
  // and parsing is still tried; parse throws if the output is not JSON.
  nlohmann::json json(const std::vector<std::string>& arguments) {
    const CliRun result = run(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return nlohmann::json::parse(result.out);
  }

  RecordingSourceFactory factory{hill()};
  TemporaryFolder folder;
};

TEST_F(CalibrationOffsetFlag, TheProfilesLevelCarriesTheOffset) {
  for (const auto model : {PropagationModelType::terrainDiffraction, PropagationModelType::longleyRice}) {
    const nlohmann::json plain = json(profileRun({"--model", std::string(rawValue(model))}));
    const nlohmann::json calibrated =
        json(profileRun({"--model", std::string(rawValue(model)), "--calibration-offset-db", "-4.5"}));
    // Without an offset the two scores must agree exactly. With one, the addition is allowed a
    // rounding error of 1e-9.
    EXPECT_EQ(plain.at("score").get<double>(), plainScore(model));
    // The key is left out altogether when no offset applies, and is not written as 0.
    EXPECT_FALSE(plain.contains("calibrationOffsetDb"));
    EXPECT_NEAR(calibrated.at("score").get<double>(), plainScore(model) - 4.5, 1e-9) << rawValue(model);
    EXPECT_EQ(calibrated.at("calibrationOffsetDb").get<double>(), -4.5);
  }
}

// A clearance is no level: the offset is accepted (a profile may carry one) and
// changes nothing, and the output does not claim it.
TEST_F(CalibrationOffsetFlag, AClearanceIsNotCorrected) {
  const nlohmann::json clearance =
      json(profileRun({"--model", "simpleLineOfSight", "--calibration-offset-db", "10"}));
  // Exact equality: had the 10 been added to the clearance, it would show here.
  EXPECT_EQ(clearance.at("score").get<double>(), plainScore(PropagationModelType::simpleLineOfSight));
  EXPECT_FALSE(clearance.contains("calibrationOffsetDb"));
}

// 50 W reach every band to 20 km over the hill; 100 dB less reach none.
TEST_F(CalibrationOffsetFlag, ACoverageRunMeetsItsBandsWithTheCorrectedLevel) {
  const std::vector<std::string> fan = {"coverage", "--lat", "34.5", "--lon", "-117.5", "--radius-km", "20",
                                        "--bearings", "8", "--samples", "20"};
  std::vector<std::string> silent = fan;
  silent.insert(silent.end(), {"--calibration-offset-db", "-100"});
  const nlohmann::json plain = json(fan);
  const nlohmann::json calibrated = json(silent);
  EXPECT_FALSE(plain.contains("calibrationOffsetDb"));
  EXPECT_EQ(calibrated.at("calibrationOffsetDb").get<double>(), -100.0);
  // Goes through every bearing and every band, pairing the two runs by index and band name. A band
  // missing from the calibrated run makes at() throw and so fails the test.
  for (std::size_t b = 0; b < plain.at("bearingSamples").size(); ++b) {
    for (const auto& [band, reach] : plain.at("bearingSamples")[b].at("bandBoundaries").items()) {
      // 20000 metres is the full radius of 20 km, so each band runs to the edge of the analysis
      // and is not cut short by terrain.
      EXPECT_DOUBLE_EQ(reach.get<double>(), 20000.0) << band;
      EXPECT_EQ(calibrated.at("bearingSamples")[b].at("bandBoundaries").at(band).get<double>(), 0.0) << band;
    }
  }
}

TEST_F(CalibrationOffsetFlag, AProfileBringsItsOffsetAndTheFlagOverridesIt) {
  RepeaterProfile profile;
  profile.name = "RepeaterProfile";
  profile.savedAt = std::chrono::sys_seconds(std::chrono::seconds(1748786587));
  // The same parameters as in plainScore with the diffraction model, so its score is the baseline
  // for this profile.
  profile.parameters = SiteParameters(site, 30.48, 6.0, 50.0, 146.52, 12.0,
                                      PropagationModelType::terrainDiffraction, 1.5, 0.0);
  profile.unitSystemRawValue = "Metric (m, km)";
  profile.modelSettings.calibrationOffsetDb = 3.0;
  const std::string path = (folder / "site.json").string();
  writeWholeFile(path, profile.writeJSON());
  const std::vector<std::string> to = {"--to-lat", formatRoundTrip(destination.latitude), "--to-lon",
                                       formatRoundTrip(destination.longitude)};
  std::vector<std::string> fromProfile = {"profile", "--profile", path};
  fromProfile.insert(fromProfile.end(), to.begin(), to.end());
  const double plain = plainScore(PropagationModelType::terrainDiffraction);
  EXPECT_NEAR(json(fromProfile).at("score").get<double>(), plain + 3.0, 1e-9);
  // A zero given on the command line counts as given: it replaces the profile's 3 dB, and the
  // output then names no offset at all.
  fromProfile.insert(fromProfile.end(), {"--calibration-offset-db", "0"});
  const nlohmann::json overridden = json(fromProfile);
  EXPECT_EQ(overridden.at("score").get<double>(), plain);
  EXPECT_FALSE(overridden.contains("calibrationOffsetDb"));

  profile.modelSettings.calibrationOffsetDb = 250.0;
  writeWholeFile(path, profile.writeJSON());
  // Removes the flag and its value, the last two arguments, so that the profile's own 250 dB is
  // what the run meets.
  fromProfile.resize(fromProfile.size() - 2);
  const CliRun refused = run(fromProfile);
  EXPECT_EQ(refused.exitCode, cli::exitUsage);
  // The offset came from the profile, so the message names that file and not the command-line
  // option.
  EXPECT_EQ(refused.err,
            "vantorel-cli: profile " + path + ": the calibration offset must be from -100 to 100 dB\n");
}

TEST_F(CalibrationOffsetFlag, RefusesAnOffsetBeyond100dBNamingTheOption) {
  // Just over the limit, far below it at -1000, and a number too large for a double. The last must
  // be refused as out of range too, not as something that is no number.
  for (const std::string value : {"100.5", "-1e3", "1e400"}) {
    const CliRun refused = run(profileRun({"--calibration-offset-db", value}));
    EXPECT_EQ(refused.exitCode, cli::exitUsage) << value;
    // The value is repeated as it was typed, so -1e3 is not turned into -1000.
    EXPECT_EQ(refused.err, "vantorel-cli: option --calibration-offset-db: " + value +
                               " is not from -100 to 100 dB\n");
  }
  // Text after the number makes the whole value invalid; the leading +3 is not taken by itself.
  const CliRun notANumber = run(profileRun({"--calibration-offset-db", "+3dB"}));
  EXPECT_EQ(notANumber.exitCode, cli::exitUsage);
  EXPECT_NE(notANumber.err.find("is not a number"), std::string::npos) << notANumber.err;
}

}  // namespace
}  // namespace vantorel::testing
