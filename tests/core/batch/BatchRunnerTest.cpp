// A batch in shards: merged, the sites are the network a NetworkRunner makes of
// them; a rerun skips what is done and computes what changed; a site that fails
// fails alone; and a folder whose sites are missing or were computed with other
// options is refused, naming them.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/batch/BatchFolder.h"
#include "core/batch/BatchMerge.h"
#include "core/batch/BatchRunner.h"
#include "core/export/CoverageWriters.h"
#include "core/geodesy/GeoMath.h"
#include "core/network/NetworkRunner.h"
#include "core/run/RunDefaults.h"
#include "tests/support/SyntheticTerrain.h"
#include "tests/support/TemporaryFolder.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

// Every other position here is laid out from this point by bearing and distance: Bravo at 80
// degrees and 9000, Charlie at 200 and 7000, the hill at 40 and 4000. Moving it moves the whole
// scene with it.
const GeoCoordinate first{34.5, -117.5};

// The tests edit `sites` and `options` between runs, and each run reads them again, so an edit
// takes effect at the next `run()`. Only the folder carries results from one run to the next.
// GoogleTest builds a new fixture for each test, so no test sees another's sites or files.
class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    sites = {site("Alpha", first), site("Bravo", GeoMath::destination(first, 80.0, 9000.0)),
             site("Charlie", GeoMath::destination(first, 200.0, 7000.0))};
    // Bravo gets a power of its own, 0.2 against the shared 0.05, so a merge that ignored a site's
    // row would give a different map.
    sites[1].transmitPowerWatts = 0.2;
    options.shared.parameters = RunDefaults::parameters(first);
    options.shared.parameters.maxAnalysisRangeKm = 8.0;
    options.shared.parameters.transmitPowerWatts = 0.05;  // weak: the bands end inside the circle
    options.shared.bearingCount = 24;
    options.shared.samplesPerBearing = 40;
  }

  static NetworkSite site(const std::string& name, const GeoCoordinate& location) {
    NetworkSite site;
    site.name = name;
    site.location = location;
    return site;
  }

  // The plan of one process, the options' cell size the map's.
  BatchPlan plan(BatchShard shard) {
    BatchPlan plan;
    plan.sites = sites;
    plan.options = options;
    std::vector<GeoCoordinate> locations;
    for (const NetworkSite& site : sites) locations.push_back(site.location);
    // The map is planned from all the sites, not only those the shard holds. Were it planned from
    // a shard's own sites, two shards could lay different grids, and their results would not fit
    // together.
    plan.layout = NetworkRunner::planMap(locations, options.shared.parameters.maxAnalysisRangeKm * 1000.0,
                                         options.shared.samplesPerBearing, std::nullopt);
    // This has to follow `planMap()`: no cell size is asked for (`std::nullopt`), so it is known
    // only once the layout exists.
    plan.options.cellSizeMeters = plan.layout.cellSizeMeters;
    plan.shard = shard;
    plan.folder = folder.path();
    return plan;
  }

  // Each call makes a new runner, so whatever a rerun knows of earlier work comes from the folder.
  // Reports are appended to the caller's vector; a test that reuses it must clear it first.
  BatchSummary run(BatchShard shard, std::vector<BatchSiteReport>* reports = nullptr) {
    BatchRunner runner;
    runner.source = plainElevationSource(terrain);
    if (reports != nullptr) runner.onSite = [reports](const BatchSiteReport& report) { reports->push_back(report); };
    return runner.run(plan(shard), {});
  }

  // One flag drives two opposite settings: either the map is composed, or the sites' own results
  // are kept. A test that needs both merges twice.
  MergedNetwork merge(bool composesMap) const {
    BatchMerge merge;
    merge.composesMap = composesMap;
    merge.keepsResults = !composesMap;
    return merge.merge(folder.path());
  }

  // What the merge refuses with, one problem a line.
  std::string refusal() const {
    // Only a `BatchMergeRefusal` counts as a refusal. An exception of another type leaves this
    // function and fails the test.
    try {
      merge(true);
    } catch (const BatchMergeRefusal& refusal) {
      return refusal.what();
    }
    // `ADD_FAILURE` rather than `FAIL`, because `FAIL` returns without a value and so doesn't
    // compile in a function that returns a string.
    ADD_FAILURE() << "the merge was not refused";
    return {};
  }

  // The batch and the network it is compared with both read this one terrain, so a difference
  // between them can't come from the heights.
  std::shared_ptr<ElevationProviding> terrain =
      std::make_shared<HillTerrain>(GeoMath::destination(first, 40.0, 4000.0), 300.0, 350.0, 2000.0);
  std::vector<NetworkSite> sites;
  BatchOptions options;
  TemporaryFolder folder;
};

