#include "cli/CoverageCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string_view>
#include <utility>

#include "cli/BatchCommand.h"
#include "cli/CommandOutput.h"
#include "cli/CommandStart.h"
#include "cli/CompareCommand.h"
#include "cli/NetworkCommand.h"
#include "cli/PathLossCommand.h"
#include "cli/PathProfileCommand.h"
#include "cli/ProgressBar.h"
#include "core/antenna/AntennaPattern.h"
#include "core/elevation/SRTMElevationProvider.h"
#include "core/engine/CoverageCalculator.h"
#include "core/engine/SiteParameters.h"
#include "core/elevation/TileKeyList.h"
#include "core/export/SignalRasterWriters.h"
#include "core/profile/RepeaterProfile.h"
#include "core/raster/SignalResampler.h"
#include "core/run/AnalysisDetail.h"
#include "core/run/CoverageRunner.h"
#include "core/run/RunDefaults.h"
#include "core/run/RunRefusals.h"
#include "core/run/TerrainNotes.h"
#include "core/sectors/SectorPolygonBuilder.h"
#include "core/support/ErrorText.h"
#include "core/support/RawValueEnum.h"
#include "core/terrain/LandCoverMap.h"
#include "core/terrain/LayeredElevationProvider.h"
#include "core/units/UnitSystem.h"
#include "platform/files/Files.h"

