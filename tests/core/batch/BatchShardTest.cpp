// Which sites a shard holds, and where a process learns its shard: --shard, a
// Slurm job array, a Kubernetes Indexed Job, or none of them.

#include "core/batch/BatchShard.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Runs each of four shard counts against each of four site counts, among them no sites at all and
// fewer sites than shards, where some shards hold nothing.
TEST(BatchShard, EverySiteBelongsToExactlyOneShardAndTheShardsAreEven) {
  for (const std::size_t count : {1u, 2u, 3u, 7u}) {
    for (const std::size_t sites : {0u, 1u, 6u, 10u}) {
      std::vector<int> owners(sites, 0);
      std::size_t largest = 0;
      // Starts at the largest share possible, and `largest` at the smallest, so the first shard
      // sets both.
      std::size_t smallest = sites;
      for (std::size_t index = 0; index < count; ++index) {
        const BatchShard shard{index, count};
        std::size_t held = 0;
        for (std::size_t site = 0; site < sites; ++site) {
          if (shard.holds(site)) {
            ++owners[site];
            ++held;
          }
        }
        // `siteCountOf()` has to agree with asking `holds()` site by site.
        EXPECT_EQ(shard.siteCountOf(sites), held) << index << "/" << count << " of " << sites;
        largest = std::max(largest, held);
        smallest = std::min(smallest, held);
      }
      for (std::size_t site = 0; site < sites; ++site) EXPECT_EQ(owners[site], 1) << "site " << site;
      // Ten sites in seven shards give three shards two sites and four shards one, a difference of
      // 1. `smallest` can't exceed `largest` here, so the unsigned subtraction doesn't wrap.
      EXPECT_LE(largest - smallest, 1u);
    }
  }
  // Site i of shard i mod N: the second shard of three holds rows 1, 4, 7.
  const BatchShard second{1, 3};
  EXPECT_TRUE(second.holds(1) && second.holds(4) && second.holds(7));
  EXPECT_FALSE(second.holds(0) || second.holds(2) || second.holds(3));
}

TEST(BatchShard, ParsesIndexOverCount) {
  EXPECT_EQ(BatchShards::parse("0/1"), (BatchShard{0, 1}));
  EXPECT_EQ(BatchShards::parse("7/8"), (BatchShard{7, 8}));
  // Between them these cover missing parts, an index not below its count, a count of zero, signs,
  // spaces, letters, a third part, a fraction, and a count one above the limit of 1000000.
  for (const char* bad : {"", "3", "8/8", "1/0", "-1/4", "+1/4", "1/+4", " 1/4", "1/4 ", "a/4", "1/4/5", "1.0/4",
                          "0/1000001"}) {
    EXPECT_THROW(BatchShards::parse(bad), BatchShardError) << bad;
  }
  // Nothing needs to fail here if the call returns, because the loop above already requires "8/8"
  // to throw; this checks only the wording.
  try {
    BatchShards::parse("8/8");
  } catch (const BatchShardError& error) {
    EXPECT_STREQ(error.what(), "\"8/8\" is not I/N with N from 1 to 1000000 and I from 0 to N - 1");
  }
}

// One row of the table below. A row expects either a shard with its origin or, when `refusal` is
// set, an error with exactly that text; then `shard` and `origin` are not looked at.
struct ChoiceCase {
  const char* name;
  std::optional<BatchShard> given;
  std::optional<std::size_t> shardCount;
  // Holds only the variables that are set. A name that isn't in the map reads as unset, which is
  // not the same as set to an empty value.
  std::map<std::string, std::string> environment;
  BatchShard shard;         // expected, unless `refusal` is set
  const char* origin = "";  // expected
  const char* refusal = nullptr;
};

