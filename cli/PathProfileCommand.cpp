#include "cli/PathProfileCommand.h"

#include <algorithm>
#include <exception>
#include <sstream>
#include <vector>

#include "cli/CommandOutput.h"
#include "cli/CommandStart.h"
#include "cli/ProgressBar.h"
#include "core/engine/PathProfileCalculator.h"
#include "core/geodesy/GeoCoordinate.h"
#include "core/run/PathProfileRunner.h"
#include "core/support/ErrorText.h"

namespace vantorel::cli {

namespace {

std::vector<Flag<PathProfileOptions>> makeOwnFlags() {
  using O = PathProfileOptions;
  const Condition<O> never{[](const O&) { return false; }, ""};
  return {
      {.spellings = {"--to-lat"}, .valueName = "DEG", .section = FlagSection::pathProfile,
       .help = "latitude of the point the path runs to",
       // Each of the two checked on its own, so the refusal names the one out of range.
       .store = number(&O::toLatitude, NumberCheck{isValidLatitude, "must be from -90 to 90"}),
       .requiredUnless = never},
      {.spellings = {"--to-lon"}, .valueName = "DEG", .section = FlagSection::pathProfile,
       .help = "longitude of that point; --radius and --samples set the sample spacing, --bearings the run whose "
               "bearings a point on one of them is sampled along",
       .store = number(&O::toLongitude, NumberCheck{isValidLongitude, "must be from -180 to 180"}),
       .requiredUnless = never},
      {.spellings = {"--format"}, .valueName = "FORMAT", .section = FlagSection::pathProfile,
       .help = "the profile's output: " + flagtable::choicesOf<PathProfileFormat>(),
       .shownDefault = shown(rawValue(PathProfileOptions{}.format)), .store = choice(&O::format)},
  };
}

std::vector<Flag<PathProfileOptions>> makeFlags() { return coverageFlagsWith(&PathProfileOptions::run, pathProfileOwnFlags()); }

}  // namespace

const std::vector<Flag<PathProfileOptions>>& pathProfileOwnFlags() {
  static const std::vector<Flag<PathProfileOptions>> flags = makeOwnFlags();
  return flags;
}

const std::vector<Flag<PathProfileOptions>>& pathProfileFlags() {
  static const std::vector<Flag<PathProfileOptions>> flags = makeFlags();
  return flags;
}

PathProfileOptions parsePathProfileArguments(std::span<const std::string> arguments) {
  return parseFlags(pathProfileFlags(), arguments);
}

int runPathProfileCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                          const CommandEnvironment& environment) {
  PathProfileOptions options;
  if (const std::optional<int> code = startCommand(options, parsePathProfileArguments, arguments, out, err, environment)) {
    return *code;
  }

  auto resolved = runInputsOf(options.run, err);
  if (const int* code = std::get_if<int>(&resolved)) return *code;
  const RunInputs& inputs = std::get<RunInputs>(resolved);

  if (const auto note = inputs.antennaNote()) {
    printLine(err, *note);
  }
  if (inputs.gainNote) {
    printLine(err, *inputs.gainNote);
  }
  if (!outputIsWritable(options.run.outputPath, err)) {  // fails now rather than after the downloads
    return exitFailure;
  }

  PathProfile profile;
  ElevationSource source;
  ProgressBar progressBar(err);
  try {
    source = runElevationSource(options.run, inputs, environment);
    const PathProfileRunner runner{source, inputs.bearingCount, inputs.samplesPerBearing, inputs.direction,
                                   inputs.stationSurroundings};
    TileDownloadProgressCallback onDownload;
    if (environment.standardErrorIsTerminal && !options.run.quiet) {
      onDownload = [&progressBar](const TileDownloadProgress& download) { progressBar.show(download); };
    }
    // The same offsets as a coverage run, taken on the path's own bearing; a
    // process that is interrupted simply ends, so the profile is never cancelled.
    profile = runner.run(inputs.parameters, inputs.modelSettings,
                         GeoCoordinate(*options.toLatitude, *options.toLongitude), inputs.antennaOffsets(),
                         onDownload, tasks::CancellationToken());
  } catch (const PathProfileError& error) {
    progressBar.finish();
    printLine(err, error.what());
    return exitUsage;
  } catch (const std::exception& error) {
    progressBar.finish();
    printLine(err, "Path profile failed: " + errorText(error));
    return exitFailure;
  }
  progressBar.finish();
  // The process makes one path, so all the source has read as sea level is this one's.
  for (const std::string& note :
       terrainNotes(source.unusableCacheFiles ? source.unusableCacheFiles() : std::vector<UnusableCacheFile>(),
                    source.missingTileKeys ? source.missingTileKeys() : std::vector<std::string>(),
                    source.dataGapCounts ? source.dataGapCounts() : DataGapCounts())) {
    printLine(err, note);
  }

  std::ostringstream rendered;
  writePathProfile(rendered, options.format, profile);
  return deliverOutput(rendered.view(), options.run.outputPath, out, err);
}

}  // namespace vantorel::cli
