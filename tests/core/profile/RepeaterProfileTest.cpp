#include "core/profile/RepeaterProfile.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/ProfileFixtures.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;

std::chrono::sys_seconds instant(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  return std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} +
         std::chrono::hours{hour} + std::chrono::minutes{minute} + std::chrono::seconds{second};
}

using testing::readProfileText;
using testing::replaced;

// The settings a new window starts with, saved at a time with seconds, in the other
// unit system than the shared fixture's.
RepeaterProfile initialProfile() {
  RepeaterProfile profile = testing::siteProfile();
  profile.savedAt = instant(2025, 6, 1, 14, 3, 7);
  profile.unitSystemRawValue = "Imperial (ft, mi)";
  return profile;
}

// A file as this program writes it, for the reading tests to alter.
constexpr std::string_view kValidFile = R"json({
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
  "savedAt": "2025-06-01T14:03:07Z",
  "unitSystemRawValue": "Imperial (ft, mi)"
})json";

TEST(RepeaterProfileWriting, InitialSettingsGiveTheExactFileWithSortedKeysAndNoBandMetrics) {
  EXPECT_EQ(initialProfile().writeJSON(), kValidFile);
}

TEST(RepeaterProfileWriting, BandMetricsAreWrittenFirstWithTheirKeysSorted) {
  RepeaterProfile profile = initialProfile();
  profile.bandMetrics = std::vector<RepeaterProfile::BandMetric>{{"Good (-95 to -80 dBm)", 12.5, 3.25}};
  const std::string text = profile.writeJSON();
  const std::string_view expectedStart =
      "{\n  \"bandMetrics\": [\n    {\n      \"averageRangeKm\": 3.25,\n      \"bandLabel\": \"Good (-95 to -80 "
      "dBm)\",\n      \"maxRangeKm\": 12.5\n    }\n  ],\n  \"direction\": \"out\",\n  \"name\": \"RepeaterProfile\",\n";
  EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
}

TEST(RepeaterProfileWriting, TheSaveInstantIsWrittenInUTCWithWholeSeconds) {
  const struct {
    std::chrono::sys_seconds savedAt;
    const char* expected;
  } cases[] = {
      {instant(2025, 6, 1, 14, 3, 7), "\"savedAt\": \"2025-06-01T14:03:07Z\""},
      {instant(1970, 1, 1, 0, 0, 0), "\"savedAt\": \"1970-01-01T00:00:00Z\""},
      {instant(2024, 2, 29, 23, 59, 59), "\"savedAt\": \"2024-02-29T23:59:59Z\""},
      {instant(1969, 12, 31, 23, 59, 58), "\"savedAt\": \"1969-12-31T23:59:58Z\""},
  };
  for (const auto& c : cases) {
    RepeaterProfile profile = initialProfile();
    profile.savedAt = c.savedAt;
    EXPECT_NE(profile.writeJSON().find(c.expected), std::string::npos) << c.expected;
  }
}

TEST(RepeaterProfileWriting, ANonFiniteNumberMakesWritingFailInsteadOfWritingNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    void (*spoil)(RepeaterProfile&, double);
    double value;
    const char* path;
  } cases[] = {
      {[](RepeaterProfile& p, double v) { p.parameters.transmitPowerWatts = v; }, nan, "parameters.transmitPowerWatts"},
      {[](RepeaterProfile& p, double v) { p.parameters.frequencyMHz = v; }, inf, "parameters.frequencyMHz"},
      {[](RepeaterProfile& p, double v) { p.parameters.location.latitude = v; }, -inf, "parameters.location.latitude"},
      {[](RepeaterProfile& p, double v) {
         p.bandMetrics = std::vector<RepeaterProfile::BandMetric>{{"a", 1.0, 1.0}, {"b", v, 1.0}};
       },
       nan, "bandMetrics[1].maxRangeKm"},
  };
  for (const auto& c : cases) {
    RepeaterProfile profile = initialProfile();
    c.spoil(profile, c.value);
    try {
      (void)profile.writeJSON();
      ADD_FAILURE() << c.path << ": writing succeeded";
    } catch (const ProfileFormatError& error) {
      EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
    }
  }
}

