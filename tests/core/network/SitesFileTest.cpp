// The sites file: what a good file gives (values, blanks left to the shared inputs,
// quoting, line ends), and the table of bad files, each refused naming its line and
// column.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/network/SitesFile.h"
#include "tests/support/TemporaryFolder.h"

namespace vantorel::testing {
namespace {

// The second argument is the folder that relative pattern paths are joined to, so "panels/a.msi"
// becomes "/data/net/panels/a.msi".
std::vector<NetworkSite> parsed(const std::string& text) { return SitesFile::parse(text, "/data/net"); }

// Alpha fills every column and Bravo only the three required ones. Together they show that each
// value lands in its own field and that a blank sets nothing.
TEST(SitesFile, ReadsEachRowWithWhatItSetsAndLeavesTheRestOut) {
  const std::vector<NetworkSite> sites = parsed(
      "name,lat,lon,antenna_height_m,antenna_gain_dbi,power_w,frequency_mhz,feedline_loss_db,pattern,azimuth,"
      "downtilt\n"
      "Alpha,36.5,-118.25,30,6,50,146.52,1.5,panels/a.msi,45,-2.5\n"
      "Bravo,36.75,-118,,,,,,,,\n");
  ASSERT_EQ(sites.size(), 2u);
  const NetworkSite& alpha = sites[0];
  EXPECT_EQ(alpha.name, "Alpha");
  EXPECT_EQ(alpha.location, GeoCoordinate(36.5, -118.25));
  EXPECT_EQ(alpha.antennaHeightAboveGroundMeters, 30.0);
  EXPECT_EQ(alpha.antennaGainDbi, 6.0);
  EXPECT_EQ(alpha.transmitPowerWatts, 50.0);
  EXPECT_EQ(alpha.frequencyMHz, 146.52);
  EXPECT_EQ(alpha.feedlineLossDb, 1.5);
  EXPECT_EQ(alpha.antennaPatternFile, std::filesystem::path("/data/net/panels/a.msi"));
  EXPECT_EQ(alpha.antennaAzimuthDegrees, 45.0);
  EXPECT_EQ(alpha.antennaDowntiltDegrees, -2.5);
  EXPECT_EQ(alpha.sourceLine, 2u);

  // The expected site is a default one with only name, place and line set. Comparing whole objects
  // catches a blank that was read as 0 or as an empty path.
  NetworkSite bravo;
  bravo.name = "Bravo";
  bravo.location = GeoCoordinate(36.75, -118.0);
  bravo.sourceLine = 3;
  EXPECT_EQ(sites[1], bravo);
}

// " LON " matches despite its capitals and spaces. Callsign and Notes are passed over, but their
// values must still be split correctly: the comma inside the quoted note does not start a new
// column.
TEST(SitesFile, TakesColumnsInAnyOrderAndCaseAndIgnoresOthers) {
  const std::vector<NetworkSite> sites = parsed(
      "Callsign, LON ,Name,Lat,Notes\n"
      "W6ABC,-118.25,Alpha,36.5,\"on the ridge, by the tower\"\n");
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0].name, "Alpha");
  EXPECT_EQ(sites[0].location, GeoCoordinate(36.5, -118.25));
}

TEST(SitesFile, ReadsQuotesLineEndsAByteOrderMarkAndSkipsEmptyRows) {
  const std::string expected[] = {"Bravo, north", "Say \"Charlie\"", "Delta"};
  // The first text has a byte order mark, CRLF line ends and no line end after the last row. The
  // second uses a bare CR throughout. A hex escape in C++ takes in every hex digit that follows,
  // so the mark can stand directly before "name" only because n is not one.
  for (const std::string& text : {
           std::string("\xEF\xBB\xBFname,lat,lon\r\n\"Bravo, north\",1,2\r\n\r\n\"Say \"\"Charlie\"\"\",3,4\r\n"
                       ",,\r\n  Delta  ,5,6"),
           std::string("name,lat,lon\r\"Bravo, north\",1,2\r\r\"Say \"\"Charlie\"\"\",3,4\r,,\rDelta,5,6\r"),
       }) {
    const std::vector<NetworkSite> sites = parsed(text);
    ASSERT_EQ(sites.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(sites[i].name, expected[i]);
    }
    // Skipped rows still count as lines: header 1, Bravo 2, blank 3, Charlie 4, the row of bare
    // commas 5, Delta 6.
    EXPECT_EQ(sites[1].sourceLine, 4u);
    EXPECT_EQ(sites[2].sourceLine, 6u);
    EXPECT_EQ(sites[2].location, GeoCoordinate(5.0, 6.0));
  }
}

