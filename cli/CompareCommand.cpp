/*
 * Scores a file of measured signal reports against predicted levels and writes the differences.
 * Arguments are parsed through a flag table that lends the coverage flags to the nested run
 * options, and those options then go through the same input resolution as a coverage run. The
 * cheap refusals come first, then the reports are read, the terrain is fetched and the predictions
 * are made. Progress, notes, skipped rows and the summary line go to the error stream, so that the
 * output stream or file holds the rendered comparison alone. The reports are read after the run
 * inputs are resolved because an S-meter reading depends on the resolved frequency.
 */
#include "cli/CompareCommand.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <sstream>
#include <vector>

#include "cli/CommandOutput.h"
#include "cli/CommandStart.h"
#include "cli/ProgressBar.h"
#include "core/reports/ReportComparison.h"
#include "core/reports/SignalReportReader.h"
#include "core/units/NumberText.h"

namespace vantorel::cli {

namespace {

std::vector<Flag<CompareOptions>> makeOwnFlags() {
  using O = CompareOptions;
  // A flag may be left out when its requiredUnless condition holds. This one is false for whatever
  // was parsed, so --reports has no excuse for being absent, and runCompareCommand relies on that
  // when it dereferences reportsPath.
  const Condition<O> never{[](const O&) { return false; }, ""};
  return {
      {.spellings = {"--reports"}, .valueName = "FILE", .section = FlagSection::compare,
       .help = "measured signal reports to compare with the predictions: CSV with a header row (lat, lon and a "
               "level in dBm, rssi, level or signal, or an S-meter reading s, smeter or s_units; height_m "
               "optional), or GeoJSON points with those properties",
       .store = text(&O::reportsPath, "a file name"), .requiredUnless = never},
      {.spellings = {"--format"}, .valueName = "FORMAT", .section = FlagSection::compare,
       .help = "the comparison's output: " + flagtable::choicesOf<ReportComparisonFormat>(),
       .shownDefault = shown(rawValue(CompareOptions{}.format)), .store = choice(&O::format)},
  };
}

std::vector<Flag<CompareOptions>> makeFlags() { return coverageFlagsWith(&CompareOptions::run, compareOwnFlags()); }

std::string decibels(double value) { return NumberText::fixed(value, 1) + " dB"; }

// "compared 412 reports (3 left out): mean error +6.8 dB, RMS 9.1 dB, standard
// deviation 6.0 dB, median absolute error 7.2 dB; a calibration offset of -6.8 dB
// leaves 6.0 dB RMS".
std::string figuresLine(const ReportComparison& comparison) {
  // The example's figures hang together: the squares of the mean and of the deviation add up to
  // the square of the RMS, 6.8² + 6.0² = 82.24, whose root is 9.1. An offset of -6.8 dB cancels
  // the mean, so the 6.0 dB of scatter is what remains.
  const ErrorStatistics& all = comparison.overall;
  return "compared " + std::to_string(all.count) + (all.count == 1 ? " report" : " reports") + " (" +
         std::to_string(comparison.skipped.size()) + " left out): mean error " +
         NumberText::signedFixed(all.meanErrorDb, 1) + " dB, RMS " + decibels(all.rmseDb) + ", standard deviation " +
         decibels(all.stdDevDb) + ", median absolute error " + decibels(all.medianAbsErrorDb) +
         "; a calibration offset of " + NumberText::signedFixed(all.calibrationOffsetDb, 1) + " dB leaves " +
         decibels(all.rmseAfterOffsetDb) + " RMS";
}

void nameSkippedRows(const std::vector<SkippedReport>& skipped, const std::string& file, std::ostream& err) {
  // Two bounds end the loop: with 25 skipped rows it names 20 and the line below counts the other
  // 5; with exactly 20 it names them all and no count follows.
  for (std::size_t i = 0; i < skipped.size() && i < skippedRowsNamed; ++i) {
    printLine(err, file + " line " + std::to_string(skipped[i].lineNumber) + " left out: " + skipped[i].reason);
  }
  // The comparison also keeps the unsigned subtraction below from wrapping round when fewer rows
  // were skipped than the limit.
  if (skipped.size() > skippedRowsNamed) {
    printLine(err, "and " + std::to_string(skipped.size() - skippedRowsNamed) +
                       " more rows left out; the output lists every one");
  }
}

}  // namespace

const std::vector<Flag<CompareOptions>>& compareOwnFlags() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // makeFlags calls this function while compareFlags builds its own table, which works because the
  // initialisation happens on demand.
  static const std::vector<Flag<CompareOptions>> flags = makeOwnFlags();
  return flags;
}

const std::vector<Flag<CompareOptions>>& compareFlags() {
  static const std::vector<Flag<CompareOptions>> flags = makeFlags();
  return flags;
}

