#pragma once

// Which of a batch's sites one process takes. A cluster's scheduler starts the
// processes (a Slurm job array, a Kubernetes Indexed Job) and each takes every
// count-th site: site i (its 0-based row) belongs to shard i mod count, so the
// shards are as even as the sites allow and a site's shard depends on its row
// alone, whatever the others.
//
// Thread safety: pure functions and a plain value.

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantorel {

struct BatchShard {
  std::size_t index = 0;  // from 0, below count
  std::size_t count = 1;

  bool holds(std::size_t siteIndex) const { return siteIndex % count == index; }
  // How many of `siteCount` sites it holds.
  std::size_t siteCountOf(std::size_t siteCount) const;
  // "3/8": the index and the count as --shard takes them.
  std::string text() const;

  friend bool operator==(const BatchShard&, const BatchShard&) = default;
};

// A shard that cannot be told: what() is a sentence naming the option or the
// variable at fault, without a capital, to follow "option --shard: " or stand alone.
class BatchShardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The environment variables that tell a process its shard.
namespace ShardVariable {
inline constexpr std::string_view slurmTaskId = "SLURM_ARRAY_TASK_ID";
inline constexpr std::string_view slurmTaskCount = "SLURM_ARRAY_TASK_COUNT";
inline constexpr std::string_view slurmTaskMin = "SLURM_ARRAY_TASK_MIN";
inline constexpr std::string_view slurmTaskMax = "SLURM_ARRAY_TASK_MAX";
inline constexpr std::string_view kubernetesIndex = "JOB_COMPLETION_INDEX";
}  // namespace ShardVariable

// A shard and where it was told, for the progress lines ("Slurm array task 3 of 8").
struct ChosenShard {
  BatchShard shard;
  std::string origin;
};

namespace BatchShards {

// The most shards a batch is cut into: more than a network can have sites is no use.
inline constexpr std::size_t maximumCount = 1000000;

// "I/N" as --shard gives it: whole numbers, I from 0 below N, N from 1 to
// maximumCount. Throws BatchShardError ("\"8/8\" is not I/N with I from 0 to N - 1").
BatchShard parse(std::string_view text);

// A variable of the process's environment, or none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The shard of this process, from the first of:
// - `given` (--shard I/N);
// - `shardCount` (--shard-count N) with the index of JOB_COMPLETION_INDEX (a
//   Kubernetes Indexed Job, whose environment holds no count) or else of
//   SLURM_ARRAY_TASK_ID taken as it is: N is the whole batch's, so a few shards may
//   run again as an array of their own indices (sbatch --array=3,7);
// - a Slurm array task: SLURM_ARRAY_TASK_ID less SLURM_ARRAY_TASK_MIN (so
//   --array=1-8 counts as well as --array=0-7) of SLURM_ARRAY_TASK_COUNT, for an
//   array that is one unbroken range;
// - all of the sites (0/1).
// Throws BatchShardError for an index at or past the count, a variable that is no
// whole number, a Slurm array with gaps or steps (which needs --shard-count),
// SLURM_ARRAY_TASK_ID without SLURM_ARRAY_TASK_COUNT, --shard-count with neither
// index set, and JOB_COMPLETION_INDEX without --shard-count.
ChosenShard choose(const std::optional<BatchShard>& given, const std::optional<std::size_t>& shardCount,
                   const EnvironmentLookup& environment);

}  // namespace BatchShards

}  // namespace vantorel
