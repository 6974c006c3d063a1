// Reading reports files: three files of the shapes people export (a range-test log,
// a drive test with columns of its own, a GeoJSON export), then the header names,
// the separators, the rows left out and why, and the files refused whole.

#include "core/reports/SignalReportReader.h"

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {

// Readable failures.
void PrintTo(const SignalReport& report, std::ostream* out) {
  *out << "line " << report.lineNumber << ": " << report.location.latitude << ", " << report.location.longitude << ", "
       << report.measuredDbm << " dBm";
  // The height is printed only when the report holds one, so a failure tells a missing height
  // apart from a height of 0 m.
  if (report.stationHeightMeters) *out << ", " << *report.stationHeightMeters << " m";
}
// GoogleTest finds PrintTo by argument-dependent lookup, which does not look into an unnamed
// namespace. Both overloads therefore stand outside the one opened below; moved into it, they
// would no longer be picked up for failure messages.
void PrintTo(const SkippedReport& skipped, std::ostream* out) {
  *out << "line " << skipped.lineNumber << ": " << skipped.reason;
}

namespace {

// The macro has to be defined by the build as a string literal; the file does not compile without
// it.
const std::filesystem::path dataFolder = VANTOREL_REPORTS_TEST_DATA_DIR;
// The frequency matters to rows whose level is an S-meter reading. At 146.52 MHz S9 is -93 dBm, so
// S8 is expected as -93 - 6 = -99 dBm further down.
constexpr double vhf = 146.52;

// Takes latitude before longitude, whereas GeoJSON coordinates are [longitude, latitude]: a Point
// at [2, 1] is expected as report(line, 1.0, 2.0, ...). The line counts from 1 and is the one on
// which the row or feature starts. Without a height argument the expected report has none, which
// is not equal to a height of 0.
SignalReport report(std::int64_t line, double latitude, double longitude, double dbm,
                    std::optional<double> height = std::nullopt) {
  return SignalReport{line, GeoCoordinate(latitude, longitude), dbm, height};
}

// Reads from memory with no file name to go by, so whether the text is taken as CSV or GeoJSON,
// and which separator splits it, has to follow from the text itself.
SignalReportSet readText(const std::string& text, double frequencyMHz = vhf) {
  std::istringstream in(text);
  return SignalReportReader::read(in, frequencyMHz);
}

// The refusal's kind and text, or a failure when the text reads.
SignalReportError refusalOf(const std::string& text) {
  // Just SignalReportError is caught. Another exception type passes through and fails the calling
  // test instead of being mistaken for a refusal.
  try {
    (void)readText(text);
  } catch (const SignalReportError& error) {
    return error;
  }
  ADD_FAILURE() << "read without a refusal:\n" << text;
  return SignalReportError(SignalReportError::Kind::empty, "");
}

TEST(SignalReportFiles, ARangeTestLogWithUnitsInItsHeader) {
  const SignalReportSet set = SignalReportReader::readFile(dataFolder / "range-test.csv", vhf);
  EXPECT_EQ(set.format, SignalReportFormat::csv);
  EXPECT_EQ(set.reports, (std::vector<SignalReport>{report(2, 36.60212, -118.27011, -87.0),
                                                    report(3, 36.61540, -118.25320, -93.0),
                                                    report(5, 36.64490, -118.22015, -104.5),
                                                    report(7, 36.65932, -118.20411, -111.0)}));
  EXPECT_EQ(set.skipped, (std::vector<SkippedReport>{{4, "no level"}}));
}

TEST(SignalReportFiles, ADriveTestOfSMeterReadingsAmongColumnsOfItsOwn) {
  const SignalReportSet set = SignalReportReader::readFile(dataFolder / "drive-test.csv", vhf);
  EXPECT_EQ(set.reports, (std::vector<SignalReport>{report(2, 36.5512, -118.3020, -83.0),
                                                    report(3, 36.5388, -118.3391, -105.0),
                                                    report(4, 36.5271, -118.3750, -129.0, 2.0),
                                                    report(5, 36.5150, -118.4102, -105.0),
                                                    report(8, 36.4800, -118.5123, -73.0, 12.0)}));
  EXPECT_EQ(set.skipped, (std::vector<SkippedReport>{
                             {6, "latitude 95.0000 is not from -90 to 90"},
                             {7, "S-meter reading \"S0\" is not S1 to S9 or S9+N dB"},
                             {10, "no longitude"},
                         }));
  // Below 30 MHz the same readings are 20 dB stronger.
  const SignalReportSet hf = SignalReportReader::readFile(dataFolder / "drive-test.csv", 28.4);
  // The first report was -83 dBm at 146.52 MHz, and -83 + 20 = -63.
  EXPECT_EQ(hf.reports.front().measuredDbm, -63.0);
}

TEST(SignalReportFiles, AGeoJSONExportOfPointsAndATrack) {
  const SignalReportSet set = SignalReportReader::readFile(dataFolder / "reports-export.geojson", vhf);
  EXPECT_EQ(set.format, SignalReportFormat::geojson);
  // dbm comes before rssi among the names of a level.
  EXPECT_EQ(set.reports, (std::vector<SignalReport>{report(5, 36.6020, -118.2510, -92.0),
                                                    report(10, 36.5811, -118.1804, -99.0, 9.0),
                                                    report(20, 36.5007, -118.4020, -101.5)}));
  EXPECT_EQ(set.skipped, (std::vector<SkippedReport>{{15, "the geometry is LineString, not a Point"},
                                                     {25, "no level"}}));
}

TEST(SignalReportHeaders, NamesReadWithoutCaseOrUnit) {
  // A bracketed unit is cut off when it ends the header and a name stands before it. "(dBm)" alone
  // would leave nothing and "snr (dB) x" goes on after the bracket, so both keep theirs.
  // Lower-casing covers ASCII letters: the Ü stays a capital.
  const struct {
    const char* header;
    const char* key;
  } cases[] = {{"RSSI (dBm)", "rssi"}, {"  Lat [deg] ", "lat"}, {"S-Meter", "s-meter"}, {"LONGITUDE", "longitude"},
               {"height_m", "height_m"}, {"Level(dBm)", "level"}, {"(dBm)", "(dbm)"}, {"snr (dB) x", "snr (db) x"},
               {"Ünits", "Ünits"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SignalReportReader::columnKey(c.header), c.key) << c.header;
  }
}

TEST(SignalReportHeaders, EveryNameOfEachInputIsFoundAndTheFirstInOrderWins) {
  // Tries the 2 × 4 × 4 = 32 combinations of names. Latitude 1 and longitude 2 differ, so a mix-up
  // of the two columns would show.
  for (const char* latitude : {"lat", "Latitude"}) {
    for (const char* longitude : {"lon", "LNG", "long", "Longitude (deg)"}) {
      for (const char* level : {"dbm", "RSSI", "level", "Signal [dBm]"}) {
        const SignalReportSet set = readText(std::string(latitude) + "," + longitude + "," + level + "\n1,2,-90\n");
        EXPECT_EQ(set.reports, std::vector<SignalReport>{report(2, 1.0, 2.0, -90.0)})
            << latitude << " " << longitude << " " << level;
      }
    }
  }
  // With no dBm column in the header, the level has to come from the S-meter column; S9 at the
  // default frequency gives -93.
  for (const char* sMeter : {"s", "SMeter", "s_meter", "S-meter", "s_units"}) {
    EXPECT_EQ(readText(std::string("lat,lon,") + sMeter + "\n1,2,S9\n").reports.front().measuredDbm, -93.0) << sMeter;
  }
  // signal comes after rssi, latitude after lat, whatever the order of the columns.
  EXPECT_EQ(readText("signal,latitude,lat,lon,rssi\n-50,9,1,2,-90\n").reports,
            std::vector<SignalReport>{report(2, 1.0, 2.0, -90.0)});
  // A dBm cell left empty gives way to the S-meter's.
  EXPECT_EQ(readText("lat,lon,rssi,s\n1,2,,S8\n1,2,-70,S8\n").reports,
            (std::vector<SignalReport>{report(2, 1.0, 2.0, -99.0), report(3, 1.0, 2.0, -70.0)}));
}

TEST(SignalReportSeparators, CommaSemicolonOrTabByTheHeader) {
  const std::vector<SignalReport> expected = {report(2, 36.5, -118.25, -97.5)};
  // The header settles the separator for the whole file, so the comma in the note of a semicolon
  // file splits nothing.
  EXPECT_EQ(readText("lat;lon;dbm;note\n36.5;-118.25;-97.5;a, b\n").reports, expected);
  EXPECT_EQ(readText("lat\tlon\tdbm\n36.5\t-118.25\t-97.5\n").reports, expected);
  // Quotes are taken off the header names and the cells alike, and blanks inside the quotes do not
  // keep " -118.25 " from being a number.
  EXPECT_EQ(readText("\"lat\",\"lon\",\"dbm\"\n\"36.5\",\" -118.25 \",\"-97.5\"\n").reports, expected);
  // A byte order mark, leading blank lines, CR-only line ends, no end at the last.
  EXPECT_EQ(readText("\xEF\xBB\xBF\n\nlat,lon,dbm\r36.5,-118.25,-97.5").reports,
            std::vector<SignalReport>{report(4, 36.5, -118.25, -97.5)});
}

TEST(SignalReportRows, EachRowLeftOutIsNamedWithItsReason) {
  const SignalReportSet set = readText(
      "lat,lon,dbm,height_m\n"
      "abc,2,-90,\n"
      "91,2,-90,\n"
      "-90,180,-90,\n"  // the bounds themselves are places
      "1,-180.5,-90,\n"
      "1,2,strong,\n"
      "1,2,1e999,\n"
      "1,2,-90,20000\n"
      "1,2,-90,tall\n"
      "1,2\n"
      "+1,+2,-90 DBM,-100\n"
      "1,2,-90,,extra,cells\n"
      "1,2,\"-9\xFF\",\n");
  EXPECT_EQ(set.reports, (std::vector<SignalReport>{report(4, -90.0, 180.0, -90.0), report(11, 1.0, 2.0, -90.0, -100.0),
                                                    report(12, 1.0, 2.0, -90.0)}));
  // Text that is no number is quoted in the reason, while a number out of range stands bare. The
  // row that stops after two cells is treated as one with an empty level. A byte that is not valid
  // UTF-8 appears as the four characters \xFF, which keeps the reason printable.
  EXPECT_EQ(set.skipped, (std::vector<SkippedReport>{
                             {2, "latitude \"abc\" is not a number"},
                             {3, "latitude 91 is not from -90 to 90"},
                             {5, "longitude -180.5 is not from -180 to 180"},
                             {6, "level \"strong\" is not a number of dBm"},
                             {7, "level 1e999 is not a finite number"},
                             {8, "height_m 20000 is not from -100 to 10000 m"},
                             {9, "height_m \"tall\" is not a number"},
                             {10, "no level"},
                             {13, "level \"-9\\xFF\" is not a number of dBm"},
                         }));
}

// A level no receiver measures is a typo that would swamp the figures (a square of
// 1e308 is no number at all): left out, the bounds themselves kept.
TEST(SignalReportRows, ALevelNoReceiverMeasuresIsLeftOut) {
  const SignalReportSet set = readText(
      "lat,lon,dbm,s\n"
      "1,2,-1e308,\n"
      "1,2,5000,\n"
      "1,2,-200,\n"
      "1,2,100 dBm,\n"
      "1,2,-200.5,\n"
      "1,2,,S9+1e308\n"
      "1,2,,S9+60\n");
  // Both bounds, -200 and 100, belong to the range. S9+60 is -93 + 60 = -33 dBm.
  EXPECT_EQ(set.reports, (std::vector<SignalReport>{report(4, 1.0, 2.0, -200.0), report(5, 1.0, 2.0, 100.0),
                                                    report(8, 1.0, 2.0, -33.0)}));
  // The range also holds for a level worked out from an S-meter reading. A dBm cell is quoted as
  // it was written (-1e308), but the converted level is formatted anew, hence 1e+308 with a plus.
  EXPECT_EQ(set.skipped, (std::vector<SkippedReport>{
                             {2, "level -1e308 is not from -200 to 100 dBm"},
                             {3, "level 5000 is not from -200 to 100 dBm"},
                             {6, "level -200.5 is not from -200 to 100 dBm"},
                             {7, "S-meter reading \"S9+1e308\" is 1e+308 dBm, not from -200 to 100 dBm"},
                         }));
}

TEST(SignalReportRows, AQuotedCellKeepsItsLineEndsAndTheLinesCountOn) {
  const SignalReportSet set = readText("lat,lon,dbm,note\n1,2,-90,\"two\nlines\"\n\n3,4,nope,\n");
  EXPECT_EQ(set.reports, std::vector<SignalReport>{report(2, 1.0, 2.0, -90.0)});
  EXPECT_EQ(set.skipped, (std::vector<SkippedReport>{{5, "level \"nope\" is not a number of dBm"}}));
}

TEST(SignalReportRows, ALongCellIsShortenedInItsReason) {
  const std::string longText(300, 'x');
  const SignalReportSet set = readText("lat,lon,dbm\n" + longText + ",2,-90\n");
  // Stops the test here if nothing was skipped, since front() on an empty vector is undefined
  // behaviour.
  ASSERT_EQ(set.skipped.size(), 1u);
  EXPECT_EQ(set.skipped.front().reason, "latitude \"" + std::string(40, 'x') + "…\" is not a number");
}

TEST(SignalReportGeoJSON, ValuesOfEveryKindAndASingleFeature) {
  const SignalReportSet set = readText(R"json({"type": "FeatureCollection", "features": [
    {"type": "Feature", "geometry": {"type": "Point", "coordinates": [2, 1]}, "properties": {"Level (dBm)": "-90 dBm"}},
    {"type": "Feature", "geometry": {"type": "Point", "coordinates": [2, 1]}, "properties": {"S": 7}},
    {"type": "Feature", "geometry": {"type": "Point", "coordinates": [2, 1]}, "properties": {"rssi": true}},
    {"type": "Feature", "geometry": {"type": "Point", "coordinates": ["2", 1]}, "properties": {"rssi": -90}},
    {"type": "Feature", "geometry": null, "properties": {"rssi": -90}},
    {"type": "Feature", "geometry": {"type": "Point", "coordinates": [2, 91]}, "properties": {"rssi": -90}},
    {"type": "Feature", "geometry": {"type": "Point", "coordinates": [2]}, "properties": {"rssi": -90}},
    7,
    {"type": "Feature", "geometry": {"type": "Point", "coordinates": [2, 1]}, "properties": {"rssi": null, "s_units": "S9+5"}}
  ]})json");
  EXPECT_EQ(set.reports, (std::vector<SignalReport>{report(2, 1.0, 2.0, -90.0), report(3, 1.0, 2.0, -105.0),
                                                    report(10, 1.0, 2.0, -88.0)}));
  EXPECT_EQ(set.skipped, (std::vector<SkippedReport>{
                             {4, "level true is not a number of dBm"},
                             {5, "the Point's coordinates are not numbers"},
                             {6, "no geometry"},
                             {7, "latitude 91 is not from -90 to 90"},
                             {8, "the Point has no [longitude, latitude] coordinates"},
                             {9, "not a GeoJSON Feature"},
                         }));

  const SignalReportSet single = readText(
      "\n{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [-118, 36]},\n"
      " \"properties\": {\"dbm\": -77}}\n");
  EXPECT_EQ(single.reports, std::vector<SignalReport>{report(2, 36.0, -118.0, -77.0)});
}