CompareOptions parseCompareArguments(std::span<const std::string> arguments) {
  return parseFlags(compareFlags(), arguments);
}

int runCompareCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                      const CommandEnvironment& environment) {
  CompareOptions options;
  // A value here means the command is already over, and it is the exit code to hand back; an empty
  // optional means options is filled in and the run goes on.
  if (const std::optional<int> code = startCommand(options, parseCompareArguments, arguments, out, err, environment)) {
    return *code;
  }

  // The reports file is handed over with its flag name so that it counts among the files this run
  // reads, which --output may not name.
  auto resolved = runInputsOf(options.run, err, {{"--reports", options.reportsPath}});
  if (const int* code = std::get_if<int>(&resolved)) return *code;
  const RunInputs& inputs = std::get<RunInputs>(resolved);
  // Tested on the resolved parameters rather than on the flag, because the model can also come
  // from a profile or from the defaults. The reports hold levels in dBm, which cannot be set
  // against a clearance in %.
  if (inputs.parameters.propagationModel == PropagationModelType::simpleLineOfSight) {
    printLine(err, "compare needs a model that predicts a level in dBm (terrainDiffraction or longleyRice); "
                   "simpleLineOfSight scores the clearance in %");
    return exitUsage;
  }
  if (!outputIsWritable(options.run.outputPath, err)) {  // fails now rather than after the downloads
    return exitFailure;
  }

  const std::string file = options.reportsPath->string();
  SignalReportSet reports;
  try {
    // An S-meter reading is read on the scale of the run's frequency.
    reports = SignalReportReader::readFile(*options.reportsPath, inputs.parameters.frequencyMHz);
  } catch (const std::filesystem::filesystem_error& error) {
    // A file the system cannot read ends with the failure code, while content the reader refuses
    // ends below with the usage code, so a script can tell the two apart.
    printLine(err, "Couldn't read reports " + file + ": " + error.code().message());
    return exitFailure;
  } catch (const SignalReportError& error) {
    printLine(err, "reports " + file + ": " + error.what());
    return exitUsage;
  }

  ReportComparisonOutcome outcome;
  ElevationSource source;
  // Declared ahead of the try block because the callbacks capture it by reference and because the
  // failure path and the normal path both have to finish it.
  ProgressBar progressBar(err, "Predicting reports");
  try {
    source = runElevationSource(options.run, inputs, environment);
    const ReportComparer comparer{source, inputs.bearingCount, inputs.samplesPerBearing, inputs.direction,
                                  inputs.stationSurroundings};
    ReportComparer::Callbacks callbacks;
    // Without a terminal, or with --quiet, the callbacks stay empty and no bar is drawn into a log
    // or a pipe.
    if (environment.standardErrorIsTerminal && !options.run.quiet) {
      // The downloads come first, the predictions after them: one call at a time.
      callbacks.onDownload = [&progressBar](const TileDownloadProgress& download) { progressBar.show(download); };
      callbacks.onTerrainReady = [&progressBar] { progressBar.show(0.0); };
      callbacks.onProgress = [&progressBar](double fraction) { progressBar.show(fraction); };
    }
    // A process that is interrupted simply ends, so the comparison is never cancelled.
    outcome = comparer.compare(inputs.parameters, inputs.modelSettings, inputs.antennaOffsets(), reports, callbacks,
                               tasks::CancellationToken());
  } catch (const std::exception& error) {
    // The bar is ended before the message is printed, so that the two do not share a line.
    progressBar.finish();
    printLine(err, std::string("Comparison failed: ") + error.what());
    return exitFailure;
  }
  progressBar.finish();
  for (const std::string& note : terrainNotes(outcome.unusableCacheFiles, outcome.missingTileKeys, outcome.dataGaps)) {
    printLine(err, note);
  }

  const ReportComparison& comparison = outcome.comparison;
  nameSkippedRows(comparison.skipped, file, err);
  // Reached after the skipped rows have been named, so the user sees the reasons before the
  // verdict. An empty file and a file whose rows were all left out get different texts, but both
  // end with the usage code and write no output.
  if (comparison.reports.empty()) {
    printLine(err, "reports " + file + ": " +
                       (comparison.skipped.empty() ? std::string("the file holds no reports")
                                                   : "none of its rows could be compared (" +
                                                         std::to_string(comparison.skipped.size()) + " left out)"));
    return exitUsage;
  }
  printLine(err, figuresLine(comparison));

  // The comparison is rendered in memory first and delivered in one step, so an error while
  // rendering cannot leave half a result behind.
  std::ostringstream rendered;
  writeReportComparison(rendered, options.format, comparison);
  return deliverOutput(rendered.view(), options.run.outputPath, out, err);
}

}  // namespace vantorel::cli