TEST(RepeaterProfileReading, WhatIsWrittenReadsBackToTheSameValues) {
  RepeaterProfile profile = initialProfile();
  profile.parameters.antennaGainDbi = 0.1 + 0.2;  // needs all 17 digits
  profile.parameters.receiverAntennaGainDbi = -0.0;
  profile.parameters.frequencyMHz = 5e-324;
  profile.parameters.propagationModel = PropagationModelType::simpleLineOfSight;
  profile.name = "Ridge \u2014 K6ABC \"north\"";
  profile.bandMetrics = std::vector<RepeaterProfile::BandMetric>{{"Full Fresnel clearance", 10.0, 10.0 / 72.0},
                                                                 {"Partial Fresnel clearance", 0.0, 0.0}};
  const std::string text = profile.writeJSON();
  const RepeaterProfile read = readProfileText(text);
  EXPECT_EQ(read.name, profile.name);
  EXPECT_EQ(read.savedAt, profile.savedAt);
  EXPECT_EQ(read.parameters, profile.parameters);
  EXPECT_TRUE(std::signbit(read.parameters.receiverAntennaGainDbi));
  EXPECT_EQ(read.unitSystemRawValue, profile.unitSystemRawValue);
  ASSERT_TRUE(read.bandMetrics.has_value());
  ASSERT_EQ(read.bandMetrics->size(), 2u);
  EXPECT_EQ((*read.bandMetrics)[0].bandLabel, "Full Fresnel clearance");
  EXPECT_EQ((*read.bandMetrics)[0].averageRangeKm, 10.0 / 72.0);
  EXPECT_EQ((*read.bandMetrics)[1].maxRangeKm, 0.0);
}

// Only a detail other than standard is written, so files at standard detail stay as
// they were byte for byte; each one reads back as written.
TEST(RepeaterProfileDetail, IsWrittenOnlyWhenNotStandardAndReadsBack) {
  for (const AnalysisDetail detail : allCases<AnalysisDetail>()) {
    RepeaterProfile profile = initialProfile();
    profile.detail = detail;
    const std::string text = profile.writeJSON();
    if (detail == AnalysisDetail::standard) {
      EXPECT_EQ(text, kValidFile);
    } else {
      EXPECT_EQ(text, replaced(kValidFile, "{\n  \"direction\"",
                               "{\n  \"detail\": \"" + std::string(rawValue(detail)) + "\",\n  \"direction\""));
    }
    EXPECT_EQ(readProfileText(text).detail, detail) << rawValue(detail);
  }
  EXPECT_EQ(
      readProfileText(replaced(kValidFile, "{\n  \"direction\"", "{\n  \"detail\": null,\n  \"direction\"")).detail,
      AnalysisDetail::standard);
  for (const char* refused : {"\"ultra\"", "\"Fine\"", "3"}) {
    EXPECT_THROW(readProfileText(replaced(kValidFile, "{\n  \"direction\"",
                                          "{\n  \"detail\": " + std::string(refused) + ",\n  \"direction\"")),
                 ProfileFormatError)
        << refused;
  }
  EXPECT_EQ(bearingCount(AnalysisDetail::standard) * samplesPerBearing(AnalysisDetail::standard), 72 * 120);
  EXPECT_EQ(bearingCount(AnalysisDetail::fine) * samplesPerBearing(AnalysisDetail::fine), 360 * 600);
  EXPECT_EQ(bearingCount(AnalysisDetail::terrain) * samplesPerBearing(AnalysisDetail::terrain), 3600 * 450);
}

