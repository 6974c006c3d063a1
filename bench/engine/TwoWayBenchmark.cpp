// What the second direction of the link costs: a Longley-Rice run of 3600 × 450
// (the window's Terrain detail) in talk-out alone against the same run both ways
// (talk-out, talk-in and both ways from the one loss of each sample), over the
// bench's synthetic SRTM-like 3″ tiles held in memory. The two are timed turn about
// in one process, so the machine's load falls on both alike; the row reports the
// median of each and their ratio (the goal: both ways at most 1.15 × talk-out).
//
//   build/release/bench/engine/two_way_benchmark --benchmark_counters_tabular=true
//
// Each round also checks that the talk-out reaches of the both-ways run are those
// of the talk-out run to the last bit.

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/elevation/SyntheticTiles.h"
#include "core/engine/CoverageCalculator.h"
#include "core/run/RunDefaults.h"

namespace {

using namespace vantorel;

const GeoCoordinate site{35.0, -118.0};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void TwoWay(benchmark::State& state, std::int64_t bearings, std::int64_t samples) {
  // The 3″ tiles.
  CoverageCalculator calculator(std::make_shared<bench::CornerTileTerrain>(1201));
  calculator.bearingCount = bearings;
  calculator.samplesPerBearing = samples;
  SiteParameters parameters = RunDefaults::parameters(site);
  parameters.propagationModel = PropagationModelType::longleyRice;
  const auto timed = [&](LinkDirection direction, CoverageResult& result) {
    calculator.direction = direction;
    const auto start = std::chrono::steady_clock::now();
    result = calculator.computeCoverage(parameters, ModelSettings{});
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> outMs;
  std::vector<double> bothMs;
  for (auto _ : state) {
    CoverageResult out;
    CoverageResult both;
    // Turn about, the first of each pair changing, so neither always runs warm.
    if (outMs.size() % 2 == 0) {
      outMs.push_back(timed(LinkDirection::talkOut, out));
      bothMs.push_back(timed(LinkDirection::bothWays, both));
    } else {
      bothMs.push_back(timed(LinkDirection::bothWays, both));
      outMs.push_back(timed(LinkDirection::talkOut, out));
    }
    for (std::size_t b = 0; b < out.bearingSamples.size(); ++b) {
      if (both.directions.front().bearingSamples[b].bandBoundaries != out.bearingSamples[b].bandBoundaries) {
        state.SkipWithError(("the both-ways run's talk-out differs on bearing " + std::to_string(b)).c_str());
        return;
      }
    }
  }
  state.counters["out_ms"] = median(outMs);
  state.counters["both_ms"] = median(bothMs);
  state.counters["both/out"] = median(bothMs) / median(outMs);
}

BENCHMARK_CAPTURE(TwoWay, LongleyRice3600x450, 3600, 450)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TwoWay, LongleyRice72x120, 72, 120)->Iterations(25)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
