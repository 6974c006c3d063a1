#include "cli/PathLossCommand.h"

#include <exception>
#include <filesystem>
#include <new>
#include <sstream>
#include <string_view>

#include "cli/CommandOutput.h"
#include "cli/CommandStart.h"
#include "core/engine/itm/LongleyRice.h"
#include "core/engine/itm/TerrainProfileText.h"
#include "core/support/ErrorText.h"
#include "platform/files/Files.h"

namespace vantorel::cli {

namespace {

using O = PathLossOptions;

std::vector<Flag<O>> makeOwnFlags() {
  using enum FlagSection;
  const Condition<O> never{[](const O&) { return false; }, ""};
  return {
      {.spellings = {"--terrain"}, .valueName = "FILE", .section = pathLoss,
       .help = "the path's terrain: the number of intervals N, their length in metres, then the N + 1 ground "
               "heights in metres from the transmitter on, apart by commas or whitespace",
       .store = text(&O::terrainPath, "a file name"), .requiredUnless = never},
      {.spellings = {"--tx-height-m"}, .valueName = "M", .section = pathLoss,
       .help = "transmitting antenna height above the ground of the first point",
       .store = number(&O::transmitterHeightMeters), .requiredUnless = never},
      {.spellings = {"--rx-height-m"}, .valueName = "M", .section = pathLoss,
       .help = "receiving antenna height above the ground of the last point",
       .store = number(&O::receiverHeightMeters), .requiredUnless = never},
      {.spellings = {"--frequency-mhz"}, .valueName = "MHZ", .section = pathLoss,
       .help = "frequency, " + flagtable::unbroken(formatRoundTrip(LongleyRice::minimumFrequencyMHz) + " to " +
                                                   formatRoundTrip(LongleyRice::maximumFrequencyMHz) + " MHz"),
       .store = number(&O::frequencyMHz), .requiredUnless = never},
      {.spellings = {"--format"}, .valueName = "FORMAT", .section = pathLoss,
       .help = "the prediction's output: " + flagtable::choicesOf<PathLossFormat>(),
       .shownDefault = shown(rawValue(PathLossOptions{}.format)), .store = choice(&O::format)},
  };
}

std::vector<Flag<O>> makeFlags() {
  std::vector<Flag<O>> flags = pathLossOwnFlags();
  for (const Flag<LongleyRiceOptions>& flag : longleyRiceFlags()) {
    flags.push_back(within(&O::longleyRice, flag));
  }
  // As `coverage` has them, which is where the usage lists them.
  flags.push_back({.spellings = {"--output", "-o"}, .valueName = "FILE", .section = FlagSection::output,
                   .store = text(&O::outputPath, "a file name")});
  flags.push_back({.spellings = {"--help", "-h"}, .section = FlagSection::output, .store = on(&O::help),
                   .endsParsing = true});
  return flags;
}

// The file's text, or std::runtime_error "<file>: <the system's reason>". No more is
// read than one byte past the longest profile's text.
std::string readText(const std::filesystem::path& file) {
  try {
    const memory::PageBuffer bytes = files::readFileUpTo(file, maximumTerrainProfileTextBytes);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const std::filesystem::filesystem_error& error) {
    throw std::runtime_error(file.string() + ": " + error.code().message());
  }
}

}  // namespace

const std::vector<Flag<PathLossOptions>>& pathLossOwnFlags() {
  static const std::vector<Flag<PathLossOptions>> flags = makeOwnFlags();
  return flags;
}

const std::vector<Flag<PathLossOptions>>& pathLossFlags() {
  static const std::vector<Flag<PathLossOptions>> flags = makeFlags();
  return flags;
}

PathLossOptions parsePathLossArguments(std::span<const std::string> arguments) {
  return parseFlags(pathLossFlags(), arguments);
}

int runPathLossCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                       const CommandEnvironment& environment) {
  PathLossOptions options;
  LongleyRiceSettings settings;
  // The model's settings are refused as the command line is.
  const auto parse = [&settings](std::span<const std::string> given) {
    PathLossOptions parsed = parsePathLossArguments(given);
    if (!parsed.help) {
      settings = applied(parsed.longleyRice, settings);
    }
    return parsed;
  };
  if (const std::optional<int> code = startCommand(options, parse, arguments, out, err, environment)) {
    return *code;
  }
  if (outputIsAnInput(options.outputPath, {{"--terrain", options.terrainPath}}, err)) {
    return exitUsage;
  }
  if (const auto refused = LongleyRice::firstRefusal(settings, *options.frequencyMHz,
                                                     *options.transmitterHeightMeters,
                                                     *options.receiverHeightMeters)) {
    printLine(err, refused->what());
    return exitUsage;
  }
  if (!outputIsWritable(options.outputPath, err)) {
    return exitFailure;
  }

  TerrainProfileReading reading;
  const std::string fileText = "Couldn't read terrain profile " + options.terrainPath->string() + ": ";
  try {
    const std::string text = readText(*options.terrainPath);
    if (text.size() > maximumTerrainProfileTextBytes) {
      printLine(err, fileText + "the file is larger than " +
                         std::to_string(maximumTerrainProfileTextBytes / 1024 / 1024) +
                         " MiB, more than the longest profile the Longley-Rice model takes needs");
      return exitUsage;
    }
    reading = readAnyTerrainProfileText(text);
  } catch (const TerrainProfileTextError& error) {
    printLine(err, fileText + error.what());
    return exitUsage;
  } catch (const std::bad_alloc& error) {
    printLine(err, fileText + errorText(error));
    return exitFailure;
  } catch (const std::exception& error) {
    printLine(err, std::string("Couldn't read terrain profile ") + error.what());
    return exitFailure;
  }

  const EvenlySpacedElevations& terrain = reading.profile;
  if (reading.resampled) {
    printLine(err, "note: the " + std::to_string(reading.pointCount) + " points of " +
                       options.terrainPath->filename().string() +
                       " are not evenly spaced; their heights were interpolated onto " +
                       std::to_string(terrain.elevationsMeters.size() - 1) + " even intervals of " +
                       formatRoundTrip(terrain.spacingMeters) + " m.");
  }
  const LongleyRiceResult prediction =
      LongleyRice::pointToPoint(settings, *options.frequencyMHz, *options.transmitterHeightMeters,
                                *options.receiverHeightMeters, terrain.spacingMeters, terrain.elevationsMeters);
  std::ostringstream rendered;
  writePathLoss(rendered, options.format, prediction);
  return deliverOutput(rendered.view(), options.outputPath, out, err);
}

}  // namespace vantorel::cli