TEST(BatchShard, IsChosenFromTheOptionsThenTheScheduler) {
  // The rows fix the precedence: `--shard`, then Kubernetes, then Slurm, then all sites. Without a
  // shard count a Slurm task is counted from the array's first: task 3 of 1-3 becomes index 3 - 1
  // = 2 of 3. With `--shard-count 10` the id is the index itself, so task 7 of an array from 3 to
  // 7 is shard 7 of 10. The same array without the count is refused, because 3 to 7 spans five ids
  // but only 2 tasks exist.
  const ChoiceCase cases[] = {
      {"nothing: all sites", {}, {}, {}, {0, 1}, "all sites"},
      {"--shard", BatchShard{2, 5}, {}, {}, {2, 5}, "--shard 2/5"},
      {"--shard beats the scheduler", BatchShard{2, 5}, {},
       {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, {2, 5}, "--shard 2/5"},
      {"a Slurm array 0-2", {}, {},
       {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "2"}},
       {1, 3}, "Slurm array task 1 of 3"},
      {"a Slurm array 1-3 counts from its first task", {}, {},
       {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_MAX", "3"}},
       {2, 3}, "Slurm array task 3 of 3"},
      {"a Slurm array without its bounds starts at 0", {}, {},
       {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, {0, 4}, "Slurm array task 0 of 4"},
      {"some shards of ten again, as their own array", {}, 10,
       {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_COUNT", "2"}, {"SLURM_ARRAY_TASK_MIN", "3"},
        {"SLURM_ARRAY_TASK_MAX", "7"}},
       {7, 10}, "Slurm array task 7 of 10"},
      {"a Kubernetes Indexed Job", {}, 4, {{"JOB_COMPLETION_INDEX", "3"}}, {3, 4}, "Kubernetes index 3 of 4"},
      {"Kubernetes before Slurm when both are set", {}, 4,
       {{"JOB_COMPLETION_INDEX", "2"}, {"SLURM_ARRAY_TASK_ID", "1"}}, {2, 4}, "Kubernetes index 2 of 4"},

      {"a Slurm array with gaps", {}, {},
       {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_COUNT", "2"}, {"SLURM_ARRAY_TASK_MIN", "3"},
        {"SLURM_ARRAY_TASK_MAX", "7"}},
       {}, "", "the Slurm array is not one range of 2 tasks (task 7, from 3 to 7); submit --array=0-1, or give "
               "--shard-count N to run some shards of N again"},
      {"a Slurm task id past the count", {}, {}, {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
       {}, "", "the shard's index from SLURM_ARRAY_TASK_ID, 4, is not below the 4 shards"},
      {"a Slurm task id without a count", {}, {}, {{"SLURM_ARRAY_TASK_ID", "1"}}, {}, "",
       "SLURM_ARRAY_TASK_ID is set but SLURM_ARRAY_TASK_COUNT is not; give --shard-count N"},
      {"a Slurm task id that is no number", {}, {},
       {{"SLURM_ARRAY_TASK_ID", "x1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, {}, "",
       "SLURM_ARRAY_TASK_ID is \"x1\", not a whole number from 0 to 1000000"},
      {"a Kubernetes index without --shard-count", {}, {}, {{"JOB_COMPLETION_INDEX", "0"}}, {}, "",
       "JOB_COMPLETION_INDEX is set (a Kubernetes Indexed Job): give --shard-count N, the Job's completions"},
      {"a Kubernetes index past --shard-count", {}, 4, {{"JOB_COMPLETION_INDEX", "4"}}, {}, "",
       "the shard's index from JOB_COMPLETION_INDEX, 4, is not below the 4 shards"},
      {"--shard-count without a scheduler", {}, 4, {}, {}, "",
       "option --shard-count needs the shard's index from JOB_COMPLETION_INDEX (a Kubernetes Indexed Job) or "
       "SLURM_ARRAY_TASK_ID (a Slurm job array); elsewhere give --shard I/N"},
  };
  for (const ChoiceCase& c : cases) {
    // `choose()` gets the environment through this function, so the test needn't change the
    // variables of its own process, and a scheduler that happens to run the tests can't disturb
    // them.
    const auto lookup = [&c](std::string_view name) -> std::optional<std::string> {
      const auto found = c.environment.find(std::string(name));
      return found == c.environment.end() ? std::nullopt : std::optional(found->second);
    };
    if (c.refusal != nullptr) {
      try {
        BatchShards::choose(c.given, c.shardCount, lookup);
        // Doesn't end the test, so the remaining rows are still checked.
        ADD_FAILURE() << c.name << ": not refused";
      } catch (const BatchShardError& error) {
        EXPECT_EQ(std::string(error.what()), c.refusal) << c.name;
      }
      continue;
    }
    const ChosenShard chosen = BatchShards::choose(c.given, c.shardCount, lookup);
    EXPECT_EQ(chosen.shard, c.shard) << c.name;
    // The origin is compared as well as the shard: two sources can give the same shard, and the
    // text is what tells which one was used.
    EXPECT_EQ(chosen.origin, c.origin) << c.name;
  }
}

}  // namespace
}  // namespace vantorel