// Elevation files are written only when there are any, as paths in their order;
// without the key a profile reads as the tiles alone.
TEST(RepeaterProfileElevationFiles, AreWrittenOnlyWhenGivenAndReadBackInOrder) {
  RepeaterProfile profile = initialProfile();
  EXPECT_EQ(profile.writeJSON(), kValidFile);
  EXPECT_TRUE(readProfileText(kValidFile).elevationFiles.empty());
  profile.elevationFiles = {"/data/lidar/county.tif", "/data/glo30.vrt"};
  const std::string text = profile.writeJSON();
  EXPECT_NE(text.find("\"elevationFiles\": [\n    \"/data/lidar/county.tif\",\n    \"/data/glo30.vrt\"\n  ]"),
            std::string::npos)
      << text;
  EXPECT_EQ(readProfileText(text).elevationFiles, profile.elevationFiles);
  profile.landCover = "/data/worldcover.vrt";
  profile.landCoverClasses = "/data/classes.csv";
  const RepeaterProfile withLandCover = readProfileText(profile.writeJSON());
  EXPECT_EQ(withLandCover.landCover, profile.landCover);
  EXPECT_EQ(withLandCover.landCoverClasses, profile.landCoverClasses);
  EXPECT_FALSE(readProfileText(kValidFile).landCover);
  for (const char* refused : {"\"one.tif\"", "[3]", "[\"\"]"}) {
    EXPECT_THROW(readProfileText(replaced(kValidFile, "\n  \"name\"",
                                          "\n  \"elevationFiles\": " + std::string(refused) + ",\n  \"name\"")),
                 ProfileFormatError)
        << refused;
  }
}


// Every profile names its direction; each reads back as written, and a value that is
// none of them is refused naming the three.
TEST(RepeaterProfileDirection, IsWrittenAlwaysAndReadsBack) {
  for (const LinkDirection direction : allCases<LinkDirection>()) {
    RepeaterProfile profile = initialProfile();
    profile.direction = direction;
    const std::string text = profile.writeJSON();
    EXPECT_EQ(text, replaced(kValidFile, "\"direction\": \"out\"",
                             "\"direction\": \"" + std::string(rawValue(direction)) + "\""));
    EXPECT_EQ(readProfileText(text).direction, direction) << rawValue(direction);
  }
  EXPECT_EQ(readProfileText(replaced(kValidFile, "\"direction\": \"out\"", "\"direction\": null")).direction,
            LinkDirection::talkOut);
  for (const char* refused : {"\"both ways\"", "\"Out\"", "1"}) {
    try {
      (void)readProfileText(replaced(kValidFile, "\"out\"", refused));
      ADD_FAILURE() << refused << " was read";
    } catch (const ProfileFormatError& error) {
      EXPECT_STREQ(error.what(), "the field \"direction\" must be out, in or both") << refused;
    }
  }
}

// A profile saved before the station transmitted loads as it did: the station is
// the receiver it held, with the handheld's 5 W to talk in, no feed line, and the
// direction talk-out, the one it was scored in; saved again it gains the new keys.
TEST(RepeaterProfileReading, AProfileSavedBeforeTheStationReadsAsItWas) {
  const RepeaterProfile read = readProfileText(testing::earlierSiteProfileFile);
  EXPECT_EQ(read.parameters, testing::siteProfile().parameters);
  EXPECT_EQ(read.parameters.feedLineLossDb, 0.0);
  EXPECT_EQ(read.parameters.stationTransmitPowerWatts, 5.0);
  EXPECT_EQ(read.direction, LinkDirection::talkOut);
  EXPECT_EQ(read.writeJSON(), testing::siteProfileFile);
}

