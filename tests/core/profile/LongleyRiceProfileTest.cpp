// The Longley-Rice settings in a profile: the optional "longleyRice" key, written
// for that model only.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/profile/RepeaterProfile.h"
#include "tests/support/ProfileFixtures.h"

namespace vantorel {
namespace {

using testing::readProfileText;
using testing::siteProfile;

// Off the defaults in every setting.
LongleyRiceSettings overSea() {
  LongleyRiceSettings settings;
  settings.polarization = Polarization::horizontal;
  settings.climate = RadioClimate::maritimeTemperateOverSea;
  settings.surfaceRefractivityNUnits = 350.0;
  settings.ground = GroundConstants{81.0, 4.5};
  settings.variabilityMode = VariabilityMode::mobile;
  settings.noLocationVariability = true;
  settings.noSituationVariability = true;
  settings.percentages = ReliabilityConfidence{90.0, 0.1};  // 0.1 needs all 17 digits
  return settings;
}

constexpr std::string_view kDefaultSettingsFile = R"json({
  "direction": "out",
  "longleyRice": {
    "climate": "continentalTemperate",
    "ground": {
      "conductivitySiemensPerMeter": 0.005,
      "relativePermittivity": 15.0
    },
    "noLocationVariability": false,
    "noSituationVariability": false,
    "percentages": {
      "locationPercent": 50.0,
      "situationPercent": 50.0,
      "timePercent": 50.0
    },
    "polarization": "vertical",
    "surfaceRefractivityNUnits": 301.0,
    "variabilityMode": "broadcast"
  },
  "name": "RepeaterProfile",
  "parameters": {
    "antennaGainDbi": 6.0,
    "antennaHeightAboveGroundMeters": 30.48,
    "feedLineLossDb": 0.0,
    "frequencyMHz": 146.52,
    "location": {
      "latitude": 36.578581,
      "longitude": -118.291995
    },
    "maxAnalysisRangeKm": 40.2336,
    "propagationModel": "longleyRice",
    "receiverAntennaGainDbi": 0.0,
    "receiverHeightAboveGroundMeters": 1.5,
    "stationTransmitPowerWatts": 5.0,
    "transmitPowerWatts": 50.0
  },
  "savedAt": "2025-06-01T14:00:00Z",
  "unitSystemRawValue": "Metric (m, km)"
})json";

TEST(LongleyRiceProfile, TheSettingsAreWrittenUnderTheirKeyAndReadBackEqual) {
  EXPECT_EQ(siteProfile(PropagationModelType::longleyRice).writeJSON(), kDefaultSettingsFile);

  for (const LongleyRiceSettings& settings : {overSea(), LongleyRiceSettings{}}) {
    RepeaterProfile profile = siteProfile(PropagationModelType::longleyRice);
    profile.modelSettings.longleyRice = settings;
    const RepeaterProfile read = readProfileText(profile.writeJSON());
    EXPECT_EQ(read.modelSettings, profile.modelSettings);
    EXPECT_EQ(read.parameters, profile.parameters);
  }
  RepeaterProfile timeLocationSituation = siteProfile(PropagationModelType::longleyRice);
  timeLocationSituation.modelSettings.longleyRice.percentages = TimeLocationSituation{10.0, 0.1, 99.9};
  EXPECT_EQ(readProfileText(timeLocationSituation.writeJSON()).modelSettings, timeLocationSituation.modelSettings);
}

// Files of the other models are byte for byte what they were before the key
// existed, whatever the settings hold.
TEST(LongleyRiceProfile, OtherModelsWriteNoKey) {
  for (const auto model : {PropagationModelType::simpleLineOfSight, PropagationModelType::terrainDiffraction}) {
    RepeaterProfile profile = siteProfile(model);
    const std::string plain = profile.writeJSON();
    profile.modelSettings.longleyRice = overSea();
    EXPECT_EQ(profile.writeJSON(), plain) << rawValue(model);
    EXPECT_EQ(plain.find("longleyRice"), std::string::npos) << rawValue(model);
  }
}

TEST(LongleyRiceProfile, AFileWithoutTheKeyReadsTheDefaults) {
  std::string text(kDefaultSettingsFile);
  text.erase(text.find("  \"longleyRice\""), text.find("  \"name\"") - text.find("  \"longleyRice\""));
  const RepeaterProfile read = readProfileText(text);
  EXPECT_EQ(read.parameters.propagationModel, PropagationModelType::longleyRice);
  EXPECT_EQ(read.modelSettings, ModelSettings{});
}

TEST(LongleyRiceProfile, RefusesSettingsItCannotRead) {
  const auto replaced = [](std::string_view from, std::string_view to) {
    return testing::replaced(kDefaultSettingsFile, from, to);
  };
  const struct {
    const char* what;
    std::string text;
    const char* descriptionPart;
  } cases[] = {
      {"unknown climate", replaced("\"continentalTemperate\"", "\"temperate\""), "continentalTemperate"},
      {"polarization of another case", replaced("\"vertical\"", "\"Vertical\""), "polarization"},
      {"unknown variability mode", replaced("\"broadcast\"", "\"broadcasting\""), "variabilityMode"},
      {"refractivity as text", replaced("301.0", "\"301\""),
       "the field \"surfaceRefractivityNUnits\" must be a number"},
      {"ground without conductivity", replaced("\"conductivitySiemensPerMeter\": 0.005,", ""),
       "conductivitySiemensPerMeter"},
      {"flag as a number", replaced("\"noLocationVariability\": false", "\"noLocationVariability\": 0"),
       "the field \"noLocationVariability\" must be true or false"},
      {"both sets of percentages", replaced("\"locationPercent\": 50.0,", "\"reliabilityPercent\": 50.0,"),
       "either timePercent"},
      {"no percentages", replaced("\"timePercent\": 50.0", "\"percent\": 50.0"), "either timePercent"},
      {"a missing percentage", replaced("\"situationPercent\": 50.0,", ""), "situationPercent"},
      {"settings as a number", replaced("\"longleyRice\": {", "\"longleyRice\": 7,\n  \"moved\": {"),
       "the field \"longleyRice\" must be an object"},
  };
  for (const auto& c : cases) {
    try {
      (void)readProfileText(c.text);
      ADD_FAILURE() << c.what << ": read succeeded";
    } catch (const ProfileFormatError& error) {
      EXPECT_NE(std::string(error.what()).find(c.descriptionPart), std::string::npos) << c.what << ": "
                                                                                       << error.what();
    }
  }
}

}  // namespace
}  // namespace vantorel