namespace vantorel::cli {

namespace {

ShownDefault fromEnvironment(std::string CommandEnvironment::*text) {
  return [text](const CommandEnvironment& environment) { return environment.*text; };
}

// The value for the usage in the units a flag in feet (or miles) takes.
double inFeet(double meters) { return heightFromMeters(UnitSystem::imperial, meters); }
double inMiles(double kilometers) { return distanceFromKilometers(UnitSystem::imperial, kilometers); }

// Records which flag set an input of the run, for a refusal that names it.
FlagStore<CoverageOptions> runInput(RunInput input, FlagStore<CoverageOptions> store) {
  return [input, store = std::move(store)](CoverageOptions& options, const FlagValue& value) {
    store(options, value);
    options.inputFlags[input] = std::string(value.flag);
    options.typedValues[std::string(value.flag)] = std::string(value.text);
  };
}

// A day: longer is no deadline at all.
constexpr std::int64_t maximumDownloadTimeoutSeconds = 86400;

FlagStore<CoverageOptions> baseMapTemplate() {
  return [](CoverageOptions& options, const FlagValue& value) {
    const std::string_view text = value.text;
    if (text != "none" && (text.find("{z}") == std::string_view::npos || text.find("{x}") == std::string_view::npos ||
                           text.find("{y}") == std::string_view::npos)) {
      throw UsageError("option " + std::string(value.flag) + " needs a URL with {z}, {x} and {y}, or none");
    }
    options.baseMapURLTemplate = text == "none" ? std::string() : std::string(text);
  };
}

std::vector<Flag<CoverageOptions>> makeCoverageFlags() {
  using O = CoverageOptions;
  using enum FlagSection;
  using flagtable::unbroken;
  const Condition<O> profileGiven{[](const O& options) { return options.profilePath.has_value(); },
                                 "--profile FILE"};
  // A profile may bring the pattern; whether it does is checked once it is read.
  const Condition<O> patternGiven{[](const O& options) { return options.antennaPatternPath || options.profilePath; },
                                 "--pattern FILE"};
  const Condition<O> landCoverGiven{[](const O& options) { return options.landCoverPath.has_value(); },
                                    "--land-cover FILE"};
  const Condition<O> picture{[](const O& options) { return options.format == CoverageFormat::png; }, "--format png"};
  const Condition<O> signalMapFile{[](const O& options) { return isSignalRasterFormat(options.format); },
                                   "--format geotiff or kmz"};
  std::string stationPresets;
  for (const StationPreset preset : allCases<StationPreset>()) {
    stationPresets += (stationPresets.empty() ? "" : preset == StationPreset::base ? " or " : ", ") +
                      std::string(rawValue(preset)) + " " + unbroken("(" + presetValuesText(preset) + ")");
  }
  const std::string pictureSides =
      unbroken(std::to_string(minimumPictureSide) + " to " + std::to_string(maximumPictureSide) + " pixels");
  std::vector<Flag<O>> flags = {
      {.spellings = {"--lat"}, .valueName = "DEG", .section = siteAndStation, .help = "site latitude, -90 to 90",
       .store = runInput(RunInput::location, number(&O::latitude)), .requiredUnless = profileGiven},
      {.spellings = {"--lon"}, .valueName = "DEG", .section = siteAndStation, .help = "site longitude, -180 to 180",
       .store = runInput(RunInput::location, number(&O::longitude)), .requiredUnless = profileGiven},
      {.spellings = {"--profile"}, .valueName = "FILE", .section = siteAndStation,
       .help = "take the inputs from a saved profile; options given beside it override the profile's values",
       .store = text(&O::profilePath, "a file name")},
      {.spellings = {"--antenna-height-m"}, .valueName = "M", .section = siteAndStation,
       .help = "antenna height above ground", .shownDefault = shown(RunDefaults::antennaHeightAboveGroundMeters),
       .store = runInput(RunInput::antennaHeight, number(&O::antennaHeightMeters))},
      {.spellings = {"--antenna-height-ft"}, .valueName = "FT", .section = siteAndStation, .help = "the same in feet",
       .shownDefault = shown(inFeet(RunDefaults::antennaHeightAboveGroundMeters)),
       .store = runInput(RunInput::antennaHeight, feet(&O::antennaHeightMeters)), .excludes = "--antenna-height-m"},
      {.spellings = {"--antenna-gain-dbi"}, .valueName = "DBI", .section = siteAndStation, .help = "antenna gain",
       .shownDefault = shown(RunDefaults::antennaGainDbi),
       .store = runInput(RunInput::antennaGain, number(&O::antennaGainDbi))},
      {.spellings = {"--power-w"}, .valueName = "W", .section = siteAndStation, .help = "transmitter power",
       .shownDefault = shown(RunDefaults::transmitPowerWatts),
       .store = runInput(RunInput::transmitPower, number(&O::transmitPowerWatts))},
      {.spellings = {"--frequency-mhz"}, .valueName = "MHZ", .section = siteAndStation, .help = "frequency",
       .shownDefault = shown(RunDefaults::frequencyMHz),
       .store = runInput(RunInput::frequency, number(&O::frequencyMHz))},
      {.spellings = {"--feedline-loss-db"}, .valueName = "DB", .section = siteAndStation,
       .help = "loss of the repeater's feed line and duplexer, " +
               unbroken("0 to " + formatRoundTrip(RunRefusals::maximumFeedLineLossDb)) +
               "; its one antenna transmits and receives, so the loss costs talk-out and talk-in alike",
       .shownDefault = shown(RunDefaults::feedLineLossDb),
       .store = runInput(RunInput::feedLineLoss, number(&O::feedLineLossDb))},
      {.spellings = {"--station"}, .valueName = "PRESET", .section = siteAndStation,
       .help = "the user's station, setting its power, antenna gain and antenna height at once: " + stationPresets +
               "; --station-power-w, --rx-gain-dbi and --rx-height-m or -ft given beside it override its values",
       .shownDefault = shown(std::string(rawValue(RunDefaults::stationPreset)) + ", or the profile's station"),
       .store = choice(&O::stationPreset)},
      {.spellings = {"--station-power-w"}, .valueName = "W", .section = siteAndStation,
       .help = "the station's transmitter power, heard by the repeater (talk-in), more than 0 and at most " +
               unbroken(formatRoundTrip(RunRefusals::maximumStationTransmitPowerWatts) + " W"),
       .shownDefault = shown(RunDefaults::stationTransmitPowerWatts),
       .store = runInput(RunInput::stationTransmitPower, number(&O::stationTransmitPowerWatts))},
      {.spellings = {"--rx-height-m"}, .valueName = "M", .section = siteAndStation,
       .help = "the station's antenna height above ground",
       .shownDefault = shown(RunDefaults::receiverHeightAboveGroundMeters),
       .store = runInput(RunInput::receiverHeight, number(&O::receiverHeightMeters))},
      // No default in feet: 1.5 m is no round number of them.
      {.spellings = {"--rx-height-ft"}, .valueName = "FT", .section = siteAndStation, .help = "the same in feet",
       .store = runInput(RunInput::receiverHeight, feet(&O::receiverHeightMeters)), .excludes = "--rx-height-m"},
      {.spellings = {"--rx-gain-dbi"}, .valueName = "DBI", .section = siteAndStation,
       .help = "the station's antenna gain, receiving and transmitting",
       .shownDefault = shown(RunDefaults::receiverAntennaGainDbi),
       .store = runInput(RunInput::receiverAntennaGain, number(&O::receiverAntennaGainDbi))},
      {.spellings = {"--pattern"}, .valueName = "FILE", .section = siteAndStation,
       .help = "a directional antenna: its pattern as an MSI Planet file, the horizontal cut and the vertical one "
               "when the file has it (default: omnidirectional, or the profile's pattern); the antenna gain is its "
               "peak",
       .store = text(&O::antennaPatternPath, "a file name")},
      {.spellings = {"--azimuth"}, .valueName = "DEG", .section = siteAndStation,
       .help = "where the pattern's boresight points, degrees clockwise from true north, " + unbroken("0 up to 360") +
               " (default: the profile's, or " + formatRoundTrip(RunDefaults::antennaAzimuthDegrees) +
               "); needs --pattern or a profile with a pattern",
       .store = runInput(RunInput::antennaAzimuth,
                         number(&O::antennaAzimuthDegrees,
                                NumberCheck{isValidAzimuth, "must be at least 0 and less than 360 degrees"})),
       .needs = patternGiven},
      {.spellings = {"--downtilt"}, .valueName = "DEG", .section = siteAndStation,
       .help = "the pattern's mechanical downtilt, degrees, positive down, " + unbroken("-30 to 30") +
               ": the beam dips as much ahead of the azimuth and rises behind; it acts through the pattern's "
               "vertical cut (default: the profile's, or " + formatRoundTrip(RunDefaults::antennaDowntiltDegrees) +
               "); needs --pattern or a profile with a pattern",
       .store = runInput(RunInput::antennaDowntilt,
                         number(&O::antennaDowntiltDegrees,
                                NumberCheck{isValidDowntilt, "must be from -30 to 30 degrees"})),
       .needs = patternGiven},
      {.spellings = {"--no-vertical-pattern"}, .section = siteAndStation,
       .help = "leave the pattern's vertical cut out: the horizontal cut alone, as for a file without one",
       .store = on(&O::noVerticalPattern), .needs = patternGiven},

      {.spellings = {"--radius-km"}, .valueName = "KM", .section = analysis, .help = "analysis radius",
       .shownDefault = shown(RunDefaults::maxAnalysisRangeKm),
       .store = runInput(RunInput::maxAnalysisRange, number(&O::maxAnalysisRangeKm))},
      {.spellings = {"--radius-mi"}, .valueName = "MI", .section = analysis, .help = "the same in miles",
       .shownDefault = shown(inMiles(RunDefaults::maxAnalysisRangeKm)),
       .store = runInput(RunInput::maxAnalysisRange, miles(&O::maxAnalysisRangeKm)), .excludes = "--radius-km"},
      {.spellings = {"--model"}, .valueName = "MODEL", .section = analysis,
       .help = flagtable::choicesOf<PropagationModelType>(),
       .shownDefault = shown(rawValue(RunDefaults::propagationModel)),
       .store = choice(&O::propagationModel)},
      {.spellings = {"--calibration-offset-db"}, .valueName = "DB", .section = analysis,
       .help = "dB added to every predicted level in dBm, not to a clearance in %, " +
               unbroken("-" + formatRoundTrip(RunRefusals::maximumCalibrationOffsetDb) + " to " +
                        formatRoundTrip(RunRefusals::maximumCalibrationOffsetDb)) +
               "; compare fits it from measured reports (default: the profile's, or 0)",
       .store = runInput(RunInput::calibrationOffset, number(&O::calibrationOffsetDb))},
      {.spellings = {"--detail"}, .valueName = "DETAIL", .section = analysis,
       .help = "how finely the run looks, as the window's Detail: standard (72 bearings x 120 points), fine "
               "(360 x 600) or terrain (3600 x 450, about one point per SRTM-3 sample); --bearings and --samples "
               "override it; with --profile, its detail unless given",
       .shownDefault = shown(rawValue(AnalysisDetail::standard)), .store = choice(&O::detail)},
      {.spellings = {"--direction"}, .valueName = "WAY", .section = analysis,
       .help = "which way of the link is scored: out, the repeater heard by a station at each point (talk-out); "
               "in, a station there heard by the repeater (talk-in); both, the weaker of the two, where a station "
               "works the repeater both ways (geotiff then holds all three); every level is at the receiving end, "
               "so the bands mean the same each way; under simpleLineOfSight all three are the same clearance",
       .shownDefault = shown(std::string(rawValue(RunDefaults::direction)) + ", or the profile's"),
       .store = choice(&O::direction)},
      {.spellings = {"--bearings"}, .valueName = "N", .section = analysis,
       .help = "bearings around the site, " + unbroken(std::to_string(RunRefusals::minimumBearingCount) + " to " +
                                                      std::to_string(RunRefusals::maximumBearingCount)) +
               "; those of --detail (or, with --profile, of its detail) unless given",
       .shownDefault = shown(std::to_string(RunDefaults::bearingCount) + ", one every " +
                             formatRoundTrip(360.0 / static_cast<double>(RunDefaults::bearingCount)) + " degrees"),
       .store = runInput(RunInput::bearingCount, wholeNumber(&O::bearingCount))},
      {.spellings = {"--samples"}, .valueName = "N", .section = analysis,
       .help = "terrain points per bearing, site included, " +
               unbroken(std::to_string(RunRefusals::minimumSamplesPerBearing) + " to " +
                        std::to_string(RunRefusals::maximumSamplesPerBearing)) +
               "; bearings times samples at most " + std::to_string(RunRefusals::maximumTerrainPoints) +
               "; those of --detail (or, with --profile, of its detail) unless given",
       .shownDefault = shown(static_cast<double>(RunDefaults::samplesPerBearing)),
       .store = runInput(RunInput::samplesPerBearing, wholeNumber(&O::samplesPerBearing))},

      {.spellings = {"--tile-server"}, .valueName = "URL", .section = terrainData, .help = "elevation tile server",
       .shownDefault = fromEnvironment(&CommandEnvironment::defaultTileServerURL),
       .store = text(&O::tileServerURL, "a URL")},
      {.spellings = {"--cache-dir"}, .valueName = "DIR", .section = terrainData,
       .help = "folder of .hgt tiles; tiles already there are used without the network",
       .shownDefault = fromEnvironment(&CommandEnvironment::defaultCacheDirectoryText),
       .store = text(&O::cacheDirectory, "a folder")},
      {.spellings = {"--dem"}, .valueName = "FILE", .section = terrainData,
       .help = "an elevation model (GeoTIFF, VRT, IMG, HGT or any raster GDAL reads, in any coordinate system, "
               "heights in metres or feet) in front of the SRTM tiles; repeat it for several: where the first has "
               "no height (outside it, or no data) the next answers, and after the last the tiles",
       .store = appended(&O::elevationFilePaths, "a file name")},
      {.spellings = {"--land-cover"}, .valueName = "FILE", .section = terrainData,
       .help = "a land-cover raster (any coordinate system; each point takes its cell's class): where the "
               "receiving station stands in trees or buildings taller than its antenna, the path is computed with "
               "the antenna at the clutter's height and the ITU-R P.2108 clutter loss is added (models in dBm, " +
               unbroken("30 to 3000 MHz") + ")",
       .store = text(&O::landCoverPath, "a file name")},
      {.spellings = {"--land-cover-classes"}, .valueName = "FILE", .section = terrainData,
       .help = "the land cover's classes: CSV lines class,clutter, clutter one of " +
               flagtable::choicesOf<Clutter>() + " (default: ESA WorldCover's: 10 and 95 trees, 50 urban)",
       .store = text(&O::landCoverClassesPath, "a file name"), .needs = landCoverGiven},
      {.spellings = {"--download-timeout"}, .valueName = "SECONDS", .section = terrainData,
       .help = "longest time one tile's download may take, " +
               unbroken("1 to " + std::to_string(maximumDownloadTimeoutSeconds)) +
               "; a download slower than 1 KiB/s for 30 s is given up sooner",
       .shownDefault = shown(static_cast<double>(SRTMElevationProvider::Settings{}.downloadTimeout.count())),
       .store = wholeNumber(&O::downloadTimeoutSeconds,
                            from(1, static_cast<double>(maximumDownloadTimeoutSeconds), "seconds"))},

      {.spellings = {"--format"}, .valueName = "FORMAT", .section = output,
       .help = flagtable::choicesOf<CoverageFormat>() +
               "; geojson and kml hold each band's area (where its samples meet it) and the wedges of its farthest "
               "reach; png is a picture of the map: terrain shading, the coverage, the site, the legend, a scale "
               "bar and the base map where its tiles could be had; geotiff is the signal map, every sample's score "
               "(dBm, or % of Fresnel clearance) on a north-up EPSG:4326 grid, and kmz the same grid in the colour "
               "of each cell's band with the farthest reach as lines, for Google Earth; both need --output FILE",
       .shownDefault = shown(rawValue(CoverageOptions{}.format)), .store = choice(&O::format)},
      {.spellings = {"--output", "-o"}, .valueName = "FILE", .section = output,
       .help = "write to FILE, replaced only when complete (default: standard output; png needs --output, \"-\" "
               "pipes it to standard output but not to a terminal)",
       .store = text(&O::outputPath, "a file name")},
      {.spellings = {"--width"}, .valueName = "PX", .section = output,
       .help = "width of the png picture, " + pictureSides,
       .shownDefault = shown(defaultPictureWidth),
       .store = wholeNumber(&O::pictureWidth, from(minimumPictureSide, maximumPictureSide, "pixels")),
       .needs = picture},
      {.spellings = {"--height"}, .valueName = "PX", .section = output,
       .help = "height of the png picture, " + pictureSides, .shownDefault = shown(defaultPictureHeight),
       .store = wholeNumber(&O::pictureHeight, from(minimumPictureSide, maximumPictureSide, "pixels")),
       .needs = picture},
      {.spellings = {"--layer"}, .valueName = "LAYER", .section = output,
       .help = "what the png picture shows: bands, each sample's band under the outline of each band's farthest "
               "reach, or signal, every sample's score in the colours of the bands' thresholds",
       .shownDefault = shown(rawValue(CoverageLayer::bands)), .store = choice(&O::pictureLayer), .needs = picture},
      {.spellings = {"--cell-size-m"}, .valueName = "M", .section = output,
       .help = "cell side of the geotiff or kmz signal map, " + unbroken("at least 1 m") +
               " and at most the radius (default: the run's sample spacing, radius / (samples - 1))",
       .store = number(&O::cellSizeMeters), .needs = signalMapFile},
      {.spellings = {"--base-map"}, .valueName = "URL", .section = output,
       .help = "base-map tiles of a png picture: a URL with {z}, {x} and {y}, or none",
       .shownDefault = fromEnvironment(&CommandEnvironment::defaultBaseMapURLText), .store = baseMapTemplate(),
       .needs = picture},
      {.spellings = {"--base-map-wait"}, .valueName = "SECONDS", .section = output,
       .help = "longest wait for base-map tiles of a png picture, " +
               unbroken("0 to " + formatRoundTrip(maximumBaseMapWaitSeconds)) +
               "; without a network the picture has the terrain and the coverage only",
       .shownDefault = shown(defaultBaseMapWaitSeconds),
       .store = number(&O::baseMapWaitSeconds, from(0, maximumBaseMapWaitSeconds, "seconds")), .needs = picture},
      {.spellings = {"--quiet", "-q"}, .section = output, .help = "no progress bar", .store = on(&O::quiet)},
      {.spellings = {"--help", "-h"}, .section = output, .help = "show this text", .store = on(&O::help),
       .endsParsing = true},
  };
  for (const Flag<LongleyRiceOptions>& flag : longleyRiceFlags()) {
    flags.push_back(within(&O::longleyRice, flag));
  }
  return flags;
}

// "option --lat: 95 is not from -90 to 90" for a value typed, naming the option and
// the value first, with the bound RunRefusals gives (RunRefusal::rule); "profile
// site.json: the analysis range must be more than 0 and at most 1000 km" for one
// the profile holds. The site is one input of the run, but its two options each have
// their own range. A refusal without a rule (the Longley-Rice model's) has a
// sentence that names its input and bound already.
// The refusal's rule in the unit of the option the value was typed with: feet for
// the -ft options, miles for --radius-mi.
std::string ruleInUnitOf(const RunRefusal& refused, std::string_view flag) {
  if (!refused.range || !(flag.ends_with("-ft") || flag.ends_with("-mi"))) {
    return refused.rule;
  }
  const NumberRange range = flag.ends_with("-ft") ? refused.range->inUnit("ft", metersPerFoot)
                                                  : refused.range->inUnit("mi", kilometersPerMile);
  return "must be " + describe(range) + (refused.longleyRiceInput ? " for the Longley-Rice model" : "");
}

std::string refusalText(const RunRefusal& refused, const SiteParameters& parameters,
                        const CoverageOptions& options) {
  const auto typed = [&options](const std::string& flag) -> const std::string* {
    const auto value = options.typedValues.find(flag);
    return value == options.typedValues.end() ? nullptr : &value->second;
  };
  // The model's own settings are options of their own.
  if (refused.longleyRiceInput) {
    const std::string_view ownFlag = longleyRiceFlagOf(*refused.longleyRiceInput);
    if (!ownFlag.empty()) {
      const auto value = options.longleyRice.typedValues.find(ownFlag);
      if (value != options.longleyRice.typedValues.end() && !refused.rule.empty()) {
        return flagtable::valueRefusal(ownFlag, value->second, refused.rule);
      }
      return (options.profilePath ? "profile " + options.profilePath->string() + ": " : "") + refused.message;
    }
  }
  const auto flag = options.inputFlags.find(refused.input);
  const std::string* value = flag == options.inputFlags.end() ? nullptr : typed(flag->second);
  const std::string fromProfile = options.profilePath ? "profile " + options.profilePath->string() + ": " : "";
  if (refused.input == RunInput::location) {
    const std::string* latitude = typed("--lat");
    if (latitude && !isValidLatitude(parameters.location.latitude)) {
      return flagtable::valueRefusal("--lat", *latitude, "must be from -90 to 90");
    }
    const std::string* longitude = typed("--lon");
    if (longitude && !isValidLongitude(parameters.location.longitude)) {
      return flagtable::valueRefusal("--lon", *longitude, "must be from -180 to 180");
    }
    return fromProfile + refused.message;
  }
  if (refused.rule.empty()) {
    return (value ? "" : fromProfile) + refused.message;
  }
  if (value) {
    return flagtable::valueRefusal(flag->second, *value, ruleInUnitOf(refused, flag->second));
  }
  if (options.profilePath) {
    return fromProfile + std::string(RunRefusals::inputName(refused.input)) + " " + refused.rule;
  }
  return refused.message;
}

std::string withTrailingSlash(std::string url) {
  if (!url.empty() && url.back() != '/') {
    url += '/';
  }
  return url;
}

// The GeoTIFF or KMZ of the run's signal grid at the --output file, replaced
// atomically; returns the exit code, having printed the reason for a failure.
int writeSignalMap(const CoverageOptions& options, const CoverageResult& result, std::ostream& err) {
  const std::filesystem::path& path = *options.outputPath;
  try {
    if (options.format == CoverageFormat::geotiff) {
      // One band for each direction the run computed: three for both ways.
      writeSignalGeoTIFF(path, signalRastersOf(result, options.cellSizeMeters), result.siteParameters,
                         result.terrainNotes, result.clutter);
    } else {
      // The run's own direction, as the wedges show it.
      writeSignalKMZ(path, SignalResampler::resample(*result.signalGrid, options.cellSizeMeters),
                     result.siteParameters, result.bands,
                     SectorPolygonBuilder::buildReachOutlines(SectorPolygonBuilder::buildSectors(result)),
                     mapNotes(result));
    }
  } catch (const std::filesystem::filesystem_error& error) {
    printLine(err, "Couldn't write " + path.string() + ": " + error.code().message());
    return exitFailure;
  } catch (const std::exception& error) {
    // SignalRasterWriteError, whose text names the format and GDAL's reason.
    printLine(err, errorText(error));
    return exitFailure;
  }
  return exitSuccess;
}

int runCoverage(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                const CommandEnvironment& environment) {
  CoverageOptions options;
  if (const std::optional<int> code = startCommand(options, parseCoverageArguments, arguments, out, err, environment)) {
    return *code;
  }

  auto resolved = runInputsOf(options, err);
  if (const int* code = std::get_if<int>(&resolved)) return *code;
  const RunInputs& inputs = std::get<RunInputs>(resolved);
  const SiteParameters& parameters = inputs.parameters;
  if (const auto note = inputs.antennaNote()) {
    printLine(err, *note);
  }
  if (inputs.gainNote) {
    printLine(err, *inputs.gainNote);
  }

  if (options.format == CoverageFormat::png && !writesToFile(options.outputPath) &&
      environment.standardOutputIsTerminal) {
    printLine(err, "a PNG picture is not written to a terminal; give --output FILE");
    return exitUsage;
  }
  if (options.format == CoverageFormat::png && !environment.paintPicture) {
    printLine(err, "Couldn't paint the picture: this build of the tool has no picture painter.");
    return exitFailure;
  }
  // The signal map's refusals (cell size, poles, antimeridian) before minutes of work.
  const bool paintsSignal = options.format == CoverageFormat::png &&
                            options.pictureLayer.value_or(CoverageLayer::bands) == CoverageLayer::signal;
  const bool needsSignalRaster = isSignalRasterFormat(options.format) || paintsSignal;
  // The band areas of the GeoJSON and KML and the band map of a picture are made of
  // the scores too; where no raster can be made of them the file or the picture has
  // the farthest reach alone, and says why.
  const bool needsSignalGrid = options.format != CoverageFormat::json && options.format != CoverageFormat::csv;
  const double radiusMeters = parameters.maxAnalysisRangeKm * 1000.0;
  if (needsSignalRaster) {
    try {
      SignalResampler::plan(parameters.location, radiusMeters,
                            options.cellSizeMeters.value_or(SignalResampler::defaultCellSizeMeters(
                                parameters.location, radiusMeters, inputs.samplesPerBearing)));
    } catch (const SignalRasterError& error) {
      const bool ofTheCell = error.kind() == SignalRasterError::Kind::cellSizeTooSmall ||
                             error.kind() == SignalRasterError::Kind::cellSizeAboveRadius;
      if (ofTheCell && options.cellSizeMeters) {
        printLine(err, flagtable::valueRefusal("--cell-size-m", formatRoundTrip(*options.cellSizeMeters),
                                               "must be " + describe(NumberRange{NumberRange::Kind::fromTo,
                                                                                  SignalResampler::minimumCellSizeMeters,
                                                                                  radiusMeters, "m"}) +
                                                   " (the radius)"));
      } else {
        printLine(err, error.what());
      }
      return exitUsage;
    }
  }
  if (!outputIsWritable(options.outputPath, err)) {
    return exitFailure;
  }

  ProgressBar progressBar(err);
  const bool showProgress = environment.standardErrorIsTerminal && !options.quiet;
  CoverageRunOutcome outcome;
  ElevationSource source;
  try {
    source = runElevationSource(options, inputs, environment);
    CoverageRunner runner{source, inputs.bearingCount, inputs.samplesPerBearing, needsSignalGrid, inputs.direction,
                          inputs.stationSurroundings};
    CoverageRunner::Callbacks callbacks;
    if (showProgress) {
      // The downloads come first, the bearings after them: one call at a time.
      callbacks.onDownload = [&progressBar](const TileDownloadProgress& download) { progressBar.show(download); };
      callbacks.onTerrainReady = [&progressBar] { progressBar.show(0.0); };
      callbacks.onProgress = [&progressBar](double fraction) { progressBar.show(fraction); };
    }
    // An empty offset (no pattern) is the omnidirectional run; a process that is
    // interrupted simply ends, so the run is never cancelled.
    outcome = runner.run(parameters, inputs.modelSettings, inputs.antennaOffsets(), callbacks,
                         tasks::CancellationToken());
    outcome.result.antennaTilt = inputs.antennaTilt();
  } catch (const std::exception& error) {
    progressBar.finish();
    printLine(err, "Coverage calculation failed: " + errorText(error));
    return exitFailure;
  }
  progressBar.finish();
  const CoverageResult& result = outcome.result;

  for (const std::string& note : terrainNotes(outcome.unusableCacheFiles, outcome.missingTileKeys, outcome.dataGaps)) {
    printLine(err, note);
  }

  if (isSignalRasterFormat(options.format)) {
    return writeSignalMap(options, result, err);
  }

  std::ostringstream rendered;
  if (options.format == CoverageFormat::png) {
    PictureRequest request;
    request.result = &result;
    request.widthPixels = options.pictureWidth.value_or(defaultPictureWidth);
    request.heightPixels = options.pictureHeight.value_or(defaultPictureHeight);
    request.baseMapWaitSeconds = options.baseMapWaitSeconds.value_or(defaultBaseMapWaitSeconds);
    request.heightFileDirectory = source.heightFileDirectory;
    request.baseMapURLTemplate = options.baseMapURLTemplate;
    request.layer = options.pictureLayer.value_or(CoverageLayer::bands);
    request.onNote = [&err](const std::string& note) { printLine(err, "note: " + note); };
    try {
      rendered << environment.paintPicture(request);
    } catch (const std::exception& error) {
      printLine(err, "Couldn't paint the picture: " + errorText(error));
      return exitFailure;
    }
  } else if (options.format == CoverageFormat::geojson || options.format == CoverageFormat::kml) {
    BandAreas areas;
    try {
      areas = buildBandAreas(result);
    } catch (const std::exception& error) {
      // GDAL's failure, or its module missing.
      printLine(err, errorText(error));
      return exitFailure;
    }
    if (!areas.problem.empty()) {
      printLine(err, "No band areas, only the farthest reach: " + areas.problem);
    }
    if (options.format == CoverageFormat::geojson) {
      writeCoverageGeoJSON(rendered, result, areas);
    } else {
      writeCoverageKML(rendered, result, areas);
    }
  } else {
    writeCoverage(rendered, options.format, result);
  }
  return deliverOutput(rendered.view(), options.outputPath, out, err);
}

}  // namespace

AntennaOffsets RunInputs::antennaOffsets() const {
  if (!antenna) {
    return {};
  }
  return makeAntennaOffsets(std::make_shared<const AntennaPattern>(antenna->pattern), antenna->azimuthDegrees,
                            antenna->downtiltDegrees, withVerticalPattern);
}

std::optional<AntennaTilt> RunInputs::antennaTilt() const {
  if (!antenna) {
    return std::nullopt;
  }
  return antennaTiltOf(*antenna, withVerticalPattern, parameters.propagationModel);
}

std::optional<std::string> RunInputs::antennaNote() const {
  if (!antenna || antenna->downtiltDegrees == 0.0) {
    return std::nullopt;
  }
  const std::string tilt = "the downtilt of " + formatRoundTrip(antenna->downtiltDegrees) + " degrees";
  if (!antenna->pattern.verticalLossDb) {
    return "note: the antenna pattern has no VERTICAL block, so " + tilt + " changes nothing.";
  }
  if (!withVerticalPattern) {
    return "note: --no-vertical-pattern leaves the pattern's vertical cut out, so " + tilt + " changes nothing.";
  }
  return std::nullopt;
}

const std::vector<Flag<CoverageOptions>>& coverageFlags() {
  static const std::vector<Flag<CoverageOptions>> flags = makeCoverageFlags();
  return flags;
}

RunInputs resolveRunInputs(const CoverageOptions& options) {
  SiteParameters parameters = RunDefaults::parameters(GeoCoordinate());
  ModelSettings modelSettings;
  std::optional<DirectionalAntenna> antenna;
  AnalysisDetail detail = AnalysisDetail::standard;
  LinkDirection direction = RunDefaults::direction;
  std::vector<std::filesystem::path> elevationFilePaths = options.elevationFilePaths;
  std::optional<std::filesystem::path> landCoverPath = options.landCoverPath;
  std::optional<std::filesystem::path> landCoverClassesPath = options.landCoverClassesPath;
  if (options.profilePath) {
    // The window's words after the prefix; a file that cannot be read is named with
    // the system's reason.
    const std::string couldNotLoad = "Couldn't load profile: ";
    try {
      RepeaterProfile profile = RepeaterProfile::readFile(*options.profilePath);
      parameters = profile.parameters;
      modelSettings = profile.modelSettings;
      antenna = std::move(profile.directionalAntenna);
      detail = profile.detail;
      direction = profile.direction;
      // --dem given replaces the profile's files as a whole.
      if (elevationFilePaths.empty()) {
        elevationFilePaths = profile.elevationFiles;
      }
      // --land-cover replaces the profile's map and its classes together.
      if (!landCoverPath) {
        landCoverPath = profile.landCover;
        landCoverClassesPath = profile.landCoverClasses;
      }
    } catch (const std::filesystem::filesystem_error& error) {
      throw std::runtime_error(couldNotLoad + options.profilePath->string() + ": " + error.code().message());
    } catch (const ProfileFormatError& error) {
      throw std::runtime_error(couldNotLoad + error.what());
    }
  }
  if (options.antennaPatternPath) {
    try {
      const double azimuth = options.antennaAzimuthDegrees.value_or(antenna ? antenna->azimuthDegrees
                                                                             : RunDefaults::antennaAzimuthDegrees);
      const double downtilt = antenna ? antenna->downtiltDegrees : RunDefaults::antennaDowntiltDegrees;
      antenna = DirectionalAntenna{AntennaPattern::readFile(*options.antennaPatternPath), azimuth, downtilt};
    } catch (const AntennaPatternError& error) {
      throw std::runtime_error("Couldn't load antenna pattern " + options.antennaPatternPath->string() + ": " +
                               error.what());
    }
  } else if (options.antennaAzimuthDegrees) {
    if (!antenna) {
      throw UsageError("option --azimuth needs --pattern FILE (the profile has no antenna pattern)");
    }
    antenna->azimuthDegrees = *options.antennaAzimuthDegrees;
  }
  // A new pattern keeps the profile's tilt, as it keeps its azimuth.
  if (options.antennaDowntiltDegrees || options.noVerticalPattern) {
    if (!antenna) {
      throw UsageError(std::string("option ") +
                       (options.antennaDowntiltDegrees ? "--downtilt" : "--no-vertical-pattern") +
                       " needs --pattern FILE (the profile has no antenna pattern)");
    }
    if (options.antennaDowntiltDegrees) {
      antenna->downtiltDegrees = *options.antennaDowntiltDegrees;
    }
  }
  if (options.detail) detail = *options.detail;
  if (options.latitude) parameters.location.latitude = *options.latitude;
  if (options.longitude) parameters.location.longitude = *options.longitude;
  if (options.antennaHeightMeters) parameters.antennaHeightAboveGroundMeters = *options.antennaHeightMeters;
  if (options.antennaGainDbi) parameters.antennaGainDbi = *options.antennaGainDbi;
  // A pattern file's GAIN line is the antenna's peak gain, unless one is given.
  std::optional<std::string> gainNote;
  std::string fileGain;  // "the GAIN line of FILE (G dBi)" when the run takes it
  if (options.antennaPatternPath && antenna && antenna->pattern.gainDbi) {
    fileGain = "the GAIN line of " + options.antennaPatternPath->filename().string() + " (" +
               formatRoundTrip(*antenna->pattern.gainDbi) + " dBi)";
    if (options.antennaGainDbi) {
      gainNote = "note: the peak gain is --antenna-gain-dbi " + formatRoundTrip(*options.antennaGainDbi) + " dBi; " +
                 fileGain + " is not used.";
      fileGain.clear();
    } else {
      parameters.antennaGainDbi = *antenna->pattern.gainDbi;
      gainNote = "note: the peak gain is " + fileGain + "; --antenna-gain-dbi sets another.";
    }
  }
  if (options.transmitPowerWatts) parameters.transmitPowerWatts = *options.transmitPowerWatts;
  if (options.frequencyMHz) parameters.frequencyMHz = *options.frequencyMHz;
  if (options.maxAnalysisRangeKm) parameters.maxAnalysisRangeKm = *options.maxAnalysisRangeKm;
  if (options.propagationModel) parameters.propagationModel = *options.propagationModel;
  // The preset first, so that each of its values given as a flag of its own wins.
  if (options.stationPreset) applyStationPreset(parameters, *options.stationPreset);
  if (options.receiverHeightMeters) parameters.receiverHeightAboveGroundMeters = *options.receiverHeightMeters;
  if (options.receiverAntennaGainDbi) parameters.receiverAntennaGainDbi = *options.receiverAntennaGainDbi;
  if (options.stationTransmitPowerWatts) parameters.stationTransmitPowerWatts = *options.stationTransmitPowerWatts;
  if (options.feedLineLossDb) parameters.feedLineLossDb = *options.feedLineLossDb;
  if (options.direction) direction = *options.direction;
  if (!options.longleyRice.firstFlagGiven.empty() &&
      parameters.propagationModel != PropagationModelType::longleyRice) {
    throw UsageError("option " + options.longleyRice.firstFlagGiven + " needs --model longleyRice");
  }
  modelSettings.longleyRice = applied(options.longleyRice, modelSettings.longleyRice);
  if (options.calibrationOffsetDb) modelSettings.calibrationOffsetDb = *options.calibrationOffsetDb;

  // The desktop program's refusals and the fan's, before any work, naming where the
  // value came from: the option and the value as typed, else the profile.
  const auto patternAzimuth = antenna ? std::optional<double>(antenna->azimuthDegrees) : std::nullopt;
  const auto patternDowntilt = antenna ? std::optional<double>(antenna->downtiltDegrees) : std::nullopt;
  const std::int64_t bearings = options.bearingCount.value_or(bearingCount(detail));
  const std::int64_t samples = options.samplesPerBearing.value_or(samplesPerBearing(detail));
  std::optional<RunRefusal> refused = RunRefusals::check(parameters, patternAzimuth, modelSettings, patternDowntilt);
  if (!refused) {
    refused = RunRefusals::checkFan(bearings, samples);
  }
  if (!refused && landCoverPath) {
    refused = RunRefusals::checkClutter(parameters);
  }
  if (refused && refused->input == RunInput::antennaGain && !fileGain.empty() && !refused->rule.empty()) {
    // The gain no option gave: the pattern file's.
    throw UsageError(flagtable::valueRefusal("--pattern", fileGain, refused->rule) +
                     "; --antenna-gain-dbi sets another");
  }
  if (refused) {
    throw UsageError(refusalText(*refused, parameters, options));
  }
  RunInputs inputs{parameters, modelSettings, std::move(antenna), direction, !options.noVerticalPattern, bearings,
                   samples, {}, {}, {}, std::move(gainNote)};
  const bool ownElevationFiles = !options.elevationFilePaths.empty();
  inputs.readFiles = {{"--profile", options.profilePath}, {"--pattern", options.antennaPatternPath}};
  for (const std::filesystem::path& path : elevationFilePaths) {
    inputs.readFiles.push_back({ownElevationFiles ? "--dem" : "the profile's elevation file", path});
  }
  inputs.readFiles.push_back({options.landCoverPath ? "--land-cover" : "the profile's land cover", landCoverPath});
  inputs.readFiles.push_back({options.landCoverClassesPath ? "--land-cover-classes" : "the profile's land-cover classes",
                              landCoverClassesPath});
  for (const std::filesystem::path& path : elevationFilePaths) {
    try {
      inputs.elevationFiles.push_back(ElevationFile::open(path));
    } catch (const RasterFileError& error) {
      throw UsageError((options.elevationFilePaths.empty() ? "profile " + options.profilePath->string() + ": "
                                                           : std::string("option --dem: ")) +
                       error.what());
    }
  }
  if (landCoverPath) {
    const std::string fromProfile = options.profilePath ? "profile " + options.profilePath->string() + ": " : "";
    LandCoverLegend legend = LandCoverLegend::worldCover();
    if (landCoverClassesPath) {
      const std::string where = options.landCoverClassesPath ? "option --land-cover-classes: " : fromProfile;
      try {
        legend = LandCoverLegend::readFile(*landCoverClassesPath);
      } catch (const LandCoverClassesError& error) {
        throw UsageError(where + error.what());
      } catch (const std::filesystem::filesystem_error& error) {
        throw UsageError(where + landCoverClassesPath->string() + ": " + error.code().message());
      }
    }
    try {
      inputs.stationSurroundings =
          std::make_shared<LandCoverClutter>(LandCoverMap::open(*landCoverPath, std::move(legend)));
    } catch (const RasterFileError& error) {
      throw UsageError((options.landCoverPath ? std::string("option --land-cover: ") : fromProfile) + error.what());
    }
  }
  return inputs;
}

ElevationSource runElevationSource(const CoverageOptions& options, const RunInputs& inputs,
                                   const CommandEnvironment& environment) {
  return withElevationFiles(environment.makeElevationSource(elevationSourceOptions(options, environment)),
                            inputs.elevationFiles);
}

ElevationSourceOptions elevationSourceOptions(const CoverageOptions& options, const CommandEnvironment& environment) {
  ElevationSourceOptions sourceOptions;
  sourceOptions.tileServerURL = withTrailingSlash(options.tileServerURL.value_or(environment.defaultTileServerURL));
  sourceOptions.cacheDirectory = options.cacheDirectory;
  if (options.downloadTimeoutSeconds) {
    sourceOptions.downloadTimeout = std::chrono::seconds(*options.downloadTimeoutSeconds);
  }
  return sourceOptions;
}

std::optional<std::string> missingTilesNote(const std::vector<std::string>& missing) {
  if (missing.empty()) {
    return std::nullopt;
  }
  return "note: the tile server has no elevation data for " + TileKeyList::joined(missing) +
         "; those areas were read as sea level (0 m).";
}

std::vector<std::string> terrainNotes(const std::vector<UnusableCacheFile>& unusableCacheFiles,
                                      const std::vector<std::string>& missingTileKeys, const DataGapCounts& dataGaps) {
  std::vector<std::string> notes;
  for (const UnusableCacheFile& file : unusableCacheFiles) {
    notes.push_back("note: " + TerrainNotes::unusableCacheFile(file));
  }
  if (auto note = missingTilesNote(missingTileKeys)) {
    notes.push_back(std::move(*note));
  }
  if (auto note = TerrainNotes::dataGaps(dataGaps)) {
    notes.push_back("note: " + *note);
  }
  return notes;
}

CoverageOptions parseCoverageArguments(std::span<const std::string> arguments) {
  CoverageOptions options = parseFlags(coverageFlags(), arguments);
  if (!options.help && options.format == CoverageFormat::png && !options.outputPath) {
    throw UsageError("option --format png needs --output FILE");
  }
  if (!options.help && isSignalRasterFormat(options.format) && !writesToFile(options.outputPath)) {
    throw UsageError("option --format " + std::string(rawValue(options.format)) +
                     " needs --output FILE (a file, not standard output)");
  }
  return options;
}

std::string usageText(const CommandEnvironment& environment) {
  std::vector<flagtable::UsageLine> lines;
  addUsageLines(lines, coverageFlags(), environment);
  addUsageLines(lines, pathProfileOwnFlags(), environment);
  addUsageLines(lines, compareOwnFlags(), environment);
  addUsageLines(lines, pathLossOwnFlags(), environment);
  addUsageLines(lines, networkOwnFlags(), environment);
  addUsageLines(lines, batchOwnFlags(), environment);
  return R"(Usage: vantorel-cli coverage --lat DEG --lon DEG [options]
       vantorel-cli coverage --profile FILE [options]
       vantorel-cli profile --lat DEG --lon DEG --to-lat DEG --to-lon DEG [options]
       vantorel-cli compare --reports FILE --lat DEG --lon DEG [options]
       vantorel-cli path-loss --terrain FILE --tx-height-m M --rx-height-m M
                              --frequency-mhz MHZ [options]
       vantorel-cli network --sites FILE [options]
       vantorel-cli batch --sites FILE --out DIR [--shard I/N] [options]
       vantorel-cli merge DIR [--format FORMAT] [--output FILE]
       vantorel-cli --help | --version

Predicts the radio coverage of a repeater over SRTM terrain and writes, for
every bearing around the site, how far each signal band reaches: where the
repeater is heard (talk-out), where it hears a station (talk-in), or both ways
(--direction). "profile" writes the path from the site to one point instead: the
ground at the run's sample spacing, the antenna-to-antenna line, the first
Fresnel zone, the diffraction edges and the point's score and band, with the
level each way. "compare" predicts the place of every measured signal report in
FILE as "profile" would and writes the errors, their statistics and the
calibration offset that removes the bias. "path-loss" runs the Longley-Rice
model on a terrain profile of your own and writes the loss, its propagation mode
and horizons. "network" predicts every site of a sites file as "coverage" does
and composes them into one map: which site serves each place best, by how much
over the next, and how many sites reach it; the options are the values the sites
share. "batch" computes a network's sites in shards, one a process of a cluster's
job array, each site's results in a folder of its own under DIR, skipping those
already done; "merge" then writes from DIR what "network" writes for the same
sites and options.

)" + flagtable::formatUsage(lines) +
         "\nNumbers use \".\" as the decimal separator. Exit status: " + std::to_string(exitSuccess) + " done, " +
         std::to_string(exitFailure) + " the run or the\noutput failed, " + std::to_string(exitUsage) +
         " the command line or its values were refused.\n";
}

