#pragma once

// A terrain profile as text, in the layout of the Longley-Rice model's published
// test profiles: the number of intervals N, the spacing of the points in metres, then
// the N + 1 ground heights in metres above sea level, transmitter first. The numbers
// stand apart by commas and/or whitespace, line ends included, so a profile may be
// one line (as the published ones are) or one number a line; a text holds one
// profile. Numbers are read in the "C" locale whatever the process's is.
//
// Thread safety: pure functions.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// Ground heights spaced evenly along a path, as LongleyRice::pointToPoint takes them.
struct EvenlySpacedElevations {
  double spacingMeters = 0.0;
  std::vector<double> elevationsMeters;  // at 0, spacing, 2 × spacing, ...
};

// A text that is no profile. what() is "line L: ..." with the reason; line() is L,
// counted from 1.
class TerrainProfileTextError : public std::runtime_error {
 public:
  TerrainProfileTextError(std::int64_t line, const std::string& reason);
  std::int64_t line() const { return line_; }

 private:
  std::int64_t line_;
};

// The profile the text holds. Throws TerrainProfileTextError for a text with no
// numbers, an item that is not a number (or a height that is not finite), a number
// of intervals that is not a whole number of at least 1 (a path needs 2 points), a
// spacing that is not a positive finite number, and a count of heights other than
// N + 1, naming the line where it shows: the offending item's, the first height too
// many, or the last line for heights missing. Profiles the Longley-Rice model cannot
// take are refused the same way, naming the bound (LongleyRice.h): a spacing under
// its minimum, a path (intervals times spacing) over its longest, on the spacing's
// line, before any height is read; a height outside the range of ground heights.
EvenlySpacedElevations readTerrainProfileText(std::string_view text);

// A profile from a text in any of the forms `path-loss --terrain` reads, and how it
// was read.
struct TerrainProfileReading {
  enum class Form {
    published,        // readTerrainProfileText's layout
    pathProfileCSV,   // what `profile --format csv` writes: a header naming distanceMeters
                      // and groundElevationMeters, then one row per point
    distanceHeight,   // one "distance,height" pair a line (metres), an optional header first
  };
  Form form = Form::published;
  EvenlySpacedElevations profile;
  // The rows of a table were not evenly spaced: the heights were interpolated
  // linearly onto as many even intervals over the same length. pointCount is the
  // table's rows.
  bool resampled = false;
  std::size_t pointCount = 0;
};

// The profile the text holds: a table (the path profile's CSV, recognised by its
// header, or distance,height pairs a line, with or without a header) when it looks
// like one and is no profile of the published layout, else the published layout as
// readTerrainProfileText() reads it. A table's distances are from its first row
// (the transmitter) on and must rise; its heights and the even profile made of them
// are refused as readTerrainProfileText() refuses its own. Throws
// TerrainProfileTextError naming the line.
TerrainProfileReading readAnyTerrainProfileText(std::string_view text);

// The longest text of a profile the model takes, for a reader to stop at (a named
// pipe may never end): the most intervals, two million (the longest path at the
// closest spacing, LongleyRice.h), and their heights, at 32 bytes a number, more than
// the shortest text of any double ("-1.2345678901234567e-300") with a line end takes.
inline constexpr std::size_t maximumTerrainProfileTextBytes = 64 * 1024 * 1024;

}  // namespace vantorel
