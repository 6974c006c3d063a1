// A network run: a one-site network is that site's signal map cell for cell, each
// site is predicted as a run of it alone, the tiles are asked for once for all, and
// a failing or cancelled site ends the run as such.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/elevation/SRTMCell.h"
#include "core/geodesy/GeoMath.h"
#include "core/network/NetworkRunner.h"
#include "core/raster/SignalResampler.h"
#include "core/run/CoverageRunner.h"
#include "core/run/RunDefaults.h"
#include "tests/support/SyntheticTerrain.h"

namespace vantorel::testing {
namespace {

// Both degrees end in .5, so this point is the middle of a one-degree cell. The 12 km circle
// around it stays well inside that cell, as half a degree is about 55 km north to south and 46 km
// east to west here.
const GeoCoordinate first{34.5, -117.5};
// Used both as the range siteAt() gives a site and, times 1000, as the circle from which the tests
// work out windows and tiles. The two must stay the same length, or the expected cells no longer
// match the run's.
constexpr double radiusKm = 12.0;

// The hill is placed 5 km from the first site, inside its 12 km circle, so that the terrain shapes
// the predicted levels.
std::shared_ptr<ElevationProviding> hills() {
  return std::make_shared<HillTerrain>(GeoMath::destination(first, 40.0, 5000.0), 300.0, 400.0, 2500.0);
}

// Everything but the name, range and power comes from the run defaults. A test that needs another
// input, such as the model, changes it on the returned value before the run.
SiteRunInputs siteAt(const std::string& name, const GeoCoordinate& location, double powerWatts = 0.05) {
  SiteRunInputs site;
  site.name = name;
  site.parameters = RunDefaults::parameters(location);
  site.parameters.maxAnalysisRangeKm = radiusKm;
  site.parameters.transmitPowerWatts = powerWatts;  // weak, so the bands end inside the circle
  return site;
}

// 36 bearings put one every 10 degrees, and 60 samples over 12 km lie about 200 m apart. Results
// are not asked for here, so a test that reads them sets keepsResults itself.
NetworkRunner runnerOver(std::shared_ptr<ElevationProviding> terrain) {
  NetworkRunner runner;
  runner.source = plainElevationSource(std::move(terrain));
  runner.bearingCount = 36;
  runner.samplesPerBearing = 60;
  return runner;
}

// The site alone, as `coverage` runs it.
CoverageRunOutcome alone(const NetworkRunner& network, const SiteRunInputs& site) {
  // Source, bearings and samples are taken from the network runner, so that a difference between
  // the two outcomes can only come from running the site within a network.
  const CoverageRunner runner{network.source, network.bearingCount, network.samplesPerBearing, true};
  return runner.run(site.parameters, {}, site.antennaOffsets(), {}, {});
}

// The layout is planned from the same sites and sample count that the run then uses. Without a
// cell size the choice is left to planMap(). Exceptions pass through to the caller, which the
// failing-site test relies on.
NetworkRunOutcome runNetwork(const NetworkRunner& runner, const std::vector<SiteRunInputs>& sites,
                             std::optional<double> cellSizeMeters = std::nullopt) {
  return runner.run(sites, {}, NetworkRunner::planMap(sites, runner.samplesPerBearing, cellSizeMeters), {}, {});
}

TEST(NetworkRunner, AOneSiteNetworksMapIsThatSitesSignalMapCellForCell) {
  for (const PropagationModelType model :
       {PropagationModelType::terrainDiffraction, PropagationModelType::simpleLineOfSight}) {
    // With no size given, the planner and the resampler must also choose the same cell size by
    // themselves. With 170 m, both are told it.
    for (const std::optional<double> cell : {std::optional<double>(), std::optional<double>(170.0)}) {
      const NetworkRunner runner = runnerOver(hills());
      SiteRunInputs site = siteAt("Alpha", first);
      site.parameters.propagationModel = model;
      const NetworkRunOutcome network = runNetwork(runner, {site}, cell);
      // The outcome of alone() is a temporary that lives until the end of this statement. The
      // resampled raster is kept, and the grid it was read from is gone afterwards.
      const SignalRaster signalMap = SignalResampler::resample(*alone(runner, site).result.signalGrid, cell);

      ASSERT_TRUE(network.map);
      const NetworkMap& map = *network.map;
      EXPECT_EQ(map.layout.columnCount, signalMap.layout.columnCount);
      EXPECT_EQ(map.layout.rowCount, signalMap.layout.rowCount);
      EXPECT_EQ(map.layout.cellCenter(0, 0), signalMap.layout.cellCenter(0, 0));
      EXPECT_EQ(map.layout.westLongitude(), signalMap.layout.westLongitude());
      EXPECT_EQ(map.layout.northLatitude(), signalMap.layout.northLatitude());
      EXPECT_EQ(map.unit, signalMap.unit);
      // Sizes are settled first, as the loop below uses one index for both maps.
      ASSERT_EQ(map.bestLevel.size(), signalMap.values.size());
      EXPECT_EQ(map.bestLevel, signalMap.values);

      // It is the best server wherever it reaches, alone, with no margin anywhere.
      const double reach = map.bands.front().minimumScore;
      // A level equal to the lowest band's minimum still counts as reached. Servers are numbered
      // from 1 in site order and 0 means nobody, so the only site shows as 1.
      for (std::size_t cellIndex = 0; cellIndex < map.bestLevel.size(); ++cellIndex) {
        const float value = signalMap.values[cellIndex];
        const bool reaches = value != SignalRaster::noDataValue && value >= reach;
        ASSERT_EQ(map.bestServer[cellIndex], reaches ? 1 : 0) << cellIndex;
        ASSERT_EQ(map.overlap[cellIndex], reaches ? 1 : 0) << cellIndex;
        ASSERT_EQ(map.margin(cellIndex), SignalRaster::noDataValue) << cellIndex;
      }
    }
  }
}

// The expected map is rebuilt by hand: each site is run alone, resampled onto the network's layout
// and added to a composer. Any influence of one site on another would show as a difference.
TEST(NetworkRunner, EverySiteIsPredictedAsARunOfItAlone) {
  NetworkRunner runner = runnerOver(hills());
  runner.keepsResults = true;
  // The other sites lie 9 and 7 km from the first, less than the 12 km radius, so the circles
  // overlap. The three powers differ, so results handed back in the wrong order would be noticed.
  const std::vector<SiteRunInputs> sites{siteAt("Alpha", first), siteAt("Bravo", GeoMath::destination(first, 90.0, 9000.0), 0.2),
                                         siteAt("Charlie", GeoMath::destination(first, 200.0, 7000.0), 0.01)};
  const NetworkRunOutcome network = runNetwork(runner, sites);
  ASSERT_EQ(network.results.size(), sites.size());
  const NetworkMap& map = *network.map;
  NetworkComposer composer(map.layout, map.unit, map.bands, sites.size());
  for (std::size_t index = 0; index < sites.size(); ++index) {
    const CoverageRunOutcome single = alone(runner, sites[index]);
    // The same reaches on every bearing, so the same wedges.
    ASSERT_EQ(network.results[index].bearingSamples.size(), single.result.bearingSamples.size());
    for (std::size_t b = 0; b < single.result.bearingSamples.size(); ++b) {
      EXPECT_EQ(network.results[index].bearingSamples[b].bandBoundaries,
                single.result.bearingSamples[b].bandBoundaries);
    }
    EXPECT_EQ(network.results[index].siteParameters, sites[index].parameters);
    // Even kept results come back without their signal grid, so the levels below are taken from
    // the separate run.
    EXPECT_FALSE(network.results[index].signalGrid);
    // The same scores, taken on the network's cells.
    SiteRaster raster;
    raster.window = SignalResampler::window(map.layout, sites[index].parameters.location, radiusKm * 1000.0);
    // The values are sized to the window before the call, because resampleWindow() fills the
    // storage it is given.
    raster.values.resize(static_cast<std::size_t>(raster.window.cellCount()));
    SignalResampler::resampleWindow(*single.result.signalGrid, map.layout, raster.window, raster.values);
    composer.add(index, raster);
  }
  const NetworkMap expected = std::move(composer).finish();
  EXPECT_EQ(map.bestLevel, expected.bestLevel);
  EXPECT_EQ(map.bestServer, expected.bestServer);
  EXPECT_EQ(map.overlap, expected.overlap);
  EXPECT_EQ(map.secondLevel, expected.secondLevel);
  // The sites do overlap somewhere, and each serves somewhere.
  EXPECT_GT(*std::max_element(map.overlap.begin(), map.overlap.end()), 1);
  // The first band is the site's whole reach. The cells it serves best are some of those it
  // reaches, so their area cannot be larger.
  for (const SiteAreas& areas : map.sites) {
    EXPECT_GT(areas.bestServerAreaKm2, 0.0);
    EXPECT_GE(areas.bandAreasKm2.front(), areas.bestServerAreaKm2);
  }
}

TEST(NetworkRunner, AsksForEveryCircleTilesOnceBeforeAnySite) {
  auto terrain = std::make_shared<FlatTerrain>(100.0);
  NetworkRunner runner = runnerOver(terrain);
  std::vector<std::vector<SRTMCell>> prefetches;
  // Starts at -1 so that a prefetch that never ran cannot pass for one that ran before any lookup.
  long lookupsAtPrefetch = -1;
  runner.source.prefetchTiles = [&](std::span<const SRTMCell> cells, const TileDownloadProgressCallback&,
                                    const tasks::CancellationToken&) {
    // The span only views the caller's cells, so they are copied to outlast the call.
    prefetches.emplace_back(cells.begin(), cells.end());
    lookupsAtPrefetch = terrain->lookups;
    return std::vector<std::string>{"N35W118"};
  };
  // Either side of a degree line, so the circles touch different cells.
  const std::vector<SiteRunInputs> sites{siteAt("West", {34.95, -117.95}), siteAt("East", {34.95, -117.05}),
                                         siteAt("Again", {34.95, -117.9})};
  const NetworkRunOutcome network = runNetwork(runner, sites);
  ASSERT_EQ(prefetches.size(), 1u);
  EXPECT_EQ(lookupsAtPrefetch, 0);
  std::vector<SRTMCell> expected;
  for (const SiteRunInputs& site : sites) {
    for (const SRTMCell& cell : SRTMCell::touchedByCircle(site.parameters.location, radiusKm * 1000.0)) {
      expected.push_back(cell);
    }
  }
  // West and Again both cross 35° N and 118° W and touch the same four cells. East shares two of
  // these and adds two across 117° W. The twelve collected cells shrink to six, which the run must
  // ask for sorted and without repeats.
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  EXPECT_EQ(prefetches.front(), expected);
  EXPECT_EQ(network.missingTileKeys, std::vector<std::string>{"N35W118"});
}

TEST(NetworkRunner, AFailingSiteFailsTheRunWithItsOwnError) {
  // 60 km north of the first site. The nearest good site is 20 km north, so its circle ends 28 km
  // short of this point and never meets the 12 km zone that throws. The extra metre in the test
  // below covers rounding at the edge.
  const GeoCoordinate broken = GeoMath::destination(first, 0.0, 60000.0);
  auto terrain = std::make_shared<ScriptedTerrain>([&](const GeoCoordinate& point) -> double {
    if (GeoMath::distanceMeters(point, broken) < radiusKm * 1000.0 + 1.0) {
      throw SyntheticLookupError("no ground here", 7);
    }
    return 50.0;
  });
  const NetworkRunner runner = runnerOver(terrain);
  std::vector<SiteRunInputs> sites;
  for (int i = 0; i < 6; ++i) sites.push_back(siteAt("Site " + std::to_string(i), GeoMath::destination(first, 60.0 * i, 20000.0)));
  // Put in fourth place, so that good sites stand both before and after the failing one.
  sites.insert(sites.begin() + 3, siteAt("Broken", broken));
  try {
    runNetwork(runner, sites);
    FAIL() << "a failing site did not fail the run";
  } catch (const SyntheticLookupError& error) {
    // The id shows that the terrain's own exception arrives, with its type and content, and not a
    // general error in its place.
    EXPECT_EQ(error.id, 7);
  }
}

TEST(NetworkRunner, ReportsProgressUpToEverySiteAndStopsWhenCancelled) {
  const NetworkRunner runner = runnerOver(std::make_shared<FlatTerrain>(10.0));
  std::vector<SiteRunInputs> sites;
  for (int i = 0; i < 5; ++i) sites.push_back(siteAt("S" + std::to_string(i), GeoMath::destination(first, 72.0 * i, 5000.0)));
  const SignalRasterLayout layout = NetworkRunner::planMap(sites, runner.samplesPerBearing, std::nullopt);

  std::mutex mutex;
  std::vector<std::pair<std::size_t, double>> reports;
  NetworkRunner::Callbacks callbacks;
  callbacks.onProgress = [&](std::size_t done, double fraction) {
    // The lock keeps the list whole even if reports come from several threads.
    const std::lock_guard lock(mutex);
    reports.emplace_back(done, fraction);
  };
  runner.run(sites, {}, layout, callbacks, {});
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (std::pair<std::size_t, double>{5, 1.0}));
  // Neither the count of finished sites nor the fraction may ever step back between two reports.
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].first, reports[i - 1].first);
    EXPECT_GE(reports[i].second, reports[i - 1].second);
  }

  // Cancelled as the first bearing reports: no further site, and the run says so.
  const tasks::CancellationToken cancellation;
  std::atomic<int> calls{0};
  callbacks.onProgress = [&](std::size_t, double) {
    ++calls;
    cancellation.cancel();
  };
  EXPECT_THROW(runner.run(sites, {}, layout, callbacks, cancellation), tasks::OperationCancelled);
  // Five sites of 36 bearings make 180. The bound is loose on purpose: work already under way may
  // still report after the cancellation, but the run must not get through everything.
  EXPECT_LT(calls.load(), 5 * runner.bearingCount);
}

}  // namespace
}  // namespace vantorel::testing
