#pragma once

// `vantorel-cli compare --reports FILE --lat DEG --lon DEG [options]`: measured signal
// reports (a CSV or GeoJSON file, SignalReportReader.h) against the prediction for
// each report's place, made as `profile` makes it, with the error figures and the
// calibration offset they fit; written as JSON, CSV, GeoJSON or KML
// (ReportComparisonWriters.h). It takes the site, radio, model, terrain and output
// options of `coverage`, parsed by the same code.

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/CoverageCommand.h"
#include "core/export/ReportComparisonWriters.h"

namespace vantorel::cli {

struct CompareOptions {
  // Everything `coverage` also takes; its format is unused (see `format`).
  CoverageOptions run;
  std::optional<std::filesystem::path> reportsPath;
  ReportComparisonFormat format = ReportComparisonFormat::json;
};

// The flags only `compare` has: the reports and its own --format.
const std::vector<Flag<CompareOptions>>& compareOwnFlags();
// All flags of `compare`: those of `coverage` but its --format, then its own.
const std::vector<Flag<CompareOptions>>& compareFlags();

// Reads the arguments that follow "compare" by compareFlags(). Throws UsageError
// for everything parseCoverageArguments refuses (a picture's flag needs --format
// png, which `compare` does not write), a missing --reports, and a --format other
// than json, csv, geojson or kml.
CompareOptions parseCompareArguments(std::span<const std::string> arguments);

// At most this many rows left out are named on standard error; the output lists
// them all.
inline constexpr std::size_t skippedRowsNamed = 20;

// The command: exit 0 with the comparison written; 2 for a refused command line or
// values, an --output that is one of the files it reads, the line-of-sight model (it predicts no level), a reports file refused
// whole (no position or level columns, too many rows, no CSV or GeoJSON) and one of
// which no report could be compared; 1 when the reports file cannot be read, the
// terrain cannot be had or the output cannot be written. Every row left out is named
// on standard error (the first skippedRowsNamed of them), then a line of the figures,
// progress bar or not.
int runCompareCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                      const CommandEnvironment& environment);

}  // namespace vantorel::cli