TEST_F(Batch, MergedShardsAreTheNetworkOfTheSameSites) {
  // Shard 0 of 2 holds the indices 0 and 2, Alpha and Charlie, hence two sites; shard 1 of 2 holds
  // index 1, Bravo.
  EXPECT_EQ(run({0, 2}).computed, 2u);
  EXPECT_EQ(run({1, 2}).computed, 1u);

  NetworkRunner network;
  network.source = plainElevationSource(terrain);
  network.bearingCount = options.shared.bearingCount;
  network.samplesPerBearing = options.shared.samplesPerBearing;
  // The results are needed for the second half of the test, which compares site by site and not
  // only the finished map.
  network.keepsResults = true;
  const std::vector<SiteRunInputs> inputs = NetworkSites::resolve(sites, options.shared);
  const NetworkRunOutcome expected =
      network.run(inputs, {}, NetworkRunner::planMap(inputs, network.samplesPerBearing, std::nullopt), {}, {});

  const NetworkResult map = merge(true).network;
  // Fatal, since the lines below dereference the map.
  ASSERT_TRUE(map.map);
  EXPECT_EQ(map.map->layout.cellCenter(0, 0), expected.map->layout.cellCenter(0, 0));
  EXPECT_EQ(map.map->layout.columnCount, expected.map->layout.columnCount);
  // These comparisons are exact, without a tolerance: splitting the work into shards and passing
  // it through files must not change a single cell.
  EXPECT_EQ(map.map->bestLevel, expected.map->bestLevel);
  EXPECT_EQ(map.map->secondLevel, expected.map->secondLevel);
  EXPECT_EQ(map.map->bestServer, expected.map->bestServer);
  EXPECT_EQ(map.map->overlap, expected.map->overlap);
  ASSERT_EQ(map.sites.size(), inputs.size());
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    EXPECT_EQ(map.sites[index].parameters, inputs[index].parameters);
    EXPECT_EQ(map.map->sites[index].bandAreasKm2, expected.map->sites[index].bandAreasKm2);
  }

  const NetworkResult wedges = merge(false).network;
  ASSERT_EQ(wedges.results.size(), expected.results.size());
  for (std::size_t index = 0; index < expected.results.size(); ++index) {
    // The two results are compared as the JSON written for them, so a difference in anything the
    // writer puts out fails, and the message names the site.
    std::ostringstream merged, computed;
    writeCoverageJSON(merged, wedges.results[index]);
    writeCoverageJSON(computed, expected.results[index]);
    EXPECT_EQ(merged.str(), computed.str()) << sites[index].name;
  }
}

TEST_F(Batch, ARerunSkipsWhatIsDoneAndComputesWhatChanged) {
  EXPECT_EQ(run({0, 1}).computed, 3u);
  std::vector<BatchSiteReport> reports;
  const BatchSummary again = run({0, 1}, &reports);
  EXPECT_EQ(again.computed, 0u);
  EXPECT_EQ(again.skipped, 3u);
  ASSERT_EQ(reports.size(), 3u);
  // A skipped site counts as done too: the last of three reports reads 3 of 3 although nothing was
  // computed.
  EXPECT_EQ(reports.back().done, 3u);
  EXPECT_EQ(reports.back().shareCount, 3u);

  // Bravo's row changes; a record spoiled since counts as nothing done.
  sites[1].transmitPowerWatts = 0.3;
  const fs::path charlie = BatchFolder::sitesFolder(folder.path()) / BatchFolder::siteFolderName("Charlie");
  // Opening the stream empties the old record, which leaves a lone brace that doesn't parse. The
  // temporary stream closes at the end of the statement, so the text is on disk before the next
  // run reads it.
  std::ofstream(charlie / "site.json") << "{";
  reports.clear();
  const BatchSummary changed = run({0, 1}, &reports);
  EXPECT_EQ(changed.computed, 2u);
  EXPECT_EQ(changed.skipped, 1u);
  for (const BatchSiteReport& report : reports) {
    // Compares two truths: Alpha has to be skipped, and Bravo and Charlie must not be.
    EXPECT_EQ(report.outcome == BatchSiteReport::Outcome::skipped, report.name == "Alpha") << report.name;
  }
  EXPECT_NO_THROW(merge(true)) << "every site is done for its row now";

  // New options: every site again.
  options.shared.parameters.receiverHeightAboveGroundMeters = 3.0;
  // The receiver's height belongs to the shared options, so all three sites are out of date at
  // once, whatever their rows say.
  EXPECT_EQ(run({0, 1}).computed, 3u);
}

