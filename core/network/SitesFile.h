#pragma once

// A network's sites as a CSV file, one row a site, the first line naming the
// columns:
//
//     name,lat,lon,antenna_height_m,power_w,pattern,azimuth,downtilt
//     Mount Alpha,36.58,-118.29,30,50,,,
//     "Bravo, north",36.91,-118.02,,25,panel.msi,45,2
//
// `name`, `lat` and `lon` are required; the other columns (in any order, each
// optional) set a value for their row: an empty cell, or a column that is not
// there, leaves the value to the inputs every site shares. Columns of other names
// are ignored (a directory's callsign or notes). RFC 4180 quoting, LF, CRLF or CR
// line ends, an optional UTF-8 byte-order mark; spaces around a value are not part
// of it; empty lines (and rows of empty cells) are skipped.
//
// Thread safety: pure functions.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/network/NetworkSite.h"

namespace vantorel {

// A sites file that cannot be used, and where: what() is "line 4, column lat: 95 is
// not from -90 to 90" for a value, "line 4: ..." for a row and the problem alone for
// the file as a whole. Nothing of such a file is used.
class SitesFileError : public std::runtime_error {
 public:
  SitesFileError(std::size_t line, std::string column, const std::string& problem);

  std::size_t line() const { return line_; }                // from 1; 0: the whole file
  const std::string& column() const { return column_; }  // as the header names it; empty: none

 private:
  std::size_t line_;
  std::string column_;
};

namespace SitesFile {

// The columns, as the header names them (letter case aside).
namespace Column {
inline constexpr std::string_view name = "name";
inline constexpr std::string_view latitude = "lat";
inline constexpr std::string_view longitude = "lon";
inline constexpr std::string_view antennaHeight = "antenna_height_m";
inline constexpr std::string_view antennaGain = "antenna_gain_dbi";
inline constexpr std::string_view transmitPower = "power_w";
inline constexpr std::string_view frequency = "frequency_mhz";
inline constexpr std::string_view feedlineLoss = "feedline_loss_db";
inline constexpr std::string_view pattern = "pattern";
inline constexpr std::string_view azimuth = "azimuth";
inline constexpr std::string_view downtilt = "downtilt";
}  // namespace Column

// A network is at most this many sites: a region's whole repeater directory, and
// about 10 MB of results beside its map.
inline constexpr std::size_t maximumSiteCount = 10000;
// 10 000 rows of a few hundred bytes each; a longer file is no sites file.
inline constexpr std::size_t maximumFileBytes = std::size_t{16} << 20;
// A name labels the site in legends and files.
inline constexpr std::size_t maximumNameBytes = maximumSiteNameBytes;

// The sites of `text`, in its order, each with its line (NetworkSite::sourceLine).
// A pattern is named relative to `folder` (the sites file's own), and not read
// here. Throws SitesFileError, naming the line and column where there is one, for:
// a header without a name, lat or lon column, or naming one twice; a row with more
// values than the header has columns; an unclosed quote or text after a closing
// one; a missing name, lat or lon; a name siteNameProblem() refuses or that names
// an earlier row too; a number
// that does not read (NumberText::read) or lies outside its range (lat from -90 to
// 90, lon from -180 to 180, and RunRefusals' bounds for the antenna height,
// gain, power, frequency and feed line; an azimuth from 0 up
// to 360; a downtilt from -30 to 30); no sites at all; more than maximumSiteCount.
std::vector<NetworkSite> parse(std::string_view text, const std::filesystem::path& folder);

// parse() of the file at `path`, patterns relative to its folder. Throws
// std::filesystem::filesystem_error with the system's reason when the file cannot
// be read (a folder: EISDIR), SitesFileError for a file over maximumFileBytes (of
// which no more than one byte past it is read) and as parse().
std::vector<NetworkSite> readFile(const std::filesystem::path& path);

}  // namespace SitesFile

}  // namespace vantorel
