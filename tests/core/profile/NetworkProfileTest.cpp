// A network's sites in the profile: absent for one site (the file as it always
// was), read back as written, refused when a site is malformed, and never written
// where a reader would refuse it.

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/profile/RepeaterProfile.h"
#include "core/run/RunDefaults.h"

namespace vantorel {
namespace {

RepeaterProfile plainProfile() {
  RepeaterProfile profile;
  profile.name = "RepeaterProfile";
  // Seconds since 1970 in UTC: 1748786587 is 2025-06-01T14:03:07Z.
  profile.savedAt = std::chrono::sys_seconds(std::chrono::seconds(1748786587));
  profile.parameters = RunDefaults::parameters(GeoCoordinate(36.5, -118.25));
  profile.unitSystemRawValue = "Metric (m, km)";
  return profile;
}

NetworkSite site(const std::string& name, double latitude, double longitude) {
  NetworkSite made;
  made.name = name;
  made.location = GeoCoordinate(latitude, longitude);
  return made;
}

TEST(NetworkProfile, AProfileWithoutSitesHasNoSitesKey) {
  const std::string text = plainProfile().writeJSON();
  // Counts the key itself, so an empty list under "sites" would fail here too.
  EXPECT_EQ(nlohmann::json::parse(text).count("sites"), 0u);
  EXPECT_TRUE(RepeaterProfile::readJSON(text).sites.empty());
}

TEST(NetworkProfile, ReadsBackEverySiteAsWritten) {
  RepeaterProfile profile = plainProfile();
  // Alpha sets nothing beyond name and location, Bravo many fields and Charlie only one, so both
  // set and unset fields pass through the file.
  NetworkSite alpha = site("Alpha", 36.5, -118.25);
  NetworkSite bravo = site("Bravo \"north\"", 36.9, -118.0);
  bravo.antennaHeightAboveGroundMeters = 45.0;
  bravo.antennaGainDbi = 9.5;
  bravo.transmitPowerWatts = 25.0;
  bravo.frequencyMHz = 440.1;
  bravo.feedlineLossDb = 2.25;
  bravo.antennaAzimuthDegrees = 135.0;
  bravo.antennaDowntiltDegrees = 2.5;
  AntennaPattern panel;
  panel.name = "Panel";
  panel.gainDbi = 12.15;
  // Degrees 0 to 59 lose nothing and the other 300 lose 18.5 dB. The lopsided shape makes a list
  // read backwards or shifted by a degree compare unequal.
  for (std::size_t degree = 0; degree < 360; ++degree) panel.horizontalLossDb[degree] = degree < 60 ? 0.0 : 18.5;
  bravo.antennaPattern = panel;
  NetworkSite charlie = site("Charlie", 37.1, -117.8);
  // Zero is a value that was set, not a missing one: a writer that skipped zeros would lose it,
  // and the comparison of sites would fail.
  charlie.antennaAzimuthDegrees = 0.0;  // turning the shared pattern, to north
  profile.sites = {alpha, bravo, charlie};

  const RepeaterProfile read = RepeaterProfile::readJSON(profile.writeJSON());
  EXPECT_EQ(read.sites, profile.sites);
  EXPECT_EQ(read.parameters, profile.parameters);
  // A site writes only what it sets for itself.
  const nlohmann::json document = nlohmann::json::parse(profile.writeJSON());
  // The whole object is compared, so an unset field written as null or as a default would fail.
  EXPECT_EQ(document["sites"][0], (nlohmann::json{{"name", "Alpha"},
                                                  {"location", {{"latitude", 36.5}, {"longitude", -118.25}}}}));
  // For a site with a pattern of its own, the azimuth is kept inside the pattern's object.
  EXPECT_EQ(document["sites"][1]["antennaPattern"]["azimuthDegrees"], 135.0);
}

// The name becomes the suffix of the test's name, where GoogleTest takes only letters, digits and
// underscores and needs each to be unique. The message is the whole expected text, not a part of
// it.
struct BadSites {
  const char* name;
  std::string sites;
  std::string message;
};

class NetworkProfileRefusal : public ::testing::TestWithParam<BadSites> {};

TEST_P(NetworkProfileRefusal, NamesTheField) {
  const BadSites& bad = GetParam();
  nlohmann::json document = nlohmann::json::parse(plainProfile().writeJSON());
  // The text in bad.sites has to be well-formed JSON itself, because this parse stands outside the
  // try. Everything around it comes from a good profile, so a refusal can only be about the sites.
  document["sites"] = nlohmann::json::parse(bad.sites);
  const std::string text = document.dump(2);
  try {
    RepeaterProfile::readJSON(text);
    FAIL() << "read sites that should be refused";
  } catch (const ProfileFormatError& error) {
    EXPECT_EQ(std::string(error.what()), bad.message);
  }
}

// An azimuth of 360 is refused here while Charlie's 0 above is read, so the range takes in its
// lower end only. Two sites named A clash although their locations differ: the name alone
// identifies a site.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkProfileRefusal,
    ::testing::Values(
        BadSites{"not_a_list", R"({"name": "A"})", "the field \"sites\" must be a list"},
        BadSites{"not_objects", R"([1])", "the field \"sites\" must be a list of objects"},
        BadSites{"no_name", R"([{"location": {"latitude": 1, "longitude": 2}}])", "the field \"name\" is missing"},
        BadSites{"empty_name", R"([{"name": "", "location": {"latitude": 1, "longitude": 2}}])",
                 "the field \"name\" of a site must not be empty"},
        BadSites{"no_location", R"([{"name": "A"}])", "the field \"location\" is missing"},
        BadSites{"text_power", R"([{"name": "A", "location": {"latitude": 1, "longitude": 2}, "transmitPowerWatts": "5"}])",
                 "the field \"transmitPowerWatts\" must be a number"},
        BadSites{"azimuth_360",
                 R"([{"name": "A", "location": {"latitude": 1, "longitude": 2}, "antennaAzimuthDegrees": 360}])",
                 "the field \"antennaAzimuthDegrees\" must be at least 0 and less than 360 degrees"},
        BadSites{"twice", R"([{"name": "A", "location": {"latitude": 1, "longitude": 2}},
                              {"name": "A", "location": {"latitude": 3, "longitude": 4}}])",
                 "the field \"sites\" must name each site once; \"A\" is there twice"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkProfile, IsNotWrittenWhereAReaderWouldRefuseIt) {
  RepeaterProfile profile = plainProfile();
  NetworkSite named = site("Alpha", 1.0, 2.0);
  // A pattern given by file name makes writing fail, while one held in antennaPattern, as Bravo's
  // above, is written.
  named.antennaPatternFile = "panel.msi";
  profile.sites = {named};
  EXPECT_THROW(profile.writeJSON(), ProfileFormatError);

  // Past the readers' limit: thousands of sites with a pattern each.
  NetworkSite heavy = site("", 1.0, 2.0);
  heavy.antennaPattern = AntennaPattern{};
  profile.sites.clear();
  // 200 sites with 360 losses each make 72,000 numbers. The count of sites is part of the message
  // expected below, so the two change together.
  for (int i = 0; i < 200; ++i) {
    // Distinct names, so that size is what stops the write and not a repeated name.
    heavy.name = "Site " + std::to_string(i);
    profile.sites.push_back(heavy);
  }
  try {
    profile.writeJSON();
    FAIL() << "wrote a profile no reader takes";
  } catch (const ProfileFormatError& error) {
    EXPECT_NE(std::string(error.what()).find("larger than 1 MiB (200 sites)"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace vantorel
