#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geodesy/GeoCoordinate.h"

namespace vantorel {

// One measured signal report: where a station heard the site, and how strongly.
struct SignalReport {
  // Where it came from in its file: the line its row (CSV) or its feature's opening
  // brace (GeoJSON) starts on, from 1.
  std::int64_t lineNumber = 0;
  GeoCoordinate location;
  // The level measured, dBm (an S-meter reading converted, SMeterReading).
  double measuredDbm = 0.0;
  // The station's antenna height above ground for this report (its height_m), metres;
  // none: the run's station height.
  std::optional<double> stationHeightMeters;

  friend bool operator==(const SignalReport&, const SignalReport&) = default;
};

// A row or feature that could not be used, and why: "latitude 95 is not from -90 to
// 90". The reason is a plain sentence without a capital or a full stop, in UTF-8.
struct SkippedReport {
  std::int64_t lineNumber = 0;
  std::string reason;

  friend bool operator==(const SkippedReport&, const SkippedReport&) = default;
};

// The file formats of signal reports.
enum class SignalReportFormat {
  csv,
  geojson,
};

// What a reports file held: the reports and the rows left out, each in file order.
struct SignalReportSet {
  SignalReportFormat format = SignalReportFormat::csv;
  std::vector<SignalReport> reports;
  std::vector<SkippedReport> skipped;
};

}  // namespace vantorel
