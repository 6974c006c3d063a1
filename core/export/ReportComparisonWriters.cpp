/*
 * Writes one finished ReportComparison to a stream as JSON, CSV, GeoJSON or KML. The writers
 * calculate no statistics: they format what the comparison holds and ask it for band ids and
 * labels. JSON and GeoJSON share the helpers that build a report object and the summary, so a
 * member added there shows up in both, while the CSV columns and KML texts are spelled out
 * separately. Statistics that are not finite become null, an empty cell or "none". In KML the
 * colour passes through a fixed set of styles, which must match the steps that errors are rounded
 * to.
 */
#include "core/export/ReportComparisonWriters.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/export/CoverageWriters.h"
#include "core/reports/ErrorColorRamp.h"
#include "core/units/NumberText.h"

namespace vantorel {

namespace {

using Json = nlohmann::json;

// A figure, null when there is none (no reports: NaN).
Json figure(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }
// The CSV counterpart of figure(): the cell stays empty for NaN and for infinities, and the column
// count is unaffected.
std::string csvFigure(double value) { return std::isfinite(value) ? formatRoundTrip(value) : std::string(); }

// The common base of the overall, ring and band entries. It returns a flat object, to which
// callers add their own keys such as "label" or "fromKm".
Json statisticsJSON(const ErrorStatistics& statistics) {
  return {
      {"count", statistics.count},
      {"meanErrorDb", figure(statistics.meanErrorDb)},
      {"rmseDb", figure(statistics.rmseDb)},
      {"stdDevDb", figure(statistics.stdDevDb)},
      {"medianAbsErrorDb", figure(statistics.medianAbsErrorDb)},
      {"calibrationOffsetDb", figure(statistics.calibrationOffsetDb)},
      {"rmseAfterOffsetDb", figure(statistics.rmseAfterOffsetDb)},
  };
}

Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json reportJSON(const ReportComparison& comparison, const ComparedReport& compared) {
  const SignalReport& report = compared.report;
  // nlohmann::json reads a braced list of pairs that each begin with a string as an object, so
  // every entry here must keep its string key first.
  return {
      {"line", report.lineNumber},
      {"latitude", report.location.latitude},
      {"longitude", report.location.longitude},
      {"distanceKm", compared.distanceKm},
      {"measuredDbm", report.measuredDbm},
      {"predictedDbm", compared.predictedDbm},
      {"errorDb", compared.errorDb},
      {"bandId", optionalText(comparison.bandId(compared.bandIndex))},
      {"beyondAnalysisRange", compared.beyondAnalysisRange},
      {"heightM", report.stationHeightMeters ? Json(*report.stationHeightMeters) : Json(nullptr)},
  };
}

Json summaryJSON(const ReportComparison& comparison) {
  // The overall figures sit directly in the summary object, next to the "skipped", "rings" and
  // "bands" arrays added below, rather than under a key of their own.
  Json summary = statisticsJSON(comparison.overall);
  Json skipped = Json::array();
  for (const SkippedReport& row : comparison.skipped) {
    skipped.push_back({{"line", row.lineNumber}, {"reason", row.reason}});
  }
  summary["skipped"] = std::move(skipped);
  Json rings = Json::array();
  for (const RingStatistics& ring : comparison.rings) {
    Json entry = statisticsJSON(ring.statistics);
    entry["fromKm"] = ring.fromKm;
    // A ring without an outer limit has no toKm and is written with null, so readers must not
    // expect a number here.
    entry["toKm"] = ring.toKm ? Json(*ring.toKm) : Json(nullptr);
    entry["label"] = ReportComparison::ringLabel(ring);
    rings.push_back(std::move(entry));
  }
  summary["rings"] = std::move(rings);
  Json bands = Json::array();
  for (const BandStatistics& band : comparison.bands) {
    Json entry = statisticsJSON(band.statistics);
    // Where the comparison gives no id for the index, "bandId" is null; the label is still written
    // and tells such a group apart.
    entry["bandId"] = optionalText(comparison.bandId(band.bandIndex));
    entry["label"] = comparison.bandLabel(band);
    bands.push_back(std::move(entry));
  }
  summary["bands"] = std::move(bands);
  return summary;
}

// The offset the predictions carry; 0 when they carry none.
double appliedOffsetDb(const ReportComparison& comparison) {
  // Collapsing the optional to 0 means that a missing offset and an offset of exactly 0 look the
  // same in the output.
  return appliedCalibrationOffsetDb(comparison.siteParameters.propagationModel, comparison.modelSettings)
      .value_or(0.0);
}

// "+6.5 dB".
std::string errorText(double errorDb) { return NumberText::signedFixed(errorDb, 1) + " dB"; }

// The summary in lines of words, for the KML document's description.
std::string summaryText(const ReportComparison& comparison) {
  const ErrorStatistics& all = comparison.overall;
  // Magnitudes such as the RMS error are written without a plus sign, while the mean error and the
  // offset use signedDb, because their sign tells the direction. Both check for finite values
  // first, so a comparison without reports reads "none".
  const auto dB = [](double value) { return std::isfinite(value) ? NumberText::fixed(value, 1) + " dB" : "none"; };
  const auto signedDb = [](double value) { return std::isfinite(value) ? errorText(value) : "none"; };
  return std::to_string(all.count) + " reports compared, " + std::to_string(comparison.skipped.size()) +
         " left out.\nMean error (bias): " + signedDb(all.meanErrorDb) + "\nRMS error: " + dB(all.rmseDb) +
         "\nStandard deviation: " + dB(all.stdDevDb) + "\nMedian absolute error: " + dB(all.medianAbsErrorDb) +
         "\nCalibration offset: " + signedDb(all.calibrationOffsetDb) + ", leaving an RMS error of " +
         dB(all.rmseAfterOffsetDb);
}

// The 5 dB step of the KML style of an error: −20 … +20.
int errorStep(double errorDb) {
  // Must come before the rounding, since std::lround has no defined result for NaN or an infinity.
  // Such an error gets the style of 0.
  if (!std::isfinite(errorDb)) return 0;
  // Clamping keeps large errors on the outermost style. The limit must not round to a step beyond
  // 20, because the KML writer defines styles from −20 to +20 only.
  const double clamped = std::clamp(errorDb, -ErrorColorRamp::deepestErrorDb, ErrorColorRamp::deepestErrorDb);
  // Rounds to the nearest multiple of 5, with halves going away from zero: 7.4 / 5 = 1.48 gives 5,
  // 7.5 / 5 = 1.5 gives 10, and −12.5 / 5 = −2.5 gives −15.
  return static_cast<int>(std::lround(clamped / 5.0)) * 5;
}

// A valid XML name: "errorMinus20", "error0", "errorPlus5".
std::string kmlErrorStyleId(int step) {
  // The sign is spelled out because "+" is not allowed in an XML name. Both the Style ids and the
  // styleUrl references come from here, so the two cannot drift apart.
  return "error" + std::string(step < 0 ? "Minus" : (step > 0 ? "Plus" : "")) + std::to_string(std::abs(step));
}

}  // namespace

std::string_view rawValue(ReportComparisonFormat format) {
  switch (format) {
    case ReportComparisonFormat::json:
      return "json";
    case ReportComparisonFormat::csv:
      return "csv";
    case ReportComparisonFormat::geojson:
      return "geojson";
    case ReportComparisonFormat::kml:
      return "kml";
  }
  // Reached for a value outside the enumerators; a new format needs its own case above, or it
  // would be named "json".
  return "json";
}

void writeReportComparisonJSON(std::ostream& out, const ReportComparison& comparison) {
  Json reports = Json::array();
  for (const ComparedReport& compared : comparison.reports) {
    reports.push_back(reportJSON(comparison, compared));
  }
  Json document = {
      {"siteParameters", comparison.siteParameters},
      {"appliedCalibrationOffsetDb", appliedOffsetDb(comparison)},
      {"direction", std::string(rawValue(comparison.direction))},
      {"reports", std::move(reports)},
      {"summary", summaryJSON(comparison)},
  };
  // The model settings are written only when that model made the predictions; for other models the
  // key is absent, not null.
  if (comparison.siteParameters.propagationModel == PropagationModelType::longleyRice) {
    document["longleyRice"] = comparison.modelSettings.longleyRice;
  }
  out << document.dump(2) << '\n';
}

void writeReportComparisonCSV(std::ostream& out, const ReportComparison& comparison) {
  out << "line,latitude,longitude,distanceKm,measuredDbm,predictedDbm,errorDb,bandId,beyondAnalysisRange,heightM\n";
  for (const ComparedReport& compared : comparison.reports) {
    const SignalReport& report = compared.report;
    // The cell order must follow the header above. Absent optionals leave an empty cell between
    // their commas, so each row has ten columns.
    out << report.lineNumber << ',' << formatRoundTrip(report.location.latitude) << ','
        << formatRoundTrip(report.location.longitude) << ',' << formatRoundTrip(compared.distanceKm) << ','
        << formatRoundTrip(report.measuredDbm) << ',' << formatRoundTrip(compared.predictedDbm) << ','
        << formatRoundTrip(compared.errorDb) << ',' << csvField(comparison.bandId(compared.bandIndex).value_or(""))
        << ',' << (compared.beyondAnalysisRange ? "true" : "false") << ','
        << (report.stationHeightMeters ? formatRoundTrip(*report.stationHeightMeters) : "") << '\n';
  }
  // The leading line break ends up as the blank line that separates this table from the one before
  // it.
  out << "\ngroup,label,fromKm,toKm,bandId,count,meanErrorDb,rmseDb,stdDevDb,medianAbsErrorDb,calibrationOffsetDb,"
         "rmseAfterOffsetDb\n";
  // Writes the seven figure columns and ends the row. Each caller must first write the five
  // columns group, label, fromKm, toKm and bandId, including the comma after bandId.
  const auto figures = [&out](const ErrorStatistics& s) {
    out << s.count << ',' << csvFigure(s.meanErrorDb) << ',' << csvFigure(s.rmseDb) << ',' << csvFigure(s.stdDevDb)
        << ',' << csvFigure(s.medianAbsErrorDb) << ',' << csvFigure(s.calibrationOffsetDb) << ','
        << csvFigure(s.rmseAfterOffsetDb) << '\n';
  };
  // The five commas close "all", the label and three empty cells, so the count lands in the sixth
  // column.
  out << "all,All reports,,,,";
  figures(comparison.overall);
  for (const RingStatistics& ring : comparison.rings) {
    // A ring has no band, so the closing pair of commas ends toKm and leaves bandId empty.
    out << "ring," << csvField(ReportComparison::ringLabel(ring)) << ',' << formatRoundTrip(ring.fromKm) << ','
        << (ring.toKm ? formatRoundTrip(*ring.toKm) : "") << ",,";
    figures(ring.statistics);
  }
  for (const BandStatistics& band : comparison.bands) {
    // A band has no distances: the three commas end the label and leave fromKm and toKm empty
    // before the id.
    out << "band," << csvField(comparison.bandLabel(band)) << ",,,"
        << csvField(comparison.bandId(band.bandIndex).value_or("")) << ',';
    figures(band.statistics);
  }
  // The header is written even when no row was left out, so a reader can rely on finding three
  // tables.
  out << "\nline,reason\n";
  for (const SkippedReport& row : comparison.skipped) {
    out << row.lineNumber << ',' << csvField(row.reason) << '\n';
  }
}

void writeReportComparisonGeoJSON(std::ostream& out, const ReportComparison& comparison) {
  using Ordered = nlohmann::ordered_json;
  // ordered_json keeps insertion order, so "type" comes first in each feature. The report
  // properties were built as sorted json, so they stay alphabetical with "marker-color" appended
  // last.
  Ordered features = Ordered::array();
  for (const ComparedReport& compared : comparison.reports) {
    Ordered properties = Ordered(reportJSON(comparison, compared));
    // The position moves to the geometry, so the two members are dropped here instead of being
    // stated twice.
    properties.erase("latitude");
    properties.erase("longitude");
    properties["marker-color"] = hexColorRGB(ErrorColorRamp::colorAt(compared.errorDb));
    // GeoJSON positions are longitude first, then latitude; swapping them would misplace the
    // points without any error.
    features.push_back({
        {"type", "Feature"},
        {"geometry",
         {{"type", "Point"},
          {"coordinates", {compared.report.location.longitude, compared.report.location.latitude}}}},
        {"properties", std::move(properties)},
    });
  }
  const GeoCoordinate site = comparison.siteParameters.location;
  // The site is appended after the reports and has an "id", which the report features lack, so it
  // can be told apart. With no reports it is the sole feature.
  features.push_back({
      {"type", "Feature"},
      {"id", "site"},
      {"geometry", {{"type", "Point"}, {"coordinates", {site.longitude, site.latitude}}}},
      {"properties",
       {{"name", std::string(siteLabel)}, {"description", siteDescription(comparison.siteParameters, comparison.direction)}}},
  });
  Ordered summary = Ordered(summaryJSON(comparison));
  // The JSON document has this offset at its top level; here it goes into the summary, so that the
  // collection gains one extra member and not two.
  summary["appliedCalibrationOffsetDb"] = appliedOffsetDb(comparison);
  const Ordered collection = {
      {"type", "FeatureCollection"}, {"features", std::move(features)}, {"summary", std::move(summary)}};
  out << collection.dump(2) << '\n';
}

void writeReportComparisonKML(std::ostream& out, const ReportComparison& comparison) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
      << "  <Document>\n"
      << "    <name>Vantorel signal reports</name>\n"
      << "    <description>" << escapeXML(summaryText(comparison)) << "</description>\n";
  // Defines nine styles up front. The range and step must agree with errorStep, or placemarks
  // would refer to styles that do not exist.
  for (int step = -20; step <= 20; step += 5) {
    out << "    <Style id=\"" << kmlErrorStyleId(step) << "\">\n"
        << "      <IconStyle><color>" << kmlColor(ErrorColorRamp::colorAt(step)) << "</color></IconStyle>\n"
        << "    </Style>\n";
  }
  for (const ComparedReport& compared : comparison.reports) {
    const SignalReport& report = compared.report;
    const std::string description =
        "Line " + std::to_string(report.lineNumber) + "\nMeasured: " + NumberText::fixed(report.measuredDbm, 1) +
        " dBm\nPredicted: " + NumberText::fixed(compared.predictedDbm, 1) + " dBm\nError: " +
        errorText(compared.errorDb) + "\nDistance: " + NumberText::fixed(compared.distanceKm, 2) + " km" +
        (compared.beyondAnalysisRange ? " (beyond the analysis radius)" : "");
    // The name shows the exact error but the colour is that of its step: +6.5 dB is drawn with
    // "errorPlus5", since 6.5 / 5 = 1.3 rounds to 1. GeoJSON colours by the unrounded error
    // instead.
    out << "    <Placemark>\n"
        << "      <name>" << escapeXML(errorText(compared.errorDb)) << "</name>\n"
        << "      <description>" << escapeXML(description) << "</description>\n"
        << "      <styleUrl>#" << kmlErrorStyleId(errorStep(compared.errorDb)) << "</styleUrl>\n"
        << "      <Point><coordinates>" << kmlCoordinate(report.location) << "</coordinates></Point>\n"
        << "    </Placemark>\n";
  }
  // The site has no styleUrl, so the viewer draws it with its default icon and it stands out from
  // the coloured reports.
  out << "    <Placemark>\n"
      << "      <name>" << escapeXML(siteLabel) << "</name>\n"
      << "      <description>" << escapeXML(siteDescription(comparison.siteParameters, comparison.direction)) << "</description>\n"
      << "      <Point><coordinates>" << kmlCoordinate(comparison.siteParameters.location)
      << "</coordinates></Point>\n"
      << "    </Placemark>\n"
      << "  </Document>\n"
      << "</kml>\n";
}

void writeReportComparison(std::ostream& out, ReportComparisonFormat format, const ReportComparison& comparison) {
  switch (format) {
    case ReportComparisonFormat::json:
      writeReportComparisonJSON(out, comparison);
      return;
    case ReportComparisonFormat::csv:
      writeReportComparisonCSV(out, comparison);
      return;
    case ReportComparisonFormat::geojson:
      writeReportComparisonGeoJSON(out, comparison);
      return;
    case ReportComparisonFormat::kml:
      writeReportComparisonKML(out, comparison);
      return;
  }
}

}  // namespace vantorel
