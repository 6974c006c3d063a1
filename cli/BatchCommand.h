#pragma once

// `vantorel-cli batch --sites FILE --out DIR [--shard I/N] [options]`: a network's
// sites computed in shards by as many processes as a cluster's scheduler starts
// (a Slurm job array, a Kubernetes Indexed Job), each site's results in a folder of
// its own under DIR (BatchRunner), a rerun skipping what is done.
// `vantorel-cli merge DIR [--format FORMAT] [--output FILE]`: the network's products
// composed from those folders (BatchMerge), as `network` writes them for the same
// sites and options.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/NetworkCommand.h"
#include "core/batch/BatchShard.h"

namespace vantorel::cli {

struct BatchCommandOptions {
  // Everything `network` takes but its --format and --output: the sites and the
  // values they share.
  NetworkOptions network;
  std::optional<std::filesystem::path> folder;  // --out
  std::optional<BatchShard> shard;              // --shard I/N
  std::optional<std::size_t> shardCount;        // --shard-count N
};

struct MergeCommandOptions {
  std::optional<std::filesystem::path> folder;  // the batch's, the first argument
  // Its --format, --output, --quiet and --help as `network` has them.
  NetworkOptions network;
};

// The flags only `batch` has: --out, --shard and --shard-count.
const std::vector<Flag<BatchCommandOptions>>& batchOwnFlags();
// All flags of `batch`: those of `network` it shares, then its own.
const std::vector<Flag<BatchCommandOptions>>& batchFlags();
// The flags of `merge`: `network`'s --format, --output, --quiet and --help.
const std::vector<Flag<MergeCommandOptions>>& mergeFlags();

// Reads the arguments that follow "batch" by batchFlags(). Throws UsageError as
// parseNetworkArguments does, for a missing --out, a --shard that is not I/N and
// --shard with --shard-count.
BatchCommandOptions parseBatchArguments(std::span<const std::string> arguments);
// Reads the arguments that follow "merge": the folder, then mergeFlags(). Throws
// UsageError for a missing folder and as parseNetworkArguments for the flags.
MergeCommandOptions parseMergeArguments(std::span<const std::string> arguments);

// `batch`: exit 0 when every site of the shard is done (computed now or before); 1
// when a site failed (each named with its reason in the summary; the others go on)
// or the folder cannot be written; 2 for a refused command line, shard, sites file,
// site values or map, before any work.
int runBatchCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                    const CommandEnvironment& environment);

// `merge`: exit 0 with the products written; 2 for a refused command line and for a
// folder that is no batch, whose sites are missing, out of date or unreadable, or
// were computed with different options (naming the sites and the options); 1 when
// a site's files or the output cannot be read or written.
int runMergeCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                    const CommandEnvironment& environment);

}  // namespace vantorel::cli