TEST(RepeaterProfileReading, AcceptsWhatTheFormatAllows) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"as written", std::string(kValidFile)},
      {"bandMetrics null", replaced(kValidFile, "{\n  \"direction\"", "{\n  \"bandMetrics\": null,\n  \"direction\"")},
      {"extra top-level key", replaced(kValidFile, "{\n  \"direction\"", "{\"comment\": [1, {\"x\": 2}], \"direction\"")},
      {"extra key in parameters", replaced(kValidFile, "\"antennaGainDbi\"", "\"Comment\": \"x\", \"antennaGainDbi\"")},
      {"extra key in location", replaced(kValidFile, "\"latitude\"", "\"altitude\": 5, \"latitude\"")},
      {"unknown unit system", replaced(kValidFile, "Imperial (ft, mi)", "Furlongs")},
      {"integer numbers", replaced(kValidFile, "50.0", "50")},
      {"savedAt with an offset", replaced(kValidFile, "2025-06-01T14:03:07Z", "2025-06-01T16:03:07+02:00")},
      {"savedAt with a negative offset", replaced(kValidFile, "2025-06-01T14:03:07Z", "2025-06-01T06:33:07-07:30")},
      {"exactly 1 MiB", std::string(kValidFile) + std::string(1024 * 1024 - kValidFile.size(), ' ')},
  };
  for (const auto& c : cases) {
    try {
      const RepeaterProfile read = readProfileText(c.text);
      EXPECT_EQ(read.parameters.transmitPowerWatts, 50.0) << c.what;
      EXPECT_EQ(read.savedAt, instant(2025, 6, 1, 14, 3, 7)) << c.what;
      EXPECT_FALSE(read.bandMetrics.has_value()) << c.what;
    } catch (const ProfileFormatError& error) {
      ADD_FAILURE() << c.what << ": " << error.what();
    }
  }
  EXPECT_EQ(readProfileText(replaced(kValidFile, "Imperial (ft, mi)", "Furlongs")).unitSystemRawValue, "Furlongs");
}

