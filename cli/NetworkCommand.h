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
#include <vector>

#include "cli/CoverageCommand.h"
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

// The command: exit 0 with the products written; 2 for a refused command line, a
// sites file refused (naming its line and column) or a site's values a run refuses,
// or a map that cannot be planned; 1 when the sites file or a site's pattern
// cannot be read, the terrain fails or the output cannot be written.
int runNetworkCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                      const CommandEnvironment& environment);

}  // namespace vantorel::cli
