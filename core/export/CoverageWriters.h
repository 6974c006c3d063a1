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
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/engine/CoverageBand.h"
#include "core/engine/CoverageResult.h"
#include "core/export/BandAreas.h"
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

// {"siteParameters": {...its keys...}, "direction": "out", "in" or "both" (the
// direction the reaches are of), "station": "handheld", "mobile", "base" or
// "custom" (the preset the station's power, antenna gain and height are, none of
// them: custom), "bands": [{"id", "label", "strength", "minimumScore", "colorRGBA":
// {"r","g","b","a"}}], "bearingSamples": [{"bearingDegrees", "bandBoundaries": {band
// id: metres}}]} and, under the longleyRice model only, "longleyRice": the model's
// settings as a profile stores them, "calibrationOffsetDb" when the scores carry one
// (appliedCalibrationOffsetDb), for a result with an antennaTilt, "antennaTilt":
// {"downtiltDegrees", "verticalPatternUsed"}, and "terrainNotes"
// (CoverageResult::terrainNotes) when there are any; pretty-printed, keys sorted.
// Every number is written so that it reads back to the same double.
// Non-finite numbers, which JSON cannot hold, would come out as null, so callers
// refuse them before a run.
void writeCoverageJSON(std::ostream& out, const CoverageResult& result);

// A FeatureCollection: first one MultiPolygon per band area of `areas` (weakest band
// first; id "area-" + band id), where the band is met, with holes where it is not;
// then one Polygon per sector of SectorPolygonBuilder::buildSectors (in its drawing
// order, weakest band first), a band's farthest reach between two bearings; then the
// site as a Point. Rings are closed, [longitude, latitude], exterior
// counter-clockwise, holes clockwise (RFC 7946). Every area and sector has the
// properties band (its id), kind ("area" or "reach"), label, strength and the
// simplestyle fill and stroke-width 0; sectors keep bandId too. The areas are
// filled with the band's opacity (fill-opacity), the sectors not at all
// (fill-opacity 0), so a viewer that follows simplestyle shows where the bands are,
// not how far out they once reach. The site's description names the run (and, in a
// direction other than talk-out, the direction and the station); its properties
// hold "terrainNotes" (an array) when the result has any.
void writeCoverageGeoJSON(std::ostream& out, const CoverageResult& result, const BandAreas& areas);
// The same with buildBandAreas(result).
void writeCoverageGeoJSON(std::ostream& out, const CoverageResult& result);

// A KML 2.2 document: one Style per band (colour aabbggrr), then one Folder per band, weakest first, holding a Folder "Area" with one
// Placemark of the band's area (a MultiGeometry of Polygons with inner boundaries
// for the holes) and a Folder "Farthest reach", hidden at first, with one Placemark
// per sector; then one for the site. Each area and sector Placemark carries band
// and kind ("area", "reach") as ExtendedData. The result's terrain notes, when there
// are any, are the Document's description. All text is XML-escaped.
void writeCoverageKML(std::ostream& out, const CoverageResult& result, const BandAreas& areas);
// The same with buildBandAreas(result).
void writeCoverageKML(std::ostream& out, const CoverageResult& result);

// "bearingDegrees,bandId,reachMeters,direction,station", then one row per bearing
// and band (bearing order, then band order of the result), each naming the
// direction and the station as the JSON does. Numbers in shortest round-trip form.
void writeCoverageCSV(std::ostream& out, const CoverageResult& result);

// Dispatches on `format`; `format` must not be png, geotiff or kmz
// (std::invalid_argument).
void writeCoverage(std::ostream& out, CoverageFormat format, const CoverageResult& result);

// Helpers the writers share, exposed for reuse and tests.
// The sentences one after another, a space between: how the files that hold one
// text (KML, GeoTIFF metadata) carry CoverageResult::terrainNotes.
std::string joinedNotes(std::span<const std::string> notes);
// The result's terrain notes and, when clutter was applied, the sentence saying so
// (describe(StationSurroundingsNote)): the text a map file's description carries.
std::vector<std::string> mapNotes(const CoverageResult& result);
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
// KML's "longitude,latitude,0", each in shortest round-trip form.
std::string kmlCoordinate(const GeoCoordinate& coordinate);
// The site's radio in one line, as the site's placemark describes it: "Knife-Edge
// Diffraction, 146.52 MHz, 50 W, antenna 30.48 m AGL, 6 dBi, radius 40.2336 km"; a
// direction other than talk-out names itself and the station, so a talk-out file
// reads as it always did.
std::string siteDescription(const SiteParameters& parameters, LinkDirection direction);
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