TEST(SignalReportRefusals, AFileWithoutItsColumnsNamesThoseItHas) {
  // The columns found are named as the file spells them ("Lat", not the key "lat"), so that people
  // recognise their own header. A missing column refuses the file, whereas an empty level cell
  // under an existing column costs one row.
  const SignalReportError noLevel = refusalOf("time,Lat,Lon,snr\n1,2,3,4\n");
  EXPECT_EQ(noLevel.kind(), SignalReportError::Kind::noUsableColumns);
  EXPECT_STREQ(noLevel.what(),
               "no level column (dbm, rssi, level or signal in dBm, or s, smeter, s_meter, s-meter or s_units as an "
               "S-meter reading); the columns found are \"time\", \"Lat\", \"Lon\", \"snr\"");
  // The missing inputs are named together in one message; the level is not among them because rssi
  // was found.
  EXPECT_STREQ(refusalOf("x;y;rssi\n1;2;3\n").what(),
               "no latitude column (lat or latitude) and no longitude column (lon, lng, long or longitude); the "
               "columns found are \"x\", \"y\", \"rssi\"");
  // Latitude and longitude come from the geometry, so a level is all that can be missing from the
  // properties. The message lists the names sorted: callsign precedes snr although the file has
  // them the other way round.
  const SignalReportError geojson = refusalOf(
      R"({"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": {"type": "Point",
          "coordinates": [2, 1]}, "properties": {"snr": 5, "callsign": "K6ABC"}}]})");
  EXPECT_EQ(geojson.kind(), SignalReportError::Kind::noUsableColumns);
  EXPECT_STREQ(geojson.what(),
               "no level property (dbm, rssi, level or signal in dBm, or s, smeter, s_meter, s-meter or s_units as "
               "an S-meter reading); the properties found are \"callsign\", \"snr\"");
}

