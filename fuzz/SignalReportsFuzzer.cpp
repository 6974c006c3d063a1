// Reading a reports file either refuses it whole with SignalReportError or gives
// reports that are places with a finite level and a height within the run's bounds,
// rows left out with a UTF-8 reason, all in the order of their lines; no other
// exception and no crash, whatever the bytes. Each input is read at a VHF and an HF
// frequency (the two S-meter scales), as GeoJSON or CSV as its first byte says, and
// as CSV whatever it holds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/geodesy/GeoCoordinate.h"
#include "core/reports/SignalReportReader.h"
#include "core/run/RunRefusals.h"
#include "core/support/UTF8Text.h"

namespace {

void check(const vantorel::SignalReportSet& set) {
  std::int64_t previousLine = 0;
  for (const vantorel::SignalReport& report : set.reports) {
    if (!vantorel::isValidCoordinate(report.location) || !std::isfinite(report.measuredDbm) ||
        report.lineNumber < 1 || report.lineNumber < previousLine) {
      std::abort();
    }
    if (report.stationHeightMeters &&
        !(*report.stationHeightMeters >= vantorel::RunRefusals::minimumReceiverHeightMeters &&
          *report.stationHeightMeters <= vantorel::RunRefusals::maximumReceiverHeightMeters)) {
      std::abort();
    }
    previousLine = report.lineNumber;
  }
  previousLine = 0;
  for (const vantorel::SkippedReport& skipped : set.skipped) {
    if (skipped.reason.empty() || !vantorel::UTF8Text::isValid(skipped.reason) || skipped.lineNumber < 1 ||
        skipped.lineNumber < previousLine) {
      std::abort();
    }
    previousLine = skipped.lineNumber;
  }
}

template <class Read>
void readAndCheck(const std::string& bytes, Read read) {
  for (const double frequencyMHz : {146.52, 7.1}) {
    std::istringstream in(bytes);
    try {
      check(read(in, frequencyMHz));
    } catch (const vantorel::SignalReportError& error) {
      if (!vantorel::UTF8Text::isValid(error.what())) {
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  readAndCheck(bytes, [](std::istream& in, double frequencyMHz) { return vantorel::SignalReportReader::read(in, frequencyMHz); });
  readAndCheck(bytes,
               [](std::istream& in, double frequencyMHz) { return vantorel::SignalReportReader::readCSV(in, frequencyMHz); });
  return 0;
}
