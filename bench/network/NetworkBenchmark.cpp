// A network of 2 and of 16 sites against as many single runs of the same sites on
// the same cores, each single run what `coverage --format geotiff` computes (the
// run, then its signal map). The goal: a network costs about N single runs, its
// map and composition included. Sites stand 15 km apart on a square lattice around
// N35 W118, over the synthetic 3″ tiles in memory (no provider, disk or network).
//
//   build/release/bench/network/network_benchmark --benchmark_repetitions=7
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//
// (interleaved, so load from elsewhere on the machine falls on both alike).
// Compare Network/<sites>/<detail>/<threads> with SingleRuns/… of the same
// arguments (detail 0 standard, 1 fine; threads 1, or 0 for every hardware
// thread); the ratio of their times is the figure. One thread measures the work
// itself, untouched by other load on the machine. mapMB is the composed map's
// memory, siteGridMB one site's scores, which a worker holds while it runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "bench/elevation/SyntheticTiles.h"
#include "core/geodesy/GeoMath.h"
#include "core/network/NetworkRunner.h"
#include "core/raster/SignalResampler.h"
#include "core/run/AnalysisDetail.h"
#include "core/run/CoverageRunner.h"
#include "core/run/RunDefaults.h"

namespace {

using namespace vantorel;

std::shared_ptr<ElevationProviding> terrain() {
  static const auto tiles = std::make_shared<bench::CornerTileTerrain>(1201);
  return tiles;
}

std::vector<SiteRunInputs> latticeOf(std::int64_t count) {
  const GeoCoordinate centre{35.0, -118.0};
  const auto side = count <= 2 ? count : 4;
  std::vector<SiteRunInputs> sites;
  for (std::int64_t i = 0; i < count; ++i) {
    const double east = (static_cast<double>(i % side) - 0.5 * static_cast<double>(side - 1)) * 15000.0;
    const double north = (static_cast<double>(i / side) - 0.5 * static_cast<double>((count + side - 1) / side - 1)) *
                         15000.0;
    SiteRunInputs site;
    site.name = "Site " + std::to_string(i + 1);
    site.parameters =
        RunDefaults::parameters(GeoMath::destination(GeoMath::destination(centre, 90.0, east), 0.0, north));
    site.parameters.maxAnalysisRangeKm = 20.0;
    sites.push_back(std::move(site));
  }
  return sites;
}

AnalysisDetail detailOf(const benchmark::State& state) {
  return state.range(1) == 0 ? AnalysisDetail::standard : AnalysisDetail::fine;
}

// The worker pool held to `state`'s thread count for the benchmark's life; none: all.
std::unique_ptr<tbb::global_control> threadsOf(const benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(2));
  if (threads == 0) return nullptr;
  return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
}

void Network(benchmark::State& state) {
  const auto limit = threadsOf(state);
  const std::vector<SiteRunInputs> sites = latticeOf(state.range(0));
  NetworkRunner runner;
  runner.source = plainElevationSource(terrain());
  runner.bearingCount = bearingCount(detailOf(state));
  runner.samplesPerBearing = samplesPerBearing(detailOf(state));
  const SignalRasterLayout layout = NetworkRunner::planMap(sites, runner.samplesPerBearing, std::nullopt);
  for (auto _ : state) {
    NetworkRunOutcome outcome = runner.run(sites, {}, layout, {}, {});
    benchmark::DoNotOptimize(outcome.map->bestServer.data());
  }
  const double cells = static_cast<double>(layout.columnCount * layout.rowCount);
  state.counters["mapMB"] = cells * 14.0 / 1.0e6;  // two floats, a server and an overlap count a cell
  state.counters["siteGridMB"] =
      static_cast<double>(runner.bearingCount * runner.samplesPerBearing) * 4.0 / 1.0e6;
}

void SingleRuns(benchmark::State& state) {
  const auto limit = threadsOf(state);
  const std::vector<SiteRunInputs> sites = latticeOf(state.range(0));
  const CoverageRunner runner{plainElevationSource(terrain()), bearingCount(detailOf(state)),
                              samplesPerBearing(detailOf(state)), true};
  for (auto _ : state) {
    for (const SiteRunInputs& site : sites) {
      const CoverageRunOutcome outcome = runner.run(site.parameters, {}, {}, {}, {});
      const SignalRaster map = SignalResampler::resample(*outcome.result.signalGrid);
      benchmark::DoNotOptimize(map.values.data());
    }
  }
}

void siteCounts(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t threads : {1, 0}) {
    for (const std::int64_t detail : {0, 1}) {
      for (const std::int64_t sites : {2, 16}) benchmark->Args({sites, detail, threads});
    }
  }
  benchmark->ArgNames({"sites", "detail", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Network)->Apply(siteCounts);
BENCHMARK(SingleRuns)->Apply(siteCounts);

}  // namespace

BENCHMARK_MAIN();