TEST(SignalReportRefusals, FilesThatAreNoReports) {
  // An unclosed quote is reported by the line on which it opens, not by the end of the file where
  // it is noticed. The huge number refuses the whole GeoJSON file, while 1e999 in a CSV cell costs
  // just its row.
  const struct {
    const char* what;
    std::string text;
    SignalReportError::Kind kind;
    const char* message;
  } cases[] = {
      {"empty", "", SignalReportError::Kind::empty, "the file is empty"},
      {"blank", " \n\r\n\t", SignalReportError::Kind::empty, "the file is empty"},
      {"unclosed quote", "lat,lon,dbm\n1,2,\"-90\n3,4,-80\n", SignalReportError::Kind::notReadable,
       "the quoted field that starts on line 2 never ends"},
      {"broken JSON", "{\"type\": \"FeatureCollection\",\n \"features\": [\n}", SignalReportError::Kind::notReadable,
       "the file is not JSON (line 3)"},
      {"other JSON", "{\"type\": \"Topology\", \"features\": []}", SignalReportError::Kind::notReadable,
       "the file is JSON but no GeoJSON FeatureCollection or Feature"},
      {"no features", "{\"type\": \"FeatureCollection\", \"features\": []}", SignalReportError::Kind::empty,
       "the FeatureCollection has no features"},
      {"huge number", "{\"type\": \"FeatureCollection\", \"features\": [1e999]}", SignalReportError::Kind::notReadable,
       "the file holds a number too large to read"},
      {"half a byte order mark", "\xEF\xBBlat", SignalReportError::Kind::notReadable,
       "the file starts with bytes that are no UTF-8 text"},
  };
  for (const auto& c : cases) {
    const SignalReportError error = refusalOf(c.text);
    EXPECT_EQ(error.kind(), c.kind) << c.what;
    EXPECT_STREQ(error.what(), c.message) << c.what;
  }
  // The x's alone fill the limit, and the eight characters "1,2,-90," before them take the row
  // past it.
  const SignalReportError longRow = refusalOf("lat,lon,dbm\n1,2,-90," + std::string(SignalReportReader::maximumRowBytes, 'x'));
  EXPECT_EQ(longRow.kind(), SignalReportError::Kind::notReadable);
  EXPECT_STREQ(longRow.what(), "line 2 is longer than 1 MiB; no reports file has such rows");
}

