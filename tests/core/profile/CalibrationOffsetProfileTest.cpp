// The calibration offset in a profile: the optional "calibrationOffsetDb" key, written
// only when the offset is not 0.

#include <chrono>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/profile/RepeaterProfile.h"

namespace vantorel {
namespace {

RepeaterProfile siteProfile() {
  RepeaterProfile profile;
  profile.name = "RepeaterProfile";
  profile.savedAt = std::chrono::sys_days{std::chrono::year{2025} / 6 / 1} + std::chrono::hours{14};
  profile.parameters = SiteParameters(GeoCoordinate(36.578581, -118.291995), 30.48, 6.0, 50.0, 146.52, 40.2336,
                                      PropagationModelType::terrainDiffraction, 1.5, 0.0);
  profile.unitSystemRawValue = "Metric (m, km)";
  return profile;
}

RepeaterProfile readText(std::string_view text) {
  return RepeaterProfile::readJSON(std::span(text.data(), text.size()));
}

// What an uncalibrated profile is written as: no calibration key.
constexpr std::string_view kUncalibratedFile = R"json({
  "direction": "out",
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
    "propagationModel": "terrainDiffraction",
    "receiverAntennaGainDbi": 0.0,
    "receiverHeightAboveGroundMeters": 1.5,
    "stationTransmitPowerWatts": 5.0,
    "transmitPowerWatts": 50.0
  },
  "savedAt": "2025-06-01T14:00:00Z",
  "unitSystemRawValue": "Metric (m, km)"
})json";

// A profile of an older version, from before the station and the offset.
constexpr std::string_view kOlderFile = R"json({
  "name": "RepeaterProfile",
  "parameters": {
    "antennaGainDbi": 6.0,
    "antennaHeightAboveGroundMeters": 30.48,
    "frequencyMHz": 146.52,
    "location": {
      "latitude": 36.578581,
      "longitude": -118.291995
    },
    "maxAnalysisRangeKm": 40.2336,
    "propagationModel": "terrainDiffraction",
    "receiverAntennaGainDbi": 0.0,
    "receiverHeightAboveGroundMeters": 1.5,
    "transmitPowerWatts": 50.0
  },
  "savedAt": "2025-06-01T14:00:00Z",
  "unitSystemRawValue": "Metric (m, km)"
})json";

TEST(CalibrationOffsetProfile, NoOffsetWritesNoKey) {
  RepeaterProfile profile = siteProfile();
  EXPECT_EQ(profile.writeJSON(), kUncalibratedFile);
  profile.modelSettings.calibrationOffsetDb = -0.0;  // equal to 0: no offset either
  EXPECT_EQ(profile.writeJSON(), kUncalibratedFile);
}

TEST(CalibrationOffsetProfile, AnOffsetIsWrittenAtTheTopAndReadBackEqual) {
  for (const double offset : {-7.3, 0.1, 12.0, -100.0}) {
    RepeaterProfile profile = siteProfile();
    profile.modelSettings.calibrationOffsetDb = offset;
    const std::string written = profile.writeJSON();
    EXPECT_NE(written.find("\n  \"calibrationOffsetDb\": "), std::string::npos) << written;
    EXPECT_EQ(readText(written).modelSettings.calibrationOffsetDb, offset);
  }
}

TEST(CalibrationOffsetProfile, AnAbsentOrNullKeyReadsAsNoOffset) {
  EXPECT_EQ(readText(kUncalibratedFile).modelSettings.calibrationOffsetDb, 0.0);
  EXPECT_EQ(readText(kOlderFile).modelSettings.calibrationOffsetDb, 0.0);
  std::string withNull(kOlderFile);
  withNull.insert(2, "  \"calibrationOffsetDb\": null,\n");
  EXPECT_EQ(readText(withNull).modelSettings.calibrationOffsetDb, 0.0);
}

TEST(CalibrationOffsetProfile, RefusesAnOffsetThatIsNoNumber) {
  std::string text(kUncalibratedFile);
  text.insert(2, "  \"calibrationOffsetDb\": \"+3 dB\",\n");
  try {
    (void)readText(text);
    ADD_FAILURE() << "read succeeded";
  } catch (const ProfileFormatError& error) {
    EXPECT_STREQ(error.what(), "the field \"calibrationOffsetDb\" must be a number");
  }
}

}  // namespace
}  // namespace vantorel
