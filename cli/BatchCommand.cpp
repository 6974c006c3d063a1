/*
 * Turns the arguments of `batch` and `merge` into a plan for BatchRunner or a folder for
 * BatchMerge, and turns what comes back, results or exceptions, into lines on the error stream and
 * an exit code. Both commands derive their flag tables from `network`'s rows, so a change to a
 * shared row reaches them too. A batch settles its shard, inputs, site checks and map layout
 * before it creates the folder, so nothing is refused with exitUsage after that point. A merge
 * checks its output path first, then reads the sites, and writes products only from a merge that
 * succeeded.
 */
#include "cli/BatchCommand.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "cli/CommandOutput.h"
#include "cli/CommandStart.h"
#include "core/batch/BatchFolder.h"
#include "core/batch/BatchMerge.h"
#include "core/batch/BatchOptions.h"
#include "core/batch/BatchRunner.h"
#include "core/network/NetworkRunner.h"
#include "core/raster/SignalRasterError.h"
#include "core/support/ErrorText.h"
#include "core/terrain/LandCoverMap.h"
#include "core/units/NumberText.h"

namespace vantorel::cli {

namespace {

namespace fs = std::filesystem;

// `network`'s flags that a batch has no use for: it writes each site's results
// into its folder, and the merge writes the products.
constexpr std::string_view notForBatch[] = {"--format", "--output"};
// `network`'s flags that the merge takes.
constexpr std::string_view forMerge[] = {"--format", "--output", "--quiet", "--help"};

// One shared spelling is enough: a row spelled both "-x" and "--output" would match a list that
// holds only "--output".
bool spelledAmong(const Flag<NetworkOptions>& flag, std::span<const std::string_view> spellings) {
  return std::any_of(flag.spellings.begin(), flag.spellings.end(), [&](const std::string& spelling) {
    return std::find(spellings.begin(), spellings.end(), spelling) != spellings.end();
  });
}

// `network`'s rows, of those spellings (`among`) or of all others, for the options
// that hold `network`'s as `part`.
template <class Options>
std::vector<Flag<Options>> networkFlagsOf(NetworkOptions Options::*part, std::span<const std::string_view> spellings,
                                          bool among) {
  std::vector<Flag<Options>> flags;
  for (const Flag<NetworkOptions>& flag : networkFlags()) {
    // The comparison serves both directions. With notForBatch and `among` false, --quiet gives
    // false == false and is kept, while --format gives true == false and is dropped. within()
    // makes the row act on the `part` member of the larger options.
    if (spelledAmong(flag, spellings) == among) flags.push_back(within(part, flag));
  }
  return flags;
}

FlagStore<BatchCommandOptions> shardValue() {
  return [](BatchCommandOptions& options, const FlagValue& value) {
    try {
      options.shard = BatchShards::parse(value.text);
    } catch (const BatchShardError& error) {
      // startCommand turns only UsageError into a printed line and exitUsage, so a shard that does
      // not parse has to leave here as one, with the flag's name in front.
      throw UsageError("option " + std::string(value.flag) + ": " + error.what());
    }
  };
}

std::vector<Flag<BatchCommandOptions>> makeOwnFlags() {
  using O = BatchCommandOptions;
  // The same constant bounds the range that --shard-count accepts below, so the help text and the
  // check stay in step.
  const std::string count = std::to_string(BatchShards::maximumCount);
  // --out is required whatever else is given.
  const Condition<O> noAlternative{[](const O&) { return false; }, ""};
  // g++ 12 crashes on a table none of whose rows names its shownDefault.
  return {
      {.spellings = {"--out"}, .valueName = "DIR", .section = FlagSection::batch,
       .help = "the batch's folder, shared by all its processes (a network file system will do): each site's "
               "results in a folder of its own that appears whole, a site done for the same inputs skipped; made "
               "when missing",
       .shownDefault = ShownDefault(), .store = text(&O::folder, "a folder"), .requiredUnless = noAlternative},
      {.spellings = {"--shard"}, .valueName = "I/N", .section = FlagSection::batch,
       .help = "compute shard I of N: the sites whose row, counted from 0, leaves I over when divided by N "
               "(default: the Slurm array task's, SLURM_ARRAY_TASK_ID of SLURM_ARRAY_TASK_COUNT, else every site)",
       .store = shardValue(), .excludes = "--shard-count"},
      {.spellings = {"--shard-count"}, .valueName = "N", .section = FlagSection::batch,
       .help = "the batch is " + flagtable::unbroken("N shards") + " and this process's is the index of a "
               "Kubernetes Indexed Job (JOB_COMPLETION_INDEX) or of a Slurm array task taken as it is (to run "
               "some shards again: sbatch --array=3,7), " + flagtable::unbroken("1 to " + count),
       .store = wholeNumber(&O::shardCount, from(1, static_cast<double>(BatchShards::maximumCount), "shards"))},
  };
}

std::vector<Flag<BatchCommandOptions>> makeBatchFlags() {
  std::vector<Flag<BatchCommandOptions>> flags =
      networkFlagsOf(&BatchCommandOptions::network, notForBatch, false);
  // Building this table runs batchOwnFlags(), which builds its own on first use. The dependency
  // must stay one way: a function-local static whose initialiser comes back to itself is undefined
  // behaviour.
  const std::vector<Flag<BatchCommandOptions>>& own = batchOwnFlags();
  flags.insert(flags.end(), own.begin(), own.end());
  return flags;
}

// Indexes count from 0 and the rows shown from 1, while --shard's help counts from 0. A site shown
// as row 5 has index 4, so with N = 4 it belongs to shard 0.
std::string siteText(const std::string& name, std::size_t index) {
  return "\"" + name + "\" (row " + std::to_string(index + 1) + ")";
}

// For example "3/10 computed "Hill" (row 5) in 12.3 s", where 3 is `done` and 10 is `shareCount`.
std::string reportLine(const BatchSiteReport& report) {
  const std::string head = std::to_string(report.done) + "/" + std::to_string(report.shareCount) + " ";
  switch (report.outcome) {
    case BatchSiteReport::Outcome::computed:
      return head + "computed " + siteText(report.name, report.index) + " in " + NumberText::fixed(report.seconds, 1) +
             " s";
    case BatchSiteReport::Outcome::skipped:
      return head + "skipped " + siteText(report.name, report.index) + ": done before";
    case BatchSiteReport::Outcome::failed:
      return head + "failed " + siteText(report.name, report.index) + ": " + report.reason;
  }
  // Reached only by a value outside the three enumerators. As the switch has no default, a
  // compiler can warn when an outcome is added without a text.
  return head;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<Flag<BatchCommandOptions>>& batchOwnFlags() {
  static const std::vector<Flag<BatchCommandOptions>> flags = makeOwnFlags();
  return flags;
}

const std::vector<Flag<BatchCommandOptions>>& batchFlags() {
  static const std::vector<Flag<BatchCommandOptions>> flags = makeBatchFlags();
  return flags;
}

// The rows come in the order of networkFlags(), not in that of forMerge.
const std::vector<Flag<MergeCommandOptions>>& mergeFlags() {
  static const std::vector<Flag<MergeCommandOptions>> flags =
      networkFlagsOf(&MergeCommandOptions::network, forMerge, true);
  return flags;
}

BatchCommandOptions parseBatchArguments(std::span<const std::string> arguments) {
  return parseFlags(batchFlags(), arguments);
}

MergeCommandOptions parseMergeArguments(std::span<const std::string> arguments) {
  MergeCommandOptions options;
  std::span<const std::string> flags = arguments;
  // The folder counts only as the first argument: "DIR --quiet" sets it, while "--quiet DIR"
  // leaves DIR to parseFlags and the folder unset. A folder whose name begins with a dash has to
  // be given as "./-name".
  if (!arguments.empty() && !arguments.front().starts_with("-")) {
    options.folder = arguments.front();
    flags = arguments.subspan(1);
  }
  // Only the `network` part is taken over; assigning the whole parsed result would wipe out the
  // folder set above.
  options.network = parseFlags(mergeFlags(), flags).network;
  // Help is let through before the checks below, so "merge --help" works without a folder. Options
  // returned here may therefore have none.
  if (options.network.run.help) return options;
  if (!options.folder) {
    throw UsageError("merge needs the batch's folder first: vantorel-cli merge DIR [options]");
  }
  // A raster format is refused both without --output and with "--output -", and this happens while
  // parsing, before any site is read.
  if (isNetworkRasterFormat(options.network.format) && !writesToFile(options.network.run.outputPath)) {
    throw UsageError("option --format " + std::string(rawValue(options.network.format)) +
                     " needs --output FILE (a file, not standard output)");
  }
  return options;
}

int runBatchCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                    const CommandEnvironment& environment) {
  BatchCommandOptions options;
  // A code here means a usage error or --help, already answered. Past this point --out has been
  // given, since its flag is required.
  if (const std::optional<int> code = startCommand(options, parseBatchArguments, arguments, out, err, environment)) {
    return *code;
  }
  ChosenShard chosen;
  try {
    // The shard is settled before the inputs are prepared, so a bad one is refused without reading
    // them. The environment is reached through the function passed in, which lets a caller supply
    // its own variables.
    chosen = BatchShards::choose(options.shard, options.shardCount, environment.environmentVariable);
  } catch (const BatchShardError& error) {
    printLine(err, error.what());
    return exitUsage;
  }

  // Holds either an exit code or the setup. `setup` refers into this variable, so `prepared` must
  // stay alive and unchanged for the rest of the function.
  auto prepared = prepareNetwork(options.network, err);
  if (const int* code = std::get_if<int>(&prepared)) return *code;
  const NetworkSetup& setup = std::get<NetworkSetup>(prepared);

  // Every site is checked, not only the shard's, so that every process refuses a
  // bad file alike and before any work.
  BatchPlan plan;
  try {
    NetworkSites::check(setup.sites, setup.inputs);
  } catch (const NetworkSiteRefusal& refusal) {
    printLine(err, setup.sitesSource + ": " + refusal.what());
    return exitUsage;
  }
  if (refusesClutter(setup, err)) {
    return exitUsage;
  }
  // The layout is planned from the whole network's locations, not the shard's, so that all shards
  // work to one map.
  std::vector<GeoCoordinate> locations;
  for (const NetworkSite& site : setup.sites) locations.push_back(site.location);
  try {
    // The range is held in kilometres and planMap takes metres: 20 km becomes 20000.
    plan.layout = NetworkRunner::planMap(locations, setup.inputs.parameters.maxAnalysisRangeKm * 1000.0,
                                         setup.inputs.samplesPerBearing, options.network.cellSizeMeters);
  } catch (const SignalRasterError& error) {
    printLine(err, error.what());
    return exitUsage;
  }
  plan.sites = setup.sites;
  // Copied whole first, because the next assignment overwrites the location inside the copy. That
  // assignment calls front(), which needs at least one site.
  plan.options.shared = setup.inputs;
  // The map's anchor, whatever the profile's parameters held.
  plan.options.shared.parameters.location = setup.sites.front().location;
  plan.options.direction = setup.shared.direction;
  // Taken from the layout rather than from the option, so the cell size in the plan's options
  // agrees with the map just planned.
  plan.options.cellSizeMeters = plan.layout.cellSizeMeters;
  plan.options.clutter = networkRunSettings(setup).clutter;
  // The input files go into the plan's options along with the values, since a site counts as done
  // only for the same inputs. One that cannot be read ends the command before the folder is made.
  try {
    for (const std::shared_ptr<const ElevationFile>& file : setup.shared.elevationFiles) {
      plan.options.elevationFiles.push_back(BatchInputFile::of(file->path()));
    }
    // The cast gives null both when there are no surroundings and when they are of another kind;
    // the plan then records no land cover.
    if (const auto* clutter = dynamic_cast<const LandCoverClutter*>(setup.shared.stationSurroundings.get())) {
      plan.options.landCover = BatchInputFile::of(clutter->map().path());
      for (const auto& [landCoverClass, kind] : clutter->map().legend().clutterByClass()) {
        plan.options.landCoverClasses[landCoverClass] = std::string(rawValue(kind));
      }
    }
  } catch (const fs::filesystem_error& error) {
    printLine(err, "Couldn't read " + error.path1().string() + ": " + error.code().message());
    return exitFailure;
  }
  plan.shard = chosen.shard;
  plan.folder = *options.folder;

  std::error_code made;
  // A folder that already exists is no error, so processes sharing it can each make this call. The
  // error code is tested instead of the return value, which is false for an existing folder too.
  fs::create_directories(plan.folder, made);
  if (made) {
    printLine(err, "Couldn't write " + plan.folder.string() + ": " + made.message());
    return exitFailure;
  }

  const bool showProgress = !options.network.run.quiet;
  // Used for the message only. By the rule in --shard's help, 10 sites in 4 shards give shard 0
  // the rows 0, 4 and 8, so 3 sites.
  const std::size_t share = plan.shard.siteCountOf(plan.sites.size());
  if (showProgress) {
    printLine(err, "batch of " + std::to_string(plan.sites.size()) + " sites, shard " + plan.shard.text() + " (" +
                       chosen.origin + "): " + std::to_string(share) + (share == 1 ? " site" : " sites") + " into " +
                       plan.folder.string());
  }
  BatchSummary summary;
  try {
    BatchRunner runner;
    runner.source = runElevationSource(options.network.run, setup.shared, environment);
    runner.stationSurroundings = setup.shared.stationSurroundings;
    if (showProgress) {
      // Captures `err` by reference, which holds because the runner does not outlive this block.
      runner.onSite = [&err](const BatchSiteReport& report) { printLine(err, reportLine(report)); };
    }
    // A process that is interrupted simply ends: what it was writing is left
    // hidden, and its sites are computed again by the next run.
    summary = runner.run(plan, tasks::CancellationToken());
  } catch (const fs::filesystem_error& error) {
    // Caught ahead of std::exception, its base class, or the message would lose the path.
    printLine(err, "Couldn't write " + error.path1().string() + ": " + error.code().message());
    return exitFailure;
  } catch (const std::exception& error) {
    printLine(err, "Batch failed: " + errorText(error));
    return exitFailure;
  }

  // These notes, the totals and the failures below are printed with --quiet too, which silences
  // only the progress lines.
  for (const std::string& note : terrainNotes(summary.unusableCacheFiles, summary.missingTileKeys, summary.dataGaps)) {
    printLine(err, note);
  }
  printLine(err, "shard " + plan.shard.text() + ": " + std::to_string(summary.computed) + " computed, " +
                     std::to_string(summary.skipped) + " skipped, " + std::to_string(summary.failed) + " failed");
  for (const BatchSiteReport& failure : summary.failures) {
    printLine(err, "failed: " + siteText(failure.name, failure.index) + ": " + failure.reason);
  }
  // A single failed site makes the exit code a failure, so the scheduler sees it; a rerun skips
  // the sites already done.
  return summary.failed == 0 ? exitSuccess : exitFailure;
}

int runMergeCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                    const CommandEnvironment& environment) {
  MergeCommandOptions options;
  if (const std::optional<int> code = startCommand(options, parseMergeArguments, arguments, out, err, environment)) {
    return *code;
  }
  // Set by now: parsing throws without a folder except for --help, which startCommand has already
  // ended.
  const fs::path& folder = *options.folder;
  const NetworkFormat format = options.network.format;
  const std::optional<fs::path>& outputPath = options.network.run.outputPath;
  std::vector<NamedInput> batchFiles;
  // The files the merge reads are listed as inputs, so an --output that names one of them is
  // refused before it could be replaced.
  for (const fs::path& file : BatchFolder::filesRead(folder)) {
    batchFiles.push_back({"the batch's " + file.filename().string(), file});
  }
  if (outputIsAnInput(outputPath, batchFiles, err)) {
    return exitUsage;
  }
  if (!outputIsWritable(outputPath, err)) {
    return exitFailure;
  }

  const bool showProgress = !options.network.run.quiet;
  BatchMerge merge;
  merge.composesMap = needsNetworkMap(format);
  // Exactly one of the two is on: a format that needs the map has it composed, and any other keeps
  // the sites' results.
  merge.keepsResults = !merge.composesMap;
  if (showProgress) {
    // About every tenth of the sites, and the last.
    merge.onProgress = [&err, &folder](std::size_t read, std::size_t total) {
      // Prints when the tenth changes: of 25 sites, the 3rd gives 30/25 = 1 against 20/25 = 0 and
      // prints, the 2nd gives 0 against 0 and does not. Up to 10 sites, each one prints. The first
      // test also keeps 0 of 0 away from the division, and `read` must otherwise start at 1, as
      // read - 1 would wrap.
      if (read == total || (read * 10 / total) != ((read - 1) * 10 / total)) {
        printLine(err, "read " + std::to_string(read) + " of " + std::to_string(total) + " sites from " +
                           folder.string());
      }
    };
  }
  MergedNetwork merged;
  try {
    merged = merge.merge(folder);
  } catch (const BatchMergeRefusal& refusal) {
    // A refusal can carry several problems, and each gets its own line.
    for (const std::string& problem : refusal.problems()) printLine(err, "batch " + folder.string() + ": " + problem);
    return exitUsage;
  } catch (const BatchMergeError& error) {
    printLine(err, error.what());
    return exitFailure;
  } catch (const std::exception& error) {
    printLine(err, "Merge failed: " + errorText(error));
    return exitFailure;
  }
  if (const std::optional<std::string> note = missingTilesNote(merged.missingTileKeys)) {
    printLine(err, *note);
  }
  const int written = writeNetworkProducts(format, outputPath, merged.network, out, err);
  // The closing line appears only once the products are written, and on the error stream, so it
  // cannot mix with a product sent to standard output.
  if (written == exitSuccess && showProgress) {
    printLine(err, "merged " + std::to_string(merged.network.sites.size()) + " sites computed by Vantorel " +
                       merged.version);
  }
  return written;
}

}  // namespace vantorel::cli
