#pragma once

// The profile the profile tests write and read: the window's starting station at the
// test site, saved at one fixed instant, and that profile's file as the program
// writes it now and as it was written before the station transmitted.

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/profile/RepeaterProfile.h"
#include "tests/support/TestSite.h"

namespace vantorel::testing {

// testSiteParameters(model) named "RepeaterProfile", saved 2025-06-01 14:00:00 UTC,
// in metric units.
inline RepeaterProfile siteProfile(PropagationModelType model = PropagationModelType::terrainDiffraction) {
  RepeaterProfile profile;
  profile.name = "RepeaterProfile";
  profile.savedAt = std::chrono::sys_days{std::chrono::year{2025} / 6 / 1} + std::chrono::hours{14};
  profile.parameters = testSiteParameters(model);
  profile.unitSystemRawValue = "Metric (m, km)";
  return profile;
}

inline RepeaterProfile readProfileText(std::string_view text) {
  return RepeaterProfile::readJSON(std::span(text.data(), text.size()));
}

// `text` with its first `from` replaced by `to`; a fixture without `from` fails the
// test rather than leaving the text as it was.
inline std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string result(text);
  const auto position = result.find(from);
  EXPECT_NE(position, std::string::npos) << "test fixture lacks " << from;
  if (position != std::string::npos) {
    result.replace(position, from.size(), to);
  }
  return result;
}

// siteProfile()'s file as the program writes it: keys sorted, none of the optional
// ones.
inline constexpr std::string_view siteProfileFile = R"json({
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

// The same settings as the program wrote them before the station transmitted, the
// link had two directions and the feed line had a loss.
inline constexpr std::string_view earlierSiteProfileFile = R"json({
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

}  // namespace vantorel::testing
