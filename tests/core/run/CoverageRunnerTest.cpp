// A run as the front ends make it: the circle's tiles are made sure of before the
// first lookup, the lookups stay within them, and what the prefetch says or throws
// is the run's. A path profile makes sure of the tiles under its path the same way.

#include "core/run/CoverageRunner.h"
#include "core/run/PathProfileRunner.h"
#include "core/run/TerrainNotes.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/elevation/TerrainUnavailableError.h"
#include "core/geodesy/GeoMath.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel {
namespace {

// Flat ground that records the cells it was asked about.
class RecordingTerrain final : public ElevationProviding {
 public:
  double elevationMeters(const GeoCoordinate& coordinate) override {
    std::lock_guard lock(mutex);
    cells.insert(SRTMCell::containing(coordinate));
    ++lookups;
    return 10.0;
  }
  std::mutex mutex;
  std::set<SRTMCell> cells;
  long lookups = 0;
};

struct Recorded {
  std::vector<std::vector<SRTMCell>> prefetches;
  long lookupsBeforePrefetch = -1;
};

ElevationSource recordingSource(const std::shared_ptr<RecordingTerrain>& terrain, Recorded& recorded,
                                std::vector<std::string> missing = {}) {
  ElevationSource source;
  source.provider = terrain;
  source.prefetchTiles = [terrain, &recorded, missing](std::span<const SRTMCell> cells,
                                                       const TileDownloadProgressCallback&,
                                                       const tasks::CancellationToken&) {
    recorded.prefetches.emplace_back(cells.begin(), cells.end());
    std::lock_guard lock(terrain->mutex);
    recorded.lookupsBeforePrefetch = terrain->lookups;
    return missing;
  };
  return source;
}

SiteParameters parametersAt(const GeoCoordinate& site, double radiusKm) {
  SiteParameters parameters = RunDefaults::parameters(site);
  parameters.maxAnalysisRangeKm = radiusKm;
  return parameters;
}

struct CircleCase {
  const char* name;
  GeoCoordinate site;
  double radiusKm;
};

class CoverageRunnerCircle : public ::testing::TestWithParam<CircleCase> {};

TEST_P(CoverageRunnerCircle, FetchesEveryTileOfTheCircleBeforeTheFirstLookup) {
  const CircleCase& c = GetParam();
  auto terrain = std::make_shared<RecordingTerrain>();
  Recorded recorded;
  const CoverageRunner runner{recordingSource(terrain, recorded, {"N44W072"})};
  CoverageRunner::Callbacks callbacks;
  long lookupsWhenReady = -1;
  std::size_t prefetchesWhenReady = 0;
  callbacks.onTerrainReady = [&] {
    lookupsWhenReady = terrain->lookups;
    prefetchesWhenReady = recorded.prefetches.size();
  };
  const CoverageRunOutcome outcome = runner.run(parametersAt(c.site, c.radiusKm), ModelSettings{}, {}, callbacks, {});

  ASSERT_EQ(recorded.prefetches.size(), 1u);
  EXPECT_EQ(recorded.lookupsBeforePrefetch, 0);
  EXPECT_EQ(prefetchesWhenReady, 1u) << "ready once fetched";
  EXPECT_EQ(lookupsWhenReady, 0) << "and before the first lookup";
  const std::vector<SRTMCell>& fetched = recorded.prefetches.front();
  EXPECT_EQ(fetched, SRTMCell::touchedByCircle(c.site, c.radiusKm * 1000.0));
  const std::set<SRTMCell> fetchedSet(fetched.begin(), fetched.end());
  for (const SRTMCell& cell : terrain->cells) {
    EXPECT_TRUE(fetchedSet.contains(cell)) << cell.key() << " looked up but not fetched";
  }
  EXPECT_EQ(outcome.missingTileKeys, std::vector<std::string>{"N44W072"});
  EXPECT_EQ(outcome.result.bearingSamples.size(), static_cast<std::size_t>(RunDefaults::bearingCount));
  // The result carries the note to its files.
  ASSERT_FALSE(outcome.result.terrainNotes.empty());
  EXPECT_EQ(outcome.result.terrainNotes.front(),
            "No elevation data exists for N44W072; that area was read as sea level (0 m).");
}

INSTANTIATE_TEST_SUITE_P(Sites, CoverageRunnerCircle,
                         ::testing::Values(CircleCase{"fourTiles", {44.270833, -71.303333}, 40.2336},
                                           CircleCase{"pole", {89.9, 0.0}, 40.2336},
                                           CircleCase{"antimeridian", {-17.0, 179.9}, 60.0},
                                           CircleCase{"wide", {36.578581, -118.291995}, 400.0}),
                         [](const auto& info) { return info.param.name; });

TEST(CoverageRunner, APrefetchFailureEndsTheRunBeforeAnyLookup) {
  auto terrain = std::make_shared<RecordingTerrain>();
  ElevationSource source;
  source.provider = terrain;
  source.prefetchTiles = [](std::span<const SRTMCell>, const TileDownloadProgressCallback&,
                            const tasks::CancellationToken&) -> std::vector<std::string> {
    throw TerrainUnavailableError("Elevation server returned HTTP 503", {{44, -71}}, "/cache");
  };
  EXPECT_THROW(CoverageRunner{source}.run(parametersAt({44.27, -71.3}, 40.0), ModelSettings{}, {}, {}, {}),
               TerrainUnavailableError);
  EXPECT_EQ(terrain->lookups, 0);
}

TEST(CoverageRunner, CancelledWhileFetchingItLooksNothingUp) {
  auto terrain = std::make_shared<RecordingTerrain>();
  ElevationSource source;
  source.provider = terrain;
  // A prefetch that saw its downloads through although the run was cancelled.
  source.prefetchTiles = [](std::span<const SRTMCell>, const TileDownloadProgressCallback&,
                            const tasks::CancellationToken& cancellation) {
    cancellation.cancel();
    return std::vector<std::string>();
  };
  EXPECT_THROW(CoverageRunner{source}.run(parametersAt({44.27, -71.3}, 40.0), ModelSettings{}, {}, {},
                                          tasks::CancellationToken()),
               tasks::OperationCancelled);
  EXPECT_EQ(terrain->lookups, 0);
}

TEST(CoverageRunner, WithoutBearingsOrAPrefetchNothingIsFetched) {
  auto terrain = std::make_shared<RecordingTerrain>();
  Recorded recorded;
  CoverageRunner runner{recordingSource(terrain, recorded)};
  runner.bearingCount = 0;
  EXPECT_TRUE(
      runner.run(parametersAt({44.27, -71.3}, 40.0), ModelSettings{}, {}, {}, {}).result.bearingSamples.empty());
  EXPECT_TRUE(recorded.prefetches.empty());

  const CoverageRunOutcome plain = CoverageRunner{plainElevationSource(terrain)}.run(
      parametersAt({44.27, -71.3}, 40.0), ModelSettings{}, {}, {}, {});
  EXPECT_TRUE(plain.missingTileKeys.empty());
  EXPECT_EQ(plain.result.bearingSamples.size(), static_cast<std::size_t>(RunDefaults::bearingCount));
}

// The source counts gaps and files set aside over its life; a run reports what was
// counted while it ran, so a second run on the same source does not repeat the
// first one's.
TEST(CoverageRunner, ReportsOnlyTheGapsAndCacheFilesOfItsOwnRun) {
  auto terrain = std::make_shared<RecordingTerrain>();
  Recorded recorded;
  ElevationSource source = recordingSource(terrain, recorded);
  // Every lookup counts; one in four fell in a gap of N44W072, and from the second
  // run on, also one in four in N44W071.
  source.dataGapCounts = [terrain, &recorded] {
    std::lock_guard lock(terrain->mutex);
    DataGapCounts counts;
    counts.terrainSampleCount = static_cast<std::uint64_t>(terrain->lookups);
    counts.gapSampleCountByTileKey["N44W072"] = counts.terrainSampleCount / 4;
    if (recorded.prefetches.size() >= 2) {
      counts.gapSampleCountByTileKey["N44W071"] = (counts.terrainSampleCount - recorded.lookupsBeforePrefetch) / 4;
    }
    return counts;
  };
  // Each prefetch sets one more cache file aside.
  source.unusableCacheFiles = [&recorded] {
    std::vector<UnusableCacheFile> files;
    for (std::size_t i = 0; i < recorded.prefetches.size(); ++i) {
      files.push_back({"/cache/N4" + std::to_string(i) + "W071.hgt", "it is empty", std::nullopt});
    }
    return files;
  };
  CoverageRunner runner{source};
  runner.bearingCount = 4;
  runner.samplesPerBearing = 25;
  const SiteParameters parameters = parametersAt({44.27, -71.3}, 10.0);

  const CoverageRunOutcome first = runner.run(parameters, ModelSettings{}, {}, {}, {});
  const long firstLookups = terrain->lookups;
  ASSERT_GT(firstLookups, 0);
  EXPECT_EQ(first.dataGaps.terrainSampleCount, static_cast<std::uint64_t>(firstLookups));
  EXPECT_EQ(first.dataGaps.gapSampleCountByTileKey,
            (std::map<std::string, std::uint64_t>{{"N44W072", static_cast<std::uint64_t>(firstLookups / 4)}}));
  ASSERT_EQ(first.unusableCacheFiles.size(), 1u);
  EXPECT_EQ(first.unusableCacheFiles[0].path, "/cache/N40W071.hgt");
  // The gaps in the result's notes; a cache file downloaded again lacks nothing.
  ASSERT_EQ(first.result.terrainNotes.size(), 1u);
  EXPECT_EQ(first.result.terrainNotes[0], *TerrainNotes::dataGaps(first.dataGaps));

  const CoverageRunOutcome second = runner.run(parameters, ModelSettings{}, {}, {}, {});
  const auto secondLookups = static_cast<std::uint64_t>(terrain->lookups - firstLookups);
  EXPECT_EQ(second.dataGaps.terrainSampleCount, secondLookups);
  EXPECT_EQ(second.dataGaps.gapSampleCountByTileKey.at("N44W071"), secondLookups / 4);
  EXPECT_EQ(second.dataGaps.gapSampleCountByTileKey.at("N44W072"),
            static_cast<std::uint64_t>(terrain->lookups / 4 - firstLookups / 4));
  ASSERT_EQ(second.unusableCacheFiles.size(), 1u);
  EXPECT_EQ(second.unusableCacheFiles[0].path, "/cache/N41W071.hgt");
}

// A tile whose gaps were all counted before the run is not named by it.
TEST(DataGapCounts, SinceDropsTilesThatGainedNothing) {
  DataGapCounts before;
  before.terrainSampleCount = 100;
  before.gapSampleCountByTileKey = {{"N36W085", 40}};
  DataGapCounts after = before;
  after.terrainSampleCount = 160;
  after.gapSampleCountByTileKey["N36W086"] = 6;
  const DataGapCounts added = after.since(before);
  EXPECT_EQ(added.terrainSampleCount, 60u);
  EXPECT_EQ(added.gapSampleCountByTileKey, (std::map<std::string, std::uint64_t>{{"N36W086", 6}}));
}

// The model is made with the settings the run is given, and the result keeps them.
TEST(CoverageRunner, MakesTheModelWithItsSettings) {
  auto terrain = std::make_shared<RecordingTerrain>();
  CoverageRunner runner{plainElevationSource(terrain)};
  runner.bearingCount = 4;
  runner.samplesPerBearing = 5;
  SiteParameters parameters = parametersAt({44.27, -71.3}, 10.0);
  parameters.propagationModel = PropagationModelType::longleyRice;
  ModelSettings settings;
  settings.longleyRice.climate = RadioClimate::desert;
  const CoverageRunOutcome outcome = runner.run(parameters, settings, {}, {}, {});
  EXPECT_EQ(outcome.result.modelSettings, settings);
  EXPECT_EQ(outcome.result.bands.front().id, "itm.marginal");
}

// ---------------------------------------------------------------- path profiles

// A 170 km path eastward from N44W072 across N44W071 into N44W070: the cells it
// crosses are fetched before any height is read, and not the others (north and
// south) that a circle of that radius would touch.
TEST(PathProfileRunner, FetchesTheTilesUnderThePathBeforeAnyLookup) {
  auto terrain = std::make_shared<RecordingTerrain>();
  Recorded recorded;
  const PathProfileRunner runner{recordingSource(terrain, recorded), 72, 120};
  const GeoCoordinate site(44.5, -71.9);
  const GeoCoordinate destination = GeoMath::destination(site, 90.0, 170000.0);
  const PathProfile profile = runner.run(parametersAt(site, 40.0), ModelSettings{}, destination, {}, {}, {});
  EXPECT_FALSE(profile.points.empty());
  ASSERT_EQ(recorded.prefetches.size(), 1u);
  EXPECT_EQ(recorded.lookupsBeforePrefetch, 0);
  EXPECT_EQ(recorded.prefetches[0], (std::vector<SRTMCell>{{44, -72}, {44, -71}, {44, -70}}));
  EXPECT_EQ(std::set<SRTMCell>(recorded.prefetches[0].begin(), recorded.prefetches[0].end()), terrain->cells);
}

// The spacing is the runner's run's, or just under it so that the even intervals end
// at the point.
TEST(PathProfileRunner, SamplesAtTheSpacingOfItsRun) {
  auto terrain = std::make_shared<RecordingTerrain>();
  const PathProfileRunner runner{plainElevationSource(terrain), 360, 600};
  const PathProfile profile =
      runner.run(parametersAt({44.5, -71.9}, 30.0), ModelSettings{}, {44.6, -71.8}, {}, {}, {});
  const double intervals = std::ceil(profile.distanceMeters / (30000.0 / 599.0));
  EXPECT_EQ(profile.points.size(), static_cast<std::size_t>(intervals) + 1);
  EXPECT_EQ(profile.sampleSpacingMeters, profile.distanceMeters / intervals);
}

TEST(PathProfileRunner, AFetchFailureEndsTheProfileBeforeAnyLookup) {
  auto terrain = std::make_shared<RecordingTerrain>();
  ElevationSource source;
  source.provider = terrain;
  source.prefetchTiles = [](std::span<const SRTMCell>, const TileDownloadProgressCallback&,
                            const tasks::CancellationToken&) -> std::vector<std::string> {
    throw TerrainUnavailableError("Elevation server returned HTTP 503", {{44, -72}}, "/cache");
  };
  EXPECT_THROW(PathProfileRunner{source}.run(parametersAt({44.5, -71.9}, 40.0), ModelSettings{}, {44.6, -71.8}, {},
                                             {}, {}),
               TerrainUnavailableError);
  EXPECT_EQ(terrain->lookups, 0);
}

}  // namespace
}  // namespace vantorel