int runCommandLine(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                   const CommandEnvironment& environment) {
  if (arguments.empty()) {
    err << usageText(environment);
    return exitUsage;
  }
  const std::string& command = arguments.front();
  if (command == "--help" || command == "-h" || command == "help") {
    return printUsage(out, environment);
  }
  if (command == "--version") {
    out << "vantorel-cli " << VANTOREL_VERSION << '\n';
    return out.flush() ? exitSuccess : exitFailure;
  }
  if (command == "coverage") {
    return runCoverage(arguments.subspan(1), out, err, environment);
  }
  if (command == "profile") {
    return runPathProfileCommand(arguments.subspan(1), out, err, environment);
  }
  if (command == "compare") {
    return runCompareCommand(arguments.subspan(1), out, err, environment);
  }
  if (command == "path-loss") {
    return runPathLossCommand(arguments.subspan(1), out, err, environment);
  }
  if (command == "network") {
    return runNetworkCommand(arguments.subspan(1), out, err, environment);
  }
  if (command == "batch") {
    return runBatchCommand(arguments.subspan(1), out, err, environment);
  }
  if (command == "merge") {
    return runMergeCommand(arguments.subspan(1), out, err, environment);
  }
  printLine(err, "unknown command " + flagtable::inQuotes(command) + " (try vantorel-cli --help)");
  return exitUsage;
}

}  // namespace vantorel::cli