// A path with its own root must not end up under the folder passed to parse().
TEST(SitesFile, AnAbsolutePatternIsTakenAsItIs) {
  const std::vector<NetworkSite> sites = parsed("name,lat,lon,pattern\nA,1,2,/srv/antennas/yagi.msi\n");
  EXPECT_EQ(sites[0].antennaPatternFile, std::filesystem::path("/srv/antennas/yagi.msi"));
}

struct BadFile {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string text;
  std::size_t line;
  const char* column;
  // Only a part of the message is compared, so the wording around it may change.
  const char* messagePart;
};

class SitesFileRefusal : public ::testing::TestWithParam<BadFile> {};

// Only a SitesFileError is caught. Another exception type, or a text that is read without
// complaint, fails the case.
TEST_P(SitesFileRefusal, NamesTheLineAndColumn) {
  const BadFile& bad = GetParam();
  try {
    parsed(bad.text);
    FAIL() << "read a file that should be refused";
  } catch (const SitesFileError& error) {
    EXPECT_EQ(error.line(), bad.line) << error.what();
    EXPECT_EQ(error.column(), bad.column) << error.what();
    EXPECT_NE(std::string(error.what()).find(bad.messagePart), std::string::npos) << error.what();
  }
}

const std::string header = "name,lat,lon,antenna_height_m,antenna_gain_dbi,power_w,frequency_mhz,"
                           "feedline_loss_db,pattern,azimuth,downtilt\nGood,1,2,,,,,,,,\n";

std::string tooMany() {
  std::string text = "name,lat,lon\n";
  for (std::size_t i = 0; i <= SitesFile::maximumSiteCount; ++i) {
    text += "s" + std::to_string(i) + ",1,2\n";
  }
  return text;
}