// A GeoJSON value is held whole until it ends, at many times the memory of its text
// (each "[" an array): one past a row's bytes is refused as it is read, not once the
// parser has built it; features that are each short read however many they are.
TEST(SignalReportRefusals, AGeoJSONValueLongerThanARowIsRefusedWhileItIsRead) {
  // 3 MiB is more than the 1 MiB limit and also more than the 2 MiB bound on the stream position
  // below, so a reader that ran to the end of the text would be noticed.
  const std::string nested(3 * 1024 * 1024, '[');
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"a feature", "{\"type\": \"FeatureCollection\", \"features\": [\n{\"type\": \"Feature\"},\n" + nested,
       "the feature that starts on line 3 is longer than 1 MiB; no reports file has such values"},
      {"a member beside the features", "{\"type\": \"FeatureCollection\",\n \"crs\": " + nested,
       "the member \"crs\" that starts on line 2 is longer than 1 MiB; no reports file has such values"},
      {"a long string", "{\"type\": \"FeatureCollection\", \"features\": [\"" + std::string(nested.size(), 'x'),
       "the feature that starts on line 1 is longer than 1 MiB; no reports file has such values"},
  };
  for (const auto& c : cases) {
    // The stream is made here rather than through refusalOf because its position is needed after
    // the refusal.
    std::istringstream in(c.text);
    try {
      (void)SignalReportReader::read(in, vhf);
      ADD_FAILURE() << c.what << " read";
    } catch (const SignalReportError& error) {
      EXPECT_EQ(error.kind(), SignalReportError::Kind::notReadable) << c.what;
      EXPECT_STREQ(error.what(), c.message) << c.what;
    }
    // tellg returns -1 on a stream whose fail or end flag is set, and the cast would turn that
    // into a huge number. Clearing the flags first makes the position readable.
    in.clear();
    // Twice the limit leaves room for reading ahead in blocks while still showing that the rest of
    // the text was not consumed.
    EXPECT_LT(static_cast<std::size_t>(in.tellg()), 2 * SignalReportReader::maximumRowBytes) << c.what;
  }

  std::string many = "{\"type\": \"FeatureCollection\", \"features\": [\n";
  const std::string feature =
      R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": [-118, 36]}, "properties": {"dbm": -80}})";
  // Enough features for about 2 MiB of text, twice what a single value may have: the limit applies
  // to each feature and not to their sum.
  const std::size_t count = 2 * SignalReportReader::maximumRowBytes / feature.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The comma goes before each feature but the first, as JSON allows none after the last.
    many += (i == 0 ? "" : ",\n") + feature;
  }
  many += "]}\n";
  EXPECT_EQ(readText(many).reports.size(), count);
}

