#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/profile/RepeaterProfile.h"
#include "tests/support/ProfileFixtures.h"

namespace vantorel {
namespace {

using testing::readProfileText;
using testing::siteProfile;

DirectionalAntenna sectorAntenna() {
  DirectionalAntenna antenna;
  antenna.pattern.name = "Sector 90\u00B0 \"north\"";
  antenna.pattern.gainDbi = 12.15;
  for (std::size_t degree = 0; degree < 360; ++degree) {
    antenna.pattern.horizontalLossDb[degree] = static_cast<double>(degree) * 0.1;  // 0.1 × 3 needs all 17 digits
  }
  antenna.azimuthDegrees = 123.5;
  return antenna;
}

// A collinear's vertical cut: 0.2 dB per degree off the horizon, either way.
DirectionalAntenna tiltedCollinear() {
  DirectionalAntenna antenna = sectorAntenna();
  std::array<double, 360> vertical{};
  for (std::size_t degree = 0; degree < 360; ++degree) {
    const std::size_t off = std::min({degree, 180 - std::min<std::size_t>(degree, 180), 360 - degree});
    vertical[degree] = static_cast<double>(off) * 0.2;
  }
  antenna.pattern.verticalLossDb = vertical;
  antenna.downtiltDegrees = 6.5;
  return antenna;
}

TEST(DirectionalAntennaProfile, ThePatternTravelsWithTheProfileAndReadsBackEqual) {
  RepeaterProfile profile = siteProfile();
  profile.directionalAntenna = sectorAntenna();
  const std::string text = profile.writeJSON();
  // Sorted keys at both levels, pretty-printed like the rest of the file.
  const auto at = [&text](std::string_view key) { return text.find("\"" + std::string(key) + "\""); };
  EXPECT_LT(at("antennaPattern"), at("name"));
  EXPECT_NE(text.find("{\n  \"antennaPattern\": {\n    \"azimuthDegrees\": 123.5,\n    \"gainDbi\": 12.15,\n"
                      "    \"horizontalLossDb\": [\n      0.0,\n      0.1,\n"),
            std::string::npos)
      << text;
  EXPECT_LT(at("horizontalLossDb"), text.find("\"name\": \"Sector"));
  EXPECT_LT(text.find("\"name\": \"Sector"), text.find("\"name\": \"RepeaterProfile\""));

  const RepeaterProfile read = readProfileText(text);
  ASSERT_TRUE(read.directionalAntenna.has_value());
  EXPECT_EQ(*read.directionalAntenna, sectorAntenna());
  EXPECT_EQ(read.parameters, profile.parameters);
}

TEST(DirectionalAntennaProfile, TheVerticalCutAndTheTiltTravelToo) {
  RepeaterProfile profile = siteProfile();
  profile.directionalAntenna = tiltedCollinear();
  const std::string text = profile.writeJSON();
  EXPECT_NE(text.find("    \"downtiltDegrees\": 6.5,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    \"verticalLossDb\": [\n      0.0,\n      0.2,\n"), std::string::npos) << text;
  const RepeaterProfile read = readProfileText(text);
  ASSERT_TRUE(read.directionalAntenna.has_value());
  EXPECT_EQ(*read.directionalAntenna, tiltedCollinear());
}

// A pattern without a vertical cut, untilted, is written byte for byte as before the
// two keys existed; a file without them reads as no vertical cut and no tilt.
TEST(DirectionalAntennaProfile, WithoutAVerticalCutOrTiltNoKeyIsWritten) {
  RepeaterProfile profile = siteProfile();
  profile.directionalAntenna = sectorAntenna();
  profile.directionalAntenna->downtiltDegrees = -0.0;
  const std::string text = profile.writeJSON();
  EXPECT_EQ(text.find("downtiltDegrees"), std::string::npos);
  EXPECT_EQ(text.find("verticalLossDb"), std::string::npos);
  const RepeaterProfile read = readProfileText(text);
  EXPECT_FALSE(read.directionalAntenna->pattern.verticalLossDb.has_value());
  EXPECT_EQ(read.directionalAntenna->downtiltDegrees, 0.0);

  // Null counts as absent, as for the other optional keys.
  nlohmann::json document = nlohmann::json::parse(text);
  document["antennaPattern"]["verticalLossDb"] = nullptr;
  document["antennaPattern"]["downtiltDegrees"] = nullptr;
  EXPECT_EQ(readProfileText(document.dump()).directionalAntenna, read.directionalAntenna);
}

TEST(DirectionalAntennaProfile, AGainThatIsNotKnownIsNotWritten) {
  RepeaterProfile profile = siteProfile();
  profile.directionalAntenna = sectorAntenna();
  profile.directionalAntenna->pattern.gainDbi.reset();
  const std::string text = profile.writeJSON();
  EXPECT_EQ(text.find("gainDbi"), std::string::npos);
  EXPECT_EQ(readProfileText(text).directionalAntenna, profile.directionalAntenna);
}

TEST(DirectionalAntennaProfile, OmnidirectionalSitesWriteNoKeyAndFilesWithoutItReadAsOmnidirectional) {
  const std::string omnidirectional = siteProfile().writeJSON();
  EXPECT_EQ(omnidirectional.find("antennaPattern"), std::string::npos);
  EXPECT_FALSE(readProfileText(omnidirectional).directionalAntenna.has_value());

  // "antennaPattern": null counts as absent, like "bandMetrics": null.
  std::string withNull = omnidirectional;
  withNull.insert(2, "  \"antennaPattern\": null,\n");
  EXPECT_FALSE(readProfileText(withNull).directionalAntenna.has_value());
}

TEST(DirectionalAntennaProfile, MalformedPatternContentFailsTheWholeRead) {
  RepeaterProfile profile = siteProfile();
  profile.directionalAntenna = tiltedCollinear();
  const nlohmann::json good = nlohmann::json::parse(profile.writeJSON());
  const struct {
    const char* what;
    void (*spoil)(nlohmann::json& pattern);
  } cases[] = {
      {"not an object", [](nlohmann::json& p) { p = "omni"; }},
      {"no name", [](nlohmann::json& p) { p.erase("name"); }},
      {"no azimuth", [](nlohmann::json& p) { p.erase("azimuthDegrees"); }},
      {"azimuth 360", [](nlohmann::json& p) { p["azimuthDegrees"] = 360.0; }},
      {"negative azimuth", [](nlohmann::json& p) { p["azimuthDegrees"] = -0.5; }},
      {"azimuth as text", [](nlohmann::json& p) { p["azimuthDegrees"] = "90"; }},
      {"gain as text", [](nlohmann::json& p) { p["gainDbi"] = "12"; }},
      {"no losses", [](nlohmann::json& p) { p.erase("horizontalLossDb"); }},
      {"359 losses", [](nlohmann::json& p) { p["horizontalLossDb"].erase(0); }},
      {"361 losses", [](nlohmann::json& p) { p["horizontalLossDb"].push_back(0.0); }},
      {"a negative loss", [](nlohmann::json& p) { p["horizontalLossDb"][17] = -1.0; }},
      {"a loss past 100 dB", [](nlohmann::json& p) { p["horizontalLossDb"][17] = 100.5; }},
      {"a loss of 1e308 dB", [](nlohmann::json& p) { p["horizontalLossDb"][17] = 1e308; }},
      {"an infinite loss", [](nlohmann::json& p) { p["horizontalLossDb"][17] = "1e400"; }},
      {"an infinite gain", [](nlohmann::json& p) { p["gainDbi"] = "1e400"; }},
      {"a loss as text", [](nlohmann::json& p) { p["horizontalLossDb"][17] = "1"; }},
      {"a null loss", [](nlohmann::json& p) { p["horizontalLossDb"][17] = nullptr; }},
      {"losses as an object", [](nlohmann::json& p) { p["horizontalLossDb"] = nlohmann::json::object(); }},
      {"359 vertical losses", [](nlohmann::json& p) { p["verticalLossDb"].erase(0); }},
      {"a negative vertical loss", [](nlohmann::json& p) { p["verticalLossDb"][90] = -0.5; }},
      {"a vertical loss as text", [](nlohmann::json& p) { p["verticalLossDb"][90] = "3"; }},
      {"vertical losses as a number", [](nlohmann::json& p) { p["verticalLossDb"] = 3.0; }},
      {"a downtilt beyond 30", [](nlohmann::json& p) { p["downtiltDegrees"] = 30.5; }},
      {"an uptilt beyond 30", [](nlohmann::json& p) { p["downtiltDegrees"] = -45.0; }},
      {"a downtilt as text", [](nlohmann::json& p) { p["downtiltDegrees"] = "6"; }},
  };
  for (const auto& c : cases) {
    nlohmann::json document = good;
    c.spoil(document["antennaPattern"]);
    std::string text = document.dump(2);
    // JSON has no infinity; a number too large for a double is refused as well.
    if (const auto at = text.find("\"1e400\""); at != std::string::npos) text.replace(at, 7, "1e400");
    EXPECT_THROW(readProfileText(text), ProfileFormatError) << c.what;
  }
}

// What the reader refuses is never written: a profile saved with an azimuth the
// field let through would not load again.
TEST(DirectionalAntennaProfile, AnAzimuthOutsideOneTurnIsNotWritten) {
  for (const double azimuth : {360.0, 400.0, -30.0, std::nan("")}) {
    RepeaterProfile profile = siteProfile();
    profile.directionalAntenna = sectorAntenna();
    profile.directionalAntenna->azimuthDegrees = azimuth;
    EXPECT_THROW(profile.writeJSON(), ProfileFormatError) << azimuth;
  }
  for (const double tilt : {30.5, -31.0, std::nan("")}) {
    RepeaterProfile profile = siteProfile();
    profile.directionalAntenna = tiltedCollinear();
    profile.directionalAntenna->downtiltDegrees = tilt;
    EXPECT_THROW(profile.writeJSON(), ProfileFormatError) << tilt;
  }
}

}  // namespace
}  // namespace vantorel
