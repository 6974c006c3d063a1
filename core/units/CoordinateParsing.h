#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/geodesy/GeoCoordinate.h"

// A coordinate pair as text: "36.578581, -118.291995", latitude first, decimal
// degrees. Pure functions; numbers are read and printed in the "C" notation
// whatever the process locale (see NumberText).
namespace vantorel::CoordinateParsing {

// Commas count as spaces; the pieces between runs of spaces must be exactly two
// numbers (NumberText::read), |latitude| <= 90 and |longitude| <= 180 (bounds
// included, NaN refused). Tabs and line breaks are not separators. Any other input
// gives no value.
std::optional<GeoCoordinate> parse(std::string_view text);

// "%.6f, %.6f" of (latitude, longitude). parse() accepts the output for every
// coordinate in range and gives back the coordinate rounded to six decimals.
std::string format(const GeoCoordinate& coordinate);

// A site from its two separate fields: each the whole of one number literal (no
// surrounding white space), ranges as in parse().
std::optional<GeoCoordinate> fromFields(std::string_view latitudeText, std::string_view longitudeText);

}  // namespace vantorel::CoordinateParsing
