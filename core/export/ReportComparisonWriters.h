#pragma once

// Writers of a ReportComparison (measured reports against the predictions) for
// other tools: JSON of the whole comparison, CSV tables, and the reports as GeoJSON
// points and KML placemarks coloured by their error (ErrorColorRamp). Engine only
// (no Qt).
//
// Every document carries, per report: "line" (its line in the reports file),
// "latitude", "longitude", "distanceKm", "measuredDbm", "predictedDbm", "errorDb"
// (predicted − measured), "bandId" (the band the prediction meets, or null/empty),
// "beyondAnalysisRange" and "heightM" (the report's own station height, or
// null/empty); and the summary: "count", "skipped" ({"line", "reason"} each),
// "meanErrorDb", "rmseDb", "stdDevDb", "medianAbsErrorDb", "calibrationOffsetDb",
// "rmseAfterOffsetDb", and the same figures under "rings" (with "fromKm", "toKm",
// "label") and "bands" (with "bandId", "label"). A figure of no reports is null
// (empty in CSV). Numbers in shortest round-trip form.
//
// Thread safety: every function is pure apart from writing to the given stream.

#include <array>
#include <ostream>
#include <string_view>

#include "core/reports/ReportComparison.h"
#include "core/support/RawValueEnum.h"

namespace vantorel {

// The output formats of `compare`; the raw value is the name on the command line.
enum class ReportComparisonFormat {
  json,
  csv,
  geojson,
  kml,
};

std::string_view rawValue(ReportComparisonFormat format);

// {"siteParameters", "appliedCalibrationOffsetDb" (the offset the predictions
// carry, 0 for none), "direction" ("out", "in" or "both": whose level each
// prediction is), "longleyRice" (under that model only, as a profile stores it),
// "reports": [...], "summary": {...}}, pretty-printed, keys sorted.
void writeReportComparisonJSON(std::ostream& out, const ReportComparison& comparison);

// Three tables, each with its header, a blank line between them: the reports
// ("line,latitude,longitude,distanceKm,measuredDbm,predictedDbm,errorDb,bandId,
// beyondAnalysisRange,heightM"), the summary ("group,label,fromKm,toKm,bandId,count,
// meanErrorDb,rmseDb,stdDevDb,medianAbsErrorDb,calibrationOffsetDb,
// rmseAfterOffsetDb", group "all", then "ring" rows, then "band" rows), and the rows
// left out ("line,reason").
void writeReportComparisonCSV(std::ostream& out, const ReportComparison& comparison);

// A FeatureCollection of one Point per report (properties as above, with the
// simplestyle "marker-color" of its error), then the site's Point; the summary as
// the collection's member "summary" (a foreign member, which RFC 7946 allows).
void writeReportComparisonGeoJSON(std::ostream& out, const ReportComparison& comparison);

// A KML 2.2 document: the summary as its description, one Style per 5 dB of error
// from −20 to +20 dB (the viewer's own icon in its colour), one Placemark per report named by its error ("+6.5 dB"), and
// the site. All text is XML-escaped.
void writeReportComparisonKML(std::ostream& out, const ReportComparison& comparison);

// Dispatches on `format`.
void writeReportComparison(std::ostream& out, ReportComparisonFormat format, const ReportComparison& comparison);

template <>
struct EnumCases<ReportComparisonFormat> {
  static constexpr std::array all{ReportComparisonFormat::json, ReportComparisonFormat::csv,
                                  ReportComparisonFormat::geojson, ReportComparisonFormat::kml};
};

}  // namespace vantorel
