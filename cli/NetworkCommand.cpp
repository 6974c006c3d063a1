/*
 * Runs a whole network of sites from one command line: it parses the flags, gathers the sites and
 * the inputs they share, turns down what can't be run, then calculates and writes one product. The
 * order matters, as requests are refused and the output tried before the long calculation begins.
 * A step that fails prints its reason to the error stream itself and hands back an exit code or a
 * flag, so its caller has only to stop. One setup object carries the sites and shared inputs
 * through the later steps, and the result takes over the resolved sites and the runner's output at
 * the end.
 */
#include "cli/NetworkCommand.h"

#include <algorithm>
#include <exception>
#include <sstream>
#include <string_view>
#include <utility>
#include <variant>

#include "cli/CommandOutput.h"
#include "cli/CommandStart.h"
#include "cli/ProgressBar.h"
#include "core/network/NetworkRunner.h"
#include "core/network/SitesFile.h"
#include "core/profile/RepeaterProfile.h"
#include "core/raster/SignalRasterError.h"
#include "core/raster/SignalResampler.h"
#include "core/run/RunRefusals.h"
#include "core/support/ErrorText.h"

namespace vantorel::cli {

namespace {

// Coverage's flags that say where one site is, what picture to paint or which
// single map to write: a network has its own.
constexpr std::string_view notShared[] = {"--lat",   "--lon",   "--format", "--cell-size-m", "--width",
                                          "--height", "--layer", "--base-map", "--base-map-wait"};

// These rows store straight into NetworkOptions, unlike the ones borrowed from coverage. --format
// and --cell-size-m exist there too, so both must stay in notShared or the joined table would hold
// them twice.
std::vector<Flag<NetworkOptions>> makeOwnFlags() {
  using O = NetworkOptions;
  // Looks only at whether a profile was named. Whether that profile lists sites is not known until
  // it is read, in prepareNetwork.
  const Condition<O> profileGiven{[](const O& options) { return options.run.profilePath.has_value(); },
                                  "--profile FILE with sites"};
  return {
      {.spellings = {"--sites"}, .valueName = "FILE", .section = FlagSection::network,
       .help = "the network's sites: a CSV file with a header line and one row a site; name, lat and lon are "
               "required, antenna_height_m, antenna_gain_dbi, power_w, frequency_mhz, feedline_loss_db, pattern (an "
               "MSI file, relative to the sites file), azimuth and downtilt optional, a blank taking the option's value; at "
               "most " + std::to_string(SitesFile::maximumSiteCount) + " sites",
       .store = text(&O::sitesPath, "a file name"), .requiredUnless = profileGiven},
      {.spellings = {"--format"}, .valueName = "FORMAT", .section = FlagSection::network,
       .help = "the network's output: " + flagtable::choicesOf<NetworkFormat>() +
               "; json and csv give each site's area per band and where it is the best server, geojson and kml "
               "every site's wedges, geotiff the map's four bands (best level, best server, overlap, margin over "
               "the next server) and kmz the best server in a colour per site; geotiff and kmz need --output FILE",
       .shownDefault = shown(rawValue(NetworkOptions{}.format)), .store = choice(&O::format)},
      {.spellings = {"--cell-size-m"}, .valueName = "M", .section = FlagSection::network,
       .help = "cell side of the network's map, " + flagtable::unbroken("at least 1 m") +
               " and at most the radius (default: the first site's sample spacing, coarser when the map of every "
               "site would pass " + std::to_string(SignalResampler::maximumCellsPerSide) + " cells a side)",
       .store = number(&O::cellSizeMeters)},
  };
}

std::vector<Flag<NetworkOptions>> makeFlags() {
  std::vector<Flag<NetworkOptions>> flags;
  for (const Flag<CoverageOptions>& flag : coverageFlags()) {
    // One spelling found in notShared drops the whole flag, its other spellings too. A flag newly
    // added to coverage is taken over here unless it is listed there.
    const bool shared = std::none_of(flag.spellings.begin(), flag.spellings.end(), [](const std::string& spelling) {
      return std::find(std::begin(notShared), std::end(notShared), spelling) != std::end(notShared);
    });
    // Lifts the row so that its store writes to the coverage options held in `run`.
    if (shared) flags.push_back(within(&NetworkOptions::run, flag));
  }
  const std::vector<Flag<NetworkOptions>>& own = networkOwnFlags();
  flags.insert(flags.end(), own.begin(), own.end());
  return flags;
}

// The sites of the --sites file; prints why and gives the exit code when there are
// none to run.
std::variant<std::vector<NetworkSite>, int> readSites(const NetworkOptions& options, std::ostream& err) {
  // The caller must have checked that sitesPath is set; prepareNetwork calls this only then.
  const std::filesystem::path& path = *options.sitesPath;
  try {
    return SitesFile::readFile(path);
  } catch (const std::filesystem::filesystem_error& error) {
    // Built from the error code's message, since what() of a filesystem_error commonly repeats the
    // path already printed. File system trouble ends in exitFailure, contents that are refused in
    // exitUsage.
    printLine(err, "Couldn't read sites file " + path.string() + ": " + error.code().message());
    return exitFailure;
  } catch (const SitesFileError& error) {
    printLine(err, "sites file " + path.string() + ": " + error.what());
    return exitUsage;
  }
}

// The network's GeoTIFF or KMZ at `path`; returns the exit code, having printed the
// reason for a failure.
int writeRasterFile(const std::filesystem::path& path, NetworkFormat format, const NetworkResult& result,
                    std::ostream& err) {
  try {
    writeNetworkFile(path, format, result);
  } catch (const std::filesystem::filesystem_error& error) {
    // filesystem_error derives from std::exception, so its handler has to stand before the general
    // one to be reached.
    printLine(err, "Couldn't write " + path.string() + ": " + error.code().message());
    return exitFailure;
  } catch (const std::exception& error) {
    printLine(err, errorText(error));
    return exitFailure;
  }
  return exitSuccess;
}

}  // namespace

const std::vector<Flag<NetworkOptions>>& networkOwnFlags() {
  static const std::vector<Flag<NetworkOptions>> flags = makeOwnFlags();
  return flags;
}

// Building this table calls coverageFlags and networkOwnFlags, so neither may call back here:
// entering a static's initialiser again from within itself is undefined.
const std::vector<Flag<NetworkOptions>>& networkFlags() {
  static const std::vector<Flag<NetworkOptions>> flags = makeFlags();
  return flags;
}

NetworkOptions parseNetworkArguments(std::span<const std::string> arguments) {
  NetworkOptions options = parseFlags(networkFlags(), arguments);
  // Skipped when help is asked for, so `--help --format geotiff` is not refused for want of a
  // file. writeNetworkProducts relies on this check when it dereferences the output path.
  if (!options.run.help && isNetworkRasterFormat(options.format) && !writesToFile(options.run.outputPath)) {
    throw UsageError("option --format " + std::string(rawValue(options.format)) +
                     " needs --output FILE (a file, not standard output)");
  }
  return options;
}

// Gives either a complete setup or the exit code to end with. A sites file takes precedence: when
// a profile is named as well, the profile's own list of sites is not taken.
std::variant<NetworkSetup, int> prepareNetwork(const NetworkOptions& options, std::ostream& err) {
  // The shared inputs as a run of the first site takes them, so that a value of an
  // option is refused in the words `coverage` refuses it with. Without a sites file
  // the sites are the profile's, whose parameters stand at its first site.
  NetworkSetup setup;
  // A copy, because the first site's position is written into it while `options` stays as the user
  // gave it.
  CoverageOptions first = options.run;
  if (options.sitesPath) {
    auto read = readSites(options, err);
    if (const int* code = std::get_if<int>(&read)) return *code;
    setup.sites = std::move(std::get<std::vector<NetworkSite>>(read));
    // front() needs at least one site, so this depends on readSites giving an exit code, and not
    // an empty list, for a file without any.
    first.latitude = setup.sites.front().location.latitude;
    first.longitude = setup.sites.front().location.longitude;
    setup.sitesSource = "sites file " + options.sitesPath->string();
  } else {
    // Parsing insists on --sites or --profile, so without a sites file profilePath holds a value,
    // here and in the lambda below.
    setup.sitesSource = "profile " + options.run.profilePath->string();
  }
  // Both reads go through the one call, so a profile that fails in either ends the same way. No
  // code back means that the inputs are in `setup`.
  const std::optional<int> unresolved = resolveInputs(
      [&] {
        setup.shared = resolveRunInputs(first);
        if (!options.sitesPath) setup.sites = RepeaterProfile::readFile(*options.run.profilePath).sites;
      },
      err);
  if (unresolved) return *unresolved;
  // A sites file has shown itself not empty by now, so this is the profile's case and its path can
  // be named.
  if (setup.sites.empty()) {
    printLine(err, "option --sites is required (the profile " + options.run.profilePath->string() +
                       " lists no sites)");
    return exitUsage;
  }
  const RunInputs& shared = setup.shared;
  // Filled by position, so the order has to follow NetworkInputs. The values are copied and
  // `shared` stays whole for the steps that still read it.
  setup.inputs = NetworkInputs{shared.parameters, shared.modelSettings, shared.antenna,
                               shared.withVerticalPattern, shared.bearingCount, shared.samplesPerBearing};
  return setup;
}

// Pairs each path with the words a message can call it by. sitesPath is pushed even when unset, as
// with a profile's sites, so whoever walks the list must accept an entry without a path.
std::vector<NamedInput> networkReadFiles(const NetworkOptions& options, const NetworkSetup& setup) {
  std::vector<NamedInput> files = setup.shared.readFiles;
  files.push_back({"--sites", options.sitesPath});
  for (const NetworkSite& site : setup.sites) {
    files.push_back({"the pattern of site \"" + site.name + "\"", site.antennaPatternFile});
  }
  return files;
}

// True means refused, with the reason printed. It stops at the first site refused, so a second bad
// site shows up only on the next run.
bool refusesClutter(const NetworkSetup& setup, std::ostream& err) {
  if (!setup.shared.stationSurroundings) return false;
  for (const NetworkSite& site : setup.sites) {
    // Checked with each site's own parameters and not once for the network, since a row of the
    // sites file can replace shared values such as the frequency or the antenna height.
    if (const auto refused = RunRefusals::checkClutter(NetworkSites::parametersOf(site, setup.inputs))) {
      printLine(err, "site " + site.name + ": " + refused->message);
      return true;
    }
  }
  return false;
}

NetworkRunSettings networkRunSettings(const NetworkSetup& setup) {
  const NetworkInputs& inputs = setup.inputs;
  // The clutter is a loss, which a clearance knows nothing of.
  const bool clutterApplied = setup.shared.stationSurroundings &&
                              signalUnit(inputs.parameters.propagationModel) == SignalUnit::dBm;
  // With surroundings given but a model whose signal is not in dBm, the clutter note is nullopt,
  // so the result does not report a loss that played no part.
  return NetworkRunSettings{inputs.modelSettings, inputs.bearingCount, inputs.samplesPerBearing,
                            setup.shared.direction,
                            clutterApplied ? std::optional(setup.shared.stationSurroundings->note()) : std::nullopt};
}

// Raster formats go straight to their file. The others are rendered in memory first, so an error
// halfway through leaves no partial text in the file or on standard output.
int writeNetworkProducts(NetworkFormat format, const std::optional<std::filesystem::path>& outputPath,
                         const NetworkResult& result, std::ostream& out, std::ostream& err) {
  if (isNetworkRasterFormat(format)) {
    return writeRasterFile(*outputPath, format, result, err);
  }
  std::ostringstream rendered;
  try {
    writeNetwork(rendered, format, result);
  } catch (const std::exception& error) {
    // The sites' band areas and the KML go through GDAL: its failure, or its module missing.
    printLine(err, errorText(error));
    return exitFailure;
  }
  return deliverOutput(rendered.view(), outputPath, out, err);
}

int runNetworkCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                      const CommandEnvironment& environment) {
  NetworkOptions options;
  // A code here ends the command; `options` is meant for use only when none comes back.
  if (const std::optional<int> code = startCommand(options, parseNetworkArguments, arguments, out, err, environment)) {
    return *code;
  }

  auto prepared = prepareNetwork(options, err);
  if (const int* code = std::get_if<int>(&prepared)) return *code;
  // This and the two references after it point into `prepared`, which must therefore stay in place
  // and unchanged until the command ends.
  const NetworkSetup& setup = std::get<NetworkSetup>(prepared);
  const NetworkInputs& networkInputs = setup.inputs;
  const RunInputs& shared = setup.shared;
  // Has to come before anything is written: an --output naming the sites file or a site's pattern
  // would overwrite what the run reads.
  if (outputIsAnInput(options.run.outputPath, networkReadFiles(options, setup), err)) {
    return exitUsage;
  }

  if (const std::optional<std::string> note = shared.antennaNote()) {
    printLine(err, *note);
  }
  std::vector<SiteRunInputs> sites;
  try {
    sites = NetworkSites::resolve(setup.sites, networkInputs);
  } catch (const NetworkSiteRefusal& refusal) {
    // A refused site is reported under the sites' source, the file or the profile, and counts as a
    // usage error. A pattern error prints its own message alone and counts as a failure.
    printLine(err, setup.sitesSource + ": " + refusal.what());
    return exitUsage;
  } catch (const SitePatternError& error) {
    printLine(err, error.what());
    return exitFailure;
  }
  if (refusesClutter(setup, err)) {
    return exitUsage;
  }

  // The map's refusals (cell size, poles, antimeridian) before minutes of work.
  const bool composesMap = needsNetworkMap(options.format);
  std::optional<SignalRasterLayout> layout;
  if (composesMap) {
    try {
      // Needs the resolved sites, so it can't move above NetworkSites::resolve. For a format
      // without a map the layout stays empty and --cell-size-m is not looked at.
      layout = NetworkRunner::planMap(sites, networkInputs.samplesPerBearing, options.cellSizeMeters);
    } catch (const SignalRasterError& error) {
      printLine(err, error.what());
      return exitUsage;
    }
  }
  if (!outputIsWritable(options.run.outputPath, err)) {
    return exitFailure;
  }

  ProgressBar progressBar(err);
  // When the error stream is redirected or --quiet is given, the callbacks stay unset and nothing
  // is drawn.
  const bool showProgress = environment.standardErrorIsTerminal && !options.run.quiet;
  NetworkRunOutcome outcome;
  try {
    NetworkRunner runner;
    runner.source = runElevationSource(options.run, shared, environment);
    runner.stationSurroundings = shared.stationSurroundings;
    runner.bearingCount = networkInputs.bearingCount;
    runner.samplesPerBearing = networkInputs.samplesPerBearing;
    runner.direction = shared.direction;
    runner.composesMap = composesMap;
    // The opposite of composesMap: a run keeps either the map or the results of the single sites.
    // A format that needs both would need this line changed.
    runner.keepsResults = !composesMap;
    NetworkRunner::Callbacks callbacks;
    if (showProgress) {
      // The lambdas hold the bar by reference, which works because it is declared outside the try
      // block and outlives the run.
      callbacks.onDownload = [&progressBar](const TileDownloadProgress& download) { progressBar.show(download); };
      callbacks.onTerrainReady = [&progressBar] { progressBar.show(0.0); };
      // The site's index is ignored; the bar shows the fraction just as the runner reports it.
      callbacks.onProgress = [&progressBar](std::size_t, double fraction) { progressBar.show(fraction); };
    }
    // A process that is interrupted simply ends, so the run is never cancelled.
    outcome = runner.run(sites, networkInputs.modelSettings, layout, callbacks, tasks::CancellationToken());
  } catch (const std::exception& error) {
    // The bar is finished before the message is printed, since both write to the same stream. The
    // path of success does the same before its notes.
    progressBar.finish();
    printLine(err, "Network calculation failed: " + errorText(error));
    return exitFailure;
  }
  progressBar.finish();
  // The notes don't change the exit code: a run with missing tiles or gaps in the data still goes
  // on to write its product.
  for (const std::string& note : terrainNotes(outcome.unusableCacheFiles, outcome.missingTileKeys, outcome.dataGaps)) {
    printLine(err, note);
  }

  // Moves the sites, the map and the results out, so `sites` and those parts of `outcome` must not
  // be read after this.
  const NetworkResult result{std::move(sites), std::move(outcome.map), std::move(outcome.results),
                             networkRunSettings(setup)};
  return writeNetworkProducts(options.format, options.run.outputPath, result, out, err);
}

}  // namespace vantorel::cli