// A hand-edited file is refused with a sentence that names the field and what is
// wrong with it, as the window and the command line show it after "Couldn't load
// profile: ".
TEST(RepeaterProfileReading, RefusesAnythingElseNamingTheField) {
  const std::string models = "must be simpleLineOfSight, terrainDiffraction or longleyRice";
  const struct {
    const char* what;
    std::string text;
    std::string description;
  } cases[] = {
      {"empty file", "", "the file is empty"},
      {"blank file", " \n\t\r\n", "the file is empty"},
      // The "2" stands at line 3, column 7 where the ":" belongs.
      {"not JSON", "{\n  \"a\": 1,\n  \"b\" 2\n}", "the file is not JSON (line 3, column 7)"},
      {"a bare word", "RepeaterProfile", "the file is not JSON (line 1, column 1)"},
      {"trailing text", std::string(kValidFile) + "x", "the file is not JSON (line 22, column 2)"},
      // Columns count characters, not bytes: the em dash is one.
      {"column after a multi-byte character", "{\"name\": \"\u2014\" x}", "the file is not JSON (line 1, column 14)"},
      {"ill-formed UTF-8", replaced(kValidFile, "RepeaterProfile", "Repeater\xff"),
       "the file is not JSON (line 3, column 20)"},
      {"top level is an array", "[1, 2]", "the file is JSON but holds no profile (an object with its fields)"},
      {"missing savedAt", replaced(kValidFile, "\"savedAt\"", "\"savedAtX\""), "the field \"savedAt\" is missing"},
      {"missing name", replaced(kValidFile, "\"name\"", "\"Name\""), "the field \"name\" is missing"},
      {"missing parameters", replaced(kValidFile, "\"parameters\"", "\"settings\""),
       "the field \"parameters\" is missing"},
      {"missing frequencyMHz", replaced(kValidFile, "\"frequencyMHz\"", "\"frequencyMhz\""),
       "the field \"frequencyMHz\" is missing"},
      {"missing longitude", replaced(kValidFile, "\"longitude\"", "\"lon\""), "the field \"longitude\" is missing"},
      {"missing unit system", replaced(kValidFile, "\"unitSystemRawValue\"", "\"unitSystem\""),
       "the field \"unitSystemRawValue\" is missing"},
      {"name is a number", replaced(kValidFile, "\"RepeaterProfile\"", "7"), "the field \"name\" must be text"},
      {"power is a string", replaced(kValidFile, "50.0", "\"50\""),
       "the field \"transmitPowerWatts\" must be a number"},
      {"power is a boolean", replaced(kValidFile, "50.0", "true"),
       "the field \"transmitPowerWatts\" must be a number"},
      {"power is null", replaced(kValidFile, "50.0", "null"), "the field \"transmitPowerWatts\" must be a number"},
      {"frequency is a string", replaced(kValidFile, "146.52", "\"146.52\""),
       "the field \"frequencyMHz\" must be a number"},
      {"parameters is a list", replaced(kValidFile, "\"parameters\": {", "\"parameters\": [], \"x\": {"),
       "the field \"parameters\" must be an object"},
      {"location is a number", replaced(kValidFile, "\"location\": {", "\"location\": 1, \"x\": {"),
       "the field \"location\" must be an object"},
      {"unknown model", replaced(kValidFile, "terrainDiffraction", "hata"),
       "the field \"propagationModel\" " + models},
      {"model in other case", replaced(kValidFile, "terrainDiffraction", "TerrainDiffraction"),
       "the field \"propagationModel\" " + models},
      {"fractional seconds", replaced(kValidFile, "14:03:07Z", "14:03:07.250Z"),
       "the field \"savedAt\" must be a date and time in whole seconds such as 2025-06-01T14:03:07Z, not "
       "\"2025-06-01T14:03:07.250Z\""},
      {"no zone", replaced(kValidFile, "14:03:07Z", "14:03:07"), "the field \"savedAt\" must be a date"},
      {"date only", replaced(kValidFile, "2025-06-01T14:03:07Z", "2025-06-01"), "the field \"savedAt\" must be a date"},
      {"space for T", replaced(kValidFile, "01T14", "01 14"), "the field \"savedAt\" must be a date"},
      {"no such day", replaced(kValidFile, "2025-06-01", "2025-02-29"), "the field \"savedAt\" must be a date"},
      {"hour 24", replaced(kValidFile, "T14:", "T24:"), "the field \"savedAt\" must be a date"},
      {"savedAt is a number", replaced(kValidFile, "\"2025-06-01T14:03:07Z\"", "1748786587"),
       "the field \"savedAt\" must be text"},
      // The library's own "[json.exception.type_error.302] type must be string" before.
      {"detail is a number", replaced(kValidFile, "{\n  \"direction\"", "{\n  \"detail\": 3,\n  \"direction\""),
       "the field \"detail\" must be text"},
      {"bandMetrics is an object",
       replaced(kValidFile, "{\n  \"direction\"", "{\n  \"bandMetrics\": {\"bandLabel\": \"x\"},\n  \"direction\""),
       "the field \"bandMetrics\" must be a list"},
      {"a band metric is a number", replaced(kValidFile, "{\n  \"direction\"", "{\n  \"bandMetrics\": [1],\n  \"direction\""),
       "the field \"bandMetrics\" must be a list of objects"},
      {"band metric without maxRangeKm",
       replaced(kValidFile, "{\n  \"direction\"",
                "{\n  \"bandMetrics\": [{\"averageRangeKm\": 1.0, \"bandLabel\": \"x\"}],\n  \"direction\""),
       "the field \"maxRangeKm\" is missing"},
      // Valid JSON, but past the size of any profile: refused before it is parsed.
      {"larger than 1 MiB", replaced(kValidFile, "\"RepeaterProfile\"", "\"" + std::string(1024 * 1024, 'x') + "\""),
       "the file is larger than 1 MiB; a profile is a few kilobytes"},
  };
  for (const auto& c : cases) {
    try {
      (void)readProfileText(c.text);
      ADD_FAILURE() << c.what << ": read succeeded";
    } catch (const ProfileFormatError& error) {
      // Whole sentences; the few whose end quotes the bad value are checked by their start.
      const std::string description = error.what();
      if (c.description.ends_with("must be a date")) {
        EXPECT_EQ(description.rfind(c.description, 0), 0u) << c.what << ": " << description;
      } else {
        EXPECT_EQ(description, c.description) << c.what;
      }
    }
  }
}