TEST_F(Batch, ASiteThatFailsFailsAloneAndIsNamedMissing) {
  // The path lies in the test's own empty folder, so the pattern file is sure to be absent.
  sites[1].antennaPatternFile = folder.path() / "missing.msi";
  std::vector<BatchSiteReport> reports;
  const BatchSummary summary = run({0, 1}, &reports);
  EXPECT_EQ(summary.computed, 2u);
  EXPECT_EQ(summary.failed, 1u);
  ASSERT_EQ(summary.failures.size(), 1u);
  EXPECT_EQ(summary.failures.front().name, "Bravo");
  // Summaries count sites from 0 and refusals count rows from 1, so Bravo is index 1 here and row
  // 2 in the refusal below.
  EXPECT_EQ(summary.failures.front().index, 1u);
  // `rfind(text, 0) == 0` asks whether the reason starts with the text. What follows the last
  // colon is the loader's own wording and is left open.
  EXPECT_EQ(summary.failures.front().reason.rfind("Couldn't load antenna pattern " +
                                                       (folder.path() / "missing.msi").string() + " for site \"Bravo\": ",
                                                   0),
            0u)
      << summary.failures.front().reason;
  // A failed site leaves no folder behind, which is why the merge reports it as missing and not as
  // spoiled.
  EXPECT_FALSE(fs::exists(BatchFolder::sitesFolder(folder.path()) / BatchFolder::siteFolderName("Bravo")));
  EXPECT_EQ(refusal(), "1 of 3 sites is missing: \"Bravo\" (row 2); run vantorel-cli batch again for them");
}

TEST_F(Batch, AMergeRefusesMissingSitesNamingThem) {
  // Shard 1 of 3 computes Bravo alone, but its plan lists all three sites, and so the merge can
  // name the two that aren't there.
  run({1, 3});
  EXPECT_EQ(refusal(), "2 of 3 sites are missing: \"Alpha\" (row 1), \"Charlie\" (row 3); run vantorel-cli batch "
                       "again for them");
  // A second folder in which no batch ever ran: without a list the merge can't name sites, so it
  // refuses with another sentence.
  TemporaryFolder empty;
  try {
    BatchMerge().merge(empty.path());
    FAIL() << "merged a folder without a batch";
  } catch (const BatchMergeRefusal& refusal) {
    EXPECT_EQ(std::string(refusal.what()), "there is no batch in it: no batch.json lists its sites (vantorel-cli batch "
                                           "writes one)");
  }
}

TEST_F(Batch, AMergeRefusesSitesComputedWithOtherOptionsNamingThemAndTheOptions) {
  // Alpha and Charlie are computed at 8 km. Bravo follows at 9 km, and that run rewrites the list,
  // so the two older sites are the odd ones out although they are the majority.
  run({0, 2});
  options.shared.parameters.maxAnalysisRangeKm = 9.0;
  run({1, 2});  // its list, the last written, holds 9 km
  const std::string refused = refusal();
  EXPECT_NE(refused.find("2 of 3 sites were computed with other options than those batch.json lists, the last "
                         "run's ("),
            std::string::npos)
      << refused;
  // The value the sites were computed with comes first, the one in the list second.
  EXPECT_NE(refused.find("siteParameters.maxAnalysisRangeKm: 8.0, not 9.0"), std::string::npos) << refused;
  EXPECT_NE(refused.find("): \"Alpha\" (row 1), \"Charlie\" (row 3); run vantorel-cli batch again with one "
                         "set of options for every site"),
            std::string::npos)
      << refused;

  // Computed again with the batch's options, the folder merges.
  run({0, 2});
  EXPECT_NO_THROW(merge(true));
}

TEST_F(Batch, AMergeRefusesSitesOfAnotherRowThanTheListsNow) {
  run({0, 1});
  // Only the bearing turns, from 200 to 210 degrees. Charlie's stored record still holds the old
  // location, while Alpha's row is as it was and stays out of the refusal.
  sites[2].location = GeoMath::destination(first, 210.0, 7000.0);
  run({1, 3});  // lists Charlie's new row, computes only Bravo
  EXPECT_EQ(refusal(), "1 of 3 sites was computed from other rows of the sites file than batch.json lists: "
                       "\"Charlie\" (row 3); run vantorel-cli batch again for them");
}

}  // namespace
}  // namespace vantorel::testing
