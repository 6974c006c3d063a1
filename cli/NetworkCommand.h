#pragma once

// `vantorel-cli network --sites FILE [options]`: every site of a sites file
// predicted as `coverage` predicts it alone, composed into one map of the best
// level, the best server, the overlap and the margin over the next server, written
// in one of the formats of NetworkWriters.h. It takes the radio, model, terrain and
// output options of `coverage` (parsed by the same code) as the values every site
// shares and a row leaves out; the site's place comes from its row.

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cli/CoverageCommand.h"
#include "core/network/NetworkInputs.h"
#include "core/network/NetworkResult.h"
#include "core/network/NetworkSite.h"
#include "core/export/NetworkWriters.h"

namespace vantorel::cli {

struct NetworkOptions {
  // Everything `coverage` also takes but the site's --lat and --lon, its --format,
  // its --cell-size-m and its picture's flags.
  CoverageOptions run;
  std::optional<std::filesystem::path> sitesPath;
  NetworkFormat format = NetworkFormat::json;
  // The map's cell side; none: SignalResampler::defaultCellSizeMeters of the sites.
  std::optional<double> cellSizeMeters;
};

// The flags only `network` has: --sites, its own --format and --cell-size-m.
const std::vector<Flag<NetworkOptions>>& networkOwnFlags();
// All flags of `network`: those of `coverage` it shares, then its own.
const std::vector<Flag<NetworkOptions>>& networkFlags();

// Reads the arguments that follow "network" by networkFlags(). Throws UsageError as
// parseCoverageArguments does for the shared flags, for a missing --sites (unless
// --profile is given: its sites, checked once it is read), a bad --format, and
// --format geotiff or kmz without an --output file.
NetworkOptions parseNetworkArguments(std::span<const std::string> arguments);

// What `network` and `batch` make of their options before any site runs.
struct NetworkSetup {
  std::vector<NetworkSite> sites;  // as listed, their pattern files not yet read
  RunInputs shared;                // a run's of the first site (resolveRunInputs)
  NetworkInputs inputs;            // the values every site shares and a row leaves out
  std::string sitesSource;         // "sites file FILE" or "profile FILE", to start a refusal
};

// Reads the sites (--sites, or else the --profile's) and the inputs they share.
// Prints why and gives the exit code when there are none to run: 2 for a sites
// file refused, a profile without sites or a shared value a run refuses; 1 for a
// sites file, profile or pattern that cannot be read.
std::variant<NetworkSetup, int> prepareNetwork(const NetworkOptions& options, std::ostream& err);

// Every file a network reads, by what named it: the shared run's (RunInputs::readFiles),
// the sites file and each site's pattern file; an output that is one of them is
// refused (outputIsAnInput).
std::vector<NamedInput> networkReadFiles(const NetworkOptions& options, const NetworkSetup& setup);

// Whether a site, of its own frequency, is refused with the --land-cover clutter as
// a run of it alone is (RunRefusals::checkClutter); prints the refusal when it is.
bool refusesClutter(const NetworkSetup& setup, std::ostream& err);

// What the network's files say of the run: the shared model settings and fan, the
// direction, and the clutter when it was charged (land cover under a model in dBm).
NetworkRunSettings networkRunSettings(const NetworkSetup& setup);

// Writes a network's products in `format` to `outputPath` (or `out`), as `network`
// writes them once it has run and `merge` once it has read a batch. Returns the
// exit code, having printed the reason for a failure.
int writeNetworkProducts(NetworkFormat format, const std::optional<std::filesystem::path>& outputPath,
                         const NetworkResult& result, std::ostream& out, std::ostream& err);

// The command: exit 0 with the products written; 2 for a refused command line, a
// sites file refused (naming its line and column) or a site's values a run refuses,
// or a map that cannot be planned; 1 when the sites file or a site's pattern
// cannot be read, the terrain fails or the output cannot be written.
int runNetworkCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                      const CommandEnvironment& environment);

}  // namespace vantorel::cli
