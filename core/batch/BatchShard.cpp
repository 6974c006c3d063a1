/*
 * Settles which shard of a batch this process takes, from the command line or the scheduler's
 * environment variables, and counts the sites that fall to it. The sources are tried in a fixed
 * order and the first that tells a shard ends the search. Numbers in text pass through one strict
 * reader, so a malformed one is refused with BatchShardError rather than read in part. The chosen
 * shard travels with a phrase telling where it came from.
 */
#include "core/batch/BatchShard.h"

#include <charconv>
#include <cstdint>

namespace vantorel {

namespace {

// A whole number of decimal digits alone (no sign, no spaces), as schedulers write
// their indices; none otherwise.
std::optional<std::size_t> wholeNumber(std::string_view text) {
  std::uint64_t number = 0;
  // from_chars succeeds on a leading number and stops at the first other character, so "3x" gives
  // 3 with `end` before the x; comparing `end` with the text's end refuses it. A number too large
  // for 64 bits comes back as an error. The empty test must precede front(), which needs a
  // character.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || text.front() == '-' ||
      text.front() == '+' || number > BatchShards::maximumCount) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(number);
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The variable's value as a whole number; none when it is not set.
std::optional<std::size_t> variable(const BatchShards::EnvironmentLookup& environment, std::string_view name) {
  // An empty std::function would throw when called, so without a lookup every variable counts as
  // not set.
  const std::optional<std::string> value = environment ? environment(name) : std::nullopt;
  if (!value) return std::nullopt;
  const std::optional<std::size_t> number = wholeNumber(*value);
  // A variable that is set but malformed, an empty one included, stops the choice instead of
  // passing for one not set.
  if (!number) {
    throw BatchShardError(std::string(name) + " is " + quoted(*value) + ", not a whole number from 0 to " +
                          std::to_string(BatchShards::maximumCount));
  }
  return number;
}

}  // namespace

std::size_t BatchShard::siteCountOf(std::size_t siteCount) const {
  // The remainder goes one site each to the lowest indices: 10 sites in 4 shards give 3, 3, 2 and
  // 2. It agrees with holds() and needs a count above 0.
  return siteCount / count + (index < siteCount % count ? 1 : 0);
}

std::string BatchShard::text() const { return std::to_string(index) + "/" + std::to_string(count); }

namespace BatchShards {

BatchShard parse(std::string_view text) {
  const std::size_t slash = text.find('/');
  // The split is at the first slash; in "1/2/3" the rest, "2/3", is then no whole number and is
  // refused.
  const std::optional<std::size_t> index = slash == std::string_view::npos ? std::nullopt : wholeNumber(text.substr(0, slash));
  const std::optional<std::size_t> count =
      slash == std::string_view::npos ? std::nullopt : wholeNumber(text.substr(slash + 1));
  if (!index || !count || *count == 0 || *index >= *count) {
    throw BatchShardError(quoted(text) + " is not I/N with N from 1 to " + std::to_string(maximumCount) +
                          " and I from 0 to N - 1");
  }
  return BatchShard{*index, *count};
}

ChosenShard choose(const std::optional<BatchShard>& given, const std::optional<std::size_t>& shardCount,
                   const EnvironmentLookup& environment) {
  using namespace ShardVariable;
  // This returns before the environment is looked at, so a malformed scheduler variable cannot
  // stop an explicit shard.
  if (given) {
    return {*given, "--shard " + given->text()};
  }
  // Both indices are read before either is used, so a malformed one throws even where the other
  // would decide.
  const std::optional<std::size_t> kubernetes = variable(environment, kubernetesIndex);
  const std::optional<std::size_t> slurmId = variable(environment, slurmTaskId);
  const auto checked = [](std::size_t index, std::size_t count, std::string_view from) {
    if (index >= count) {
      throw BatchShardError("the shard's index from " + std::string(from) + ", " + std::to_string(index) +
                            ", is not below the " + std::to_string(count) + " shards");
    }
    return BatchShard{index, count};
  };

  if (shardCount) {
    // With both indices set, this one wins. It is not shifted by any array minimum: index 3 with a
    // count of 8 is shard 3/8.
    if (kubernetes) {
      return {checked(*kubernetes, *shardCount, kubernetesIndex),
              "Kubernetes index " + std::to_string(*kubernetes) + " of " + std::to_string(*shardCount)};
    }
    if (slurmId) {
      return {checked(*slurmId, *shardCount, slurmTaskId),
              "Slurm array task " + std::to_string(*slurmId) + " of " + std::to_string(*shardCount)};
    }
    throw BatchShardError("option --shard-count needs the shard's index from " + std::string(kubernetesIndex) +
                          " (a Kubernetes Indexed Job) or " + std::string(slurmTaskId) +
                          " (a Slurm job array); elsewhere give --shard I/N");
  }

  if (slurmId) {
    const std::optional<std::size_t> count = variable(environment, slurmTaskCount);
    // A count of 0 is refused together with a missing one, which also keeps the `*count - 1` in
    // the message below from wrapping.
    if (!count || *count == 0) {
      throw BatchShardError(std::string(slurmTaskId) + " is set but " + std::string(slurmTaskCount) +
                            " is not; give --shard-count N");
    }
    const std::size_t first = variable(environment, slurmTaskMin).value_or(0);
    const std::optional<std::size_t> last = variable(environment, slurmTaskMax);
    // An array of gaps or steps (--array=3,7, --array=0-9:2) has no shard arithmetic
    // of its own: which shards its tasks are is the batch's count, given by hand.
    const bool oneRange = *slurmId >= first && (!last || (*last >= first && *last - first + 1 == *count));
    // Tasks 1 to 8 span 8 - 1 + 1 = 8, equal to their count, and pass; tasks 3 and 7 span 5
    // against a count of 2 and do not. The comparisons with `first` come before the subtractions,
    // as unsigned values would wrap.
    if (!oneRange) {
      throw BatchShardError("the Slurm array is not one range of " + std::to_string(*count) + " tasks (task " +
                            std::to_string(*slurmId) + ", from " + std::to_string(first) +
                            (last ? " to " + std::to_string(*last) : std::string()) +
                            "); submit --array=0-" + std::to_string(*count - 1) +
                            ", or give --shard-count N to run some shards of N again");
    }
    // Task 5 of an array from 1 to 8 becomes index 4, while the origin text keeps the scheduler's
    // own number, 5.
    return {checked(*slurmId - first, *count, slurmTaskId),
            "Slurm array task " + std::to_string(*slurmId) + " of " + std::to_string(*count)};
  }
  if (kubernetes) {
    throw BatchShardError(std::string(kubernetesIndex) +
                          " is set (a Kubernetes Indexed Job): give --shard-count N, the Job's completions");
  }
  // The default shard is 0/1, which holds every row.
  return {BatchShard{}, "all sites"};
}

}  // namespace BatchShards

}  // namespace vantorel