// 10^6 rows read; one more and nothing is: the caller never sees a part of the file.
TEST(SignalReportRefusals, AMillionRowsAndNotOneMore) {
  std::string text = "lat,lon,dbm\n";
  // A row such as "0,0,-90\n" is 8 bytes; room for one more than the maximum covers the bad row
  // added at the end, so the text is not copied over and over as it grows.
  text.reserve(text.size() + 8 * (SignalReportReader::maximumRows + 1));
  for (std::int64_t i = 0; i < SignalReportReader::maximumRows; ++i) {
    text += "0,0,-90\n";
  }
  // The same text grows through the three checks, so their order matters: exactly the maximum,
  // then blank lines, then the row too many.
  EXPECT_EQ(static_cast<std::int64_t>(readText(text).reports.size()), SignalReportReader::maximumRows);
  text += "\n\n";  // blank lines are no rows
  EXPECT_EQ(static_cast<std::int64_t>(readText(text).reports.size()), SignalReportReader::maximumRows);
  text += "0,0,bad\n";  // a row left out is a row all the same
  const SignalReportError error = refusalOf(text);
  EXPECT_EQ(error.kind(), SignalReportError::Kind::tooManyRows);
  EXPECT_STREQ(error.what(), "the file holds more than 1000000 rows; split it into files of at most that many");
}

TEST(SignalReportFiles, AFileThatCannotBeReadNamesTheSystemsReason) {
  try {
    (void)SignalReportReader::readFile(dataFolder / "no-such-file.csv", vhf);
    ADD_FAILURE() << "read a missing file";
  } catch (const std::filesystem::filesystem_error& error) {
    // Comparing with std::errc matches the portable condition, so the test does not depend on the
    // system's own error number.
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
  // On Linux a folder can be opened like a file and fails only when it is read, so this case
  // covers an error that a check of the opening alone would miss.
  try {
    (void)SignalReportReader::readFile(dataFolder, vhf);
    ADD_FAILURE() << "read a folder";
  } catch (const std::filesystem::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::is_a_directory);
  }
}

}  // namespace
}  // namespace vantorel