// Some rows fix less obvious rules. With semicolons the whole header is one unknown column, so
// "name" is missing. 1e999 is too large for a double, yet it is reported as out of range with its
// text as written, not as no number. Of two faults in a row the leftmost is named. A quote left
// open, or a name running over two lines, is reported at the line where it starts. A repeated
// column is named as the file spells it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SitesFileRefusal,
    ::testing::Values(
        BadFile{"empty", "", 0, "", "the file is empty"},
        BadFile{"header_only", "name,lat,lon\n", 0, "", "lists no sites"},
        BadFile{"no_lat_column", "name,lon\nA,2\n", 1, "", "no \"lat\" column"},
        BadFile{"column_twice", "name,lat,lon,LAT\nA,1,2,3\n", 1, "LAT", "names this column twice"},
        BadFile{"missing_name", header + ",1,2,,,,,,,\n", 3, "name", "needs a name"},
        BadFile{"missing_lat", header + "A,,2,,,,,,,\n", 3, "lat", "needs a value"},
        BadFile{"short_row_without_lon", "name,lat,lon\nA,1\n", 2, "lon", "needs a value"},
        BadFile{"lat_not_a_number", header + "A,north,2,,,,,,,\n", 3, "lat", "\"north\" is not a number"},
        BadFile{"decimal_comma", "name;lat;lon\nA;1,5;2\n", 1, "", "no \"name\" column"},
        BadFile{"lat_out_of_range", header + "A,95,2,,,,,,,\n", 3, "lat", "95 is not from -90 to 90"},
        BadFile{"lon_out_of_range", header + "A,1,-181,,,,,,,\n", 3, "lon", "-181 is not from -180 to 180"},
        BadFile{"negative_height", header + "A,1,2,-3,,,,,,\n", 3, "antenna_height_m", "-3 is not from 0 to 10000 m"},
        BadFile{"infinite_gain", header + "A,1,2,,1e999,,,,,\n", 3, "antenna_gain_dbi", "1e999 is not from -30 to 60 dBi"},
        BadFile{"huge_gain", header + "A,1,2,,1e308,,,,,\n", 3, "antenna_gain_dbi", "1e308 is not from -30 to 60 dBi"},
        BadFile{"gain_under_minus_30", header + "A,1,2,,-30.5,,,,,\n", 3, "antenna_gain_dbi",
                "-30.5 is not from -30 to 60 dBi"},
        BadFile{"gain_too_high", header + "A,1,2,,61,,,,,\n", 3, "antenna_gain_dbi", "61 is not from -30 to 60 dBi"},
        BadFile{"zero_power", header + "A,1,2,,,0,,,,\n", 3, "power_w", "0 is not more than 0"},
        BadFile{"frequency_too_low", header + "A,1,2,,,,0.5,,,\n", 3, "frequency_mhz", "0.5 is not from 1 to"},
        BadFile{"negative_loss", header + "A,1,2,,,,,-1,,\n", 3, "feedline_loss_db", "-1 is not from 0 to 30 dB"},
        BadFile{"loss_past_30", header + "A,1,2,,,,,31,,\n", 3, "feedline_loss_db", "31 is not from 0 to 30 dB"},
        BadFile{"azimuth_360", header + "A,1,2,,,,,,,360\n", 3, "azimuth", "360 is not at least 0 and less than 360"},
        BadFile{"downtilt_31", header + "A,1,2,,,,,,,,31\n", 3, "downtilt", "31 is not from -30 to 30 degrees"},
        BadFile{"plus_sign", header + "A,+1,2,,,,,,,\n", 3, "lat", "\"+1\" is not a number"},
        BadFile{"leftmost_fault_first", header + "A,95,2,-3,,,,,,\n", 3, "lat", "95"},
        BadFile{"duplicate_name", header + "Good,3,4,,,,,,,\n", 3, "name", "\"Good\" already names the site of line 2"},
        BadFile{"too_many_values", "name,lat,lon\nA,1,2,3\n", 2, "", "4 values, but the header names 3 columns"},
        BadFile{"unclosed_quote", "name,lat,lon\n\"A,1,2\nB,3,4\n", 2, "", "not closed"},
        BadFile{"text_after_quote", "name,lat,lon\n\"A\"x,1,2\n", 2, "", "follows the closing quote"},
        BadFile{"name_over_two_lines", "name,lat,lon\n\"A\nB\",1,2\n", 2, "name", "one line of text"},
        BadFile{"name_not_utf8", "name,lat,lon\nA\xFF,1,2\n", 2, "name", "A\\xFF\" is not UTF-8"},
        BadFile{"name_too_long", "name,lat,lon\n" + std::string(201, 'n') + ",1,2\n", 2, "name", "at most 200 bytes"},
        BadFile{"too_many_sites", tooMany(), SitesFile::maximumSiteCount + 2, "", "more than 10000 sites"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SitesFile, ReadsAFileAndRefusesAFolderOrAnOversizedOne) {
  const TemporaryFolder temporary;
  const std::filesystem::path& folder = temporary.path();
  {
    std::ofstream(folder / "net.csv") << "name,lat,lon,pattern\nA,1,2,a.msi\n";
  }
  const std::vector<NetworkSite> sites = SitesFile::readFile(folder / "net.csv");
  ASSERT_EQ(sites.size(), 1u);
  // For a file read from disk, relative patterns are joined to the folder the file is in.
  EXPECT_EQ(sites[0].antennaPatternFile, folder / "a.msi");
  // A folder or an absent file gives the file system's own error, while faults in what a file
  // holds, its size included, give SitesFileError. Callers have to handle both.
  EXPECT_THROW(SitesFile::readFile(folder), std::filesystem::filesystem_error);
  EXPECT_THROW(SitesFile::readFile(folder / "absent.csv"), std::filesystem::filesystem_error);
  {
    // The inner block closes the stream, so that all bytes are on disk before the read. The
    // header's 13 bytes on top of the allowed number of spaces put the file just over the limit.
    std::ofstream big(folder / "big.csv");
    big << "name,lat,lon\n" << std::string(SitesFile::maximumFileBytes, ' ');
  }
  try {
    SitesFile::readFile(folder / "big.csv");
    FAIL() << "read a file past the limit";
  } catch (const SitesFileError& error) {
    EXPECT_EQ(error.line(), 0u);
    EXPECT_NE(std::string(error.what()).find("larger than 16 MiB"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace vantorel::testing
