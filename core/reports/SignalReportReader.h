#pragma once

// Reading the signal reports people already collect: signal-report logs, drive tests,
// range tests, as CSV with a header row or as GeoJSON points.
//
// Columns are found by their header names (GeoJSON: its properties' names), read
// case-insensitively and with a unit in brackets or parentheses after the name left
// out ("RSSI (dBm)" is rssi, "Lat [deg]" is lat). For each input the first of its
// names present in this order is used:
//   latitude   lat, latitude
//   longitude  lon, lng, long, longitude
//   level      dbm, rssi, level, signal (dBm, an optional "dBm" after the number), or
//              s, smeter, s_meter, s-meter, s_units (an S-meter reading, SMeterReading)
//   height_m   the station's antenna height above ground, metres (optional)
// A row with a dBm level uses it; one whose dBm cell is empty uses its S-meter
// reading. Other columns are kept in the file and ignored. A GeoJSON feature takes
// its position from its Point geometry ([longitude, latitude, ...]) and the rest from
// its properties.
//
// A row that cannot be used (no number, a latitude beyond ±90, a longitude beyond
// ±180, no level, a level beyond minimumMeasuredDbm to maximumMeasuredDbm, a height
// beyond the run's bounds) is left out and named by its line and the reason. A file without position and level columns, with more than
// maximumRows rows, or that is no CSV or GeoJSON at all is refused with
// SignalReportError: nothing is returned from it, not even the rows before the fault.
//
// The CSV is RFC 4180 (quoted fields with doubled quotes, CRLF, LF or CR line ends, a
// UTF-8 byte order mark); the separator is the comma, or the semicolon or the tab
// when the header holds more of them. Blank lines are passed over. Numbers are read
// with "." whatever the process locale; a leading "+" is allowed.
//
// Thread safety: pure functions of their input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/reports/SignalReport.h"

namespace vantorel {

// A reports file that cannot be read as a whole. what() is a plain sentence without a
// capital or a full stop, so it can follow the file's name and a colon.
class SignalReportError : public std::runtime_error {
 public:
  enum class Kind {
    empty,            // no header, no features
    notReadable,      // not CSV or GeoJSON, a line too long, an unclosed quote
    noUsableColumns,  // no latitude, longitude or level column; what() names those found
    tooManyRows,      // more than maximumRows rows or features
  };

  SignalReportError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

namespace SignalReportReader {

inline constexpr std::int64_t maximumRows = 1'000'000;
// A row of a reports file is a few hundred bytes; one past this is no report.
inline constexpr std::size_t maximumRowBytes = 1024 * 1024;
// The levels a receiver measures, dBm: far below its noise (-174 dBm in 1 Hz) and far
// above a transmitter's own output. A row beyond them is left out: one such typo
// would outweigh every other report in the figures.
inline constexpr double minimumMeasuredDbm = -200.0;
inline constexpr double maximumMeasuredDbm = 100.0;
// A GeoJSON feature is read whole before it is taken apart; the file's size bounds
// the memory one can take.
inline constexpr std::uint64_t maximumGeoJSONBytes = std::uint64_t{1} << 30;

// The name a header is looked up by: ASCII letters in lower case, spaces around it
// and a unit in brackets or parentheses at its end left out ("RSSI (dBm)" → "rssi").
std::string columnKey(std::string_view header);

// `frequencyMHz` picks the S-meter scale (SMeterReading::dbm). The form is told by
// the first byte that is no blank: "{" is GeoJSON, anything else CSV.
SignalReportSet read(std::istream& in, double frequencyMHz);
SignalReportSet readCSV(std::istream& in, double frequencyMHz);
SignalReportSet readGeoJSON(std::istream& in, double frequencyMHz);

// read() of the file at `path`. Throws std::filesystem::filesystem_error with the
// system's reason when it cannot be opened or read (a folder: EISDIR).
SignalReportSet readFile(const std::filesystem::path& path, double frequencyMHz);

}  // namespace SignalReportReader

}  // namespace vantorel
