#pragma once

// Writers that turn a CoverageResult into files other tools read: a JSON dump of the
// whole result, GeoJSON and KML of the drawn wedges, and a flat CSV of the reaches.
// They depend on the engine only (no Qt), so the command-line tool and the desktop
// program's export share them.
//
// Thread safety: every function is pure apart from writing to the given stream.

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/engine/CoverageBand.h"
#include "core/engine/CoverageResult.h"
#include "core/support/RawValueEnum.h"

namespace vantorel {

// The output formats; the raw value is the name given on the command line. png is a
// picture of the map, painted by the tool's picture writer (it needs Qt, which these
// writers do not use); geotiff and kmz are the signal map, written by
// SignalRasterWriters.h from the run's scores. The text writers below handle neither.
enum class CoverageFormat {
  json,
  geojson,
  kml,
  csv,
  png,
  geotiff,
  kmz,
};

std::string_view rawValue(CoverageFormat format);
// The usual file name extension, without the dot ("tif" for geotiff).
std::string_view fileExtension(CoverageFormat format);
// Whether the format is the signal map (geotiff, kmz), which needs the run's
// SignalGrid, rather than the wedges.
bool isSignalRasterFormat(CoverageFormat format);

// Label of the site point in GeoJSON and KML, the same one the map shows.
inline constexpr std::string_view siteLabel = "Repeater";

// {"siteParameters": {...nine keys...}, "bands": [{"id", "label", "strength",
// "minimumScore", "colorRGBA": {"r","g","b","a"}}], "bearingSamples":
// [{"bearingDegrees", "bandBoundaries": {band id: metres}}]} and, under the
// longleyRice model only, "longleyRice": the model's settings as a profile stores
// them, and for a result with an antennaTilt, "antennaTilt": {"downtiltDegrees",
// "verticalPatternUsed"}; pretty-printed, keys sorted. Every number is written so that it reads back
// to the same double.
// Non-finite numbers, which JSON cannot hold, would come out as null, so callers
// refuse them before a run.
void writeCoverageJSON(std::ostream& out, const CoverageResult& result);

// A FeatureCollection: one Polygon per sector of SectorPolygonBuilder::buildSectors
// (in its drawing order, weakest band first), then the site as a Point. Rings are
// closed, [longitude, latitude], exterior counter-clockwise (RFC 7946). Sector
// properties: bandId, label, strength and the simplestyle fill, fill-opacity and
// stroke-width 0.
void writeCoverageGeoJSON(std::ostream& out, const CoverageResult& result);

// A KML 2.2 document: one Style per band (colour aabbggrr), one Placemark per sector
// and one for the site. All text is XML-escaped.
void writeCoverageKML(std::ostream& out, const CoverageResult& result);

// "bearingDegrees,bandId,reachMeters", then one row per bearing and band (bearing
// order, then band order of the result). Numbers in shortest round-trip form.
void writeCoverageCSV(std::ostream& out, const CoverageResult& result);

// Dispatches on `format`; `format` must not be png, geotiff or kmz
// (std::invalid_argument).
void writeCoverage(std::ostream& out, CoverageFormat format, const CoverageResult& result);

// Helpers the writers share, exposed for reuse and tests.
// "#rrggbb" of the colour's red, green and blue, each component clamped to 0…1.
std::string hexColorRGB(const ColorRGBA& color);
// KML's "aabbggrr" (alpha first, then blue, green, red), lowercase hex.
std::string kmlColor(const ColorRGBA& color);
// Text safe inside XML element content and attribute values: & < > " ' escaped,
// control characters XML 1.0 cannot hold dropped.
std::string escapeXML(std::string_view text);
// The shortest text that reads back to exactly `value` (std::to_chars).
std::string formatRoundTrip(double value);
// A CSV field: as it is, or in double quotes (inner quotes doubled) when it holds a
// comma, a quote or a line break.
std::string csvField(const std::string& text);
// A band as the JSON documents write it: {"id", "label", "strength",
// "minimumScore", "colorRGBA": {"r", "g", "b", "a"}}.
nlohmann::json bandJSON(const CoverageBand& band);


template <>
struct EnumCases<CoverageFormat> {
  static constexpr std::array all{CoverageFormat::json, CoverageFormat::geojson,
                                  CoverageFormat::kml, CoverageFormat::csv,
                                  CoverageFormat::png, CoverageFormat::geotiff,
                                  CoverageFormat::kmz};
};
}  // namespace vantorel