// Reach of every band on every bearing, in metres, in bearing order.
CoverageResult resultWith(std::vector<CoverageBand> bands, const std::vector<std::map<std::string, double>>& reaches) {
  CoverageResult result;
  result.siteParameters = testing::testSiteParameters(PropagationModelType::terrainDiffraction);
  result.bands = std::move(bands);
  for (std::size_t i = 0; i < reaches.size(); ++i) {
    result.bearingSamples.push_back({static_cast<double>(i) * 360.0 / static_cast<double>(reaches.size()), reaches[i]});
  }
  return result;
}

TEST(RepeaterProfileBandMetrics, StrongestBandComesFirstWhateverOrderTheResultHolds) {
  auto bandsInResult = bands(PropagationModelType::terrainDiffraction);
  std::swap(bandsInResult[0], bandsInResult[1]);  // good, marginal, excellent
  const auto metrics = RepeaterProfile::bandMetricsOf(
      resultWith(bandsInResult, {{{"diff.marginal", 3000.0}, {"diff.good", 2000.0}, {"diff.excellent", 1000.0}}}));
  ASSERT_EQ(metrics.size(), 3u);
  EXPECT_EQ(metrics[0].bandLabel, "Excellent (>= -80 dBm)");
  EXPECT_EQ(metrics[1].bandLabel, "Good (-95 to -80 dBm)");
  EXPECT_EQ(metrics[2].bandLabel, "Marginal (-110 to -95 dBm)");
  EXPECT_EQ(metrics[0].maxRangeKm, 1.0);
  EXPECT_EQ(metrics[2].averageRangeKm, 3.0);
}

TEST(RepeaterProfileBandMetrics, BandsOfEqualStrengthKeepTheirOrder) {
  const std::vector<CoverageBand> equal{{"b.one", "One", 1, 0.0, {}},
                                        {"b.two", "Two", 1, 0.0, {}},
                                        {"b.top", "Top", 2, 0.0, {}},
                                        {"b.three", "Three", 1, 0.0, {}}};
  const auto metrics = RepeaterProfile::bandMetricsOf(resultWith(equal, {}));
  ASSERT_EQ(metrics.size(), 4u);
  EXPECT_EQ(metrics[0].bandLabel, "Top");
  EXPECT_EQ(metrics[1].bandLabel, "One");
  EXPECT_EQ(metrics[2].bandLabel, "Two");
  EXPECT_EQ(metrics[3].bandLabel, "Three");
}

TEST(RepeaterProfileBandMetrics, ZeroReachBearingsCountAndBearingsWithoutAnEntryDoNot) {
  std::vector<std::map<std::string, double>> reaches(72, {{"los.clear", 0.0}, {"los.marginal", 0.0}});
  reaches[17]["los.clear"] = 10000.0;
  reaches[3].erase("los.marginal");
  reaches[5]["los.marginal"] = 600.0;
  const auto metrics =
      RepeaterProfile::bandMetricsOf(resultWith(bands(PropagationModelType::simpleLineOfSight), reaches));
  ASSERT_EQ(metrics.size(), 2u);
  EXPECT_EQ(metrics[0].bandLabel, "Full Fresnel clearance");
  EXPECT_EQ(metrics[0].maxRangeKm, 10.0);
  EXPECT_EQ(metrics[0].averageRangeKm, 10000.0 / 72.0 / 1000.0);
  EXPECT_EQ(metrics[1].maxRangeKm, 0.6);
  EXPECT_EQ(metrics[1].averageRangeKm, 600.0 / 71.0 / 1000.0);
}

TEST(RepeaterProfileBandMetrics, ABandNoBearingMentionsHasZeroFigures) {
  const auto metrics =
      RepeaterProfile::bandMetricsOf(resultWith(bands(PropagationModelType::simpleLineOfSight), {{}, {}}));
  ASSERT_EQ(metrics.size(), 2u);
  EXPECT_EQ(metrics[0].maxRangeKm, 0.0);
  EXPECT_EQ(metrics[0].averageRangeKm, 0.0);
}

}  // namespace
}  // namespace vantorel
