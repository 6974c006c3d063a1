// Coverage runs over in-memory synthetic terrain, so the figures are the engine's
// own: sampling geometry, scheduling and model evaluation, without I/O.
//
//   build/release/bench/engine/coverage_benchmark --benchmark_counters_tabular=true
//
// Compare HighResolution/threads:all with HighResolution/threads:1 in the same run
// for the parallel speed-up, DefaultRunDiffractionDirectional with
// DefaultRunDiffraction for the cost of an antenna pattern, and PathProfile with
// DefaultRunDiffraction for what one path costs against a whole run. The two
// HighResolution.../threads:1 give each model's own cost: at 1200 samples a bearing
// spends its time in evaluations rather than in sampling. The LongleyRice runs beside
// the other two give the cost of the full model: each of its evaluations fits the
// terrain of its whole prefix. SignalGrid/keeps:1 against SignalGrid/keeps:0 is what
// keeping every sample's score for the signal map costs, at the window's Standard
// and Terrain detail (72 × 120 and 3600 × 450). VerticalPattern/antenna:2 and :3
// against antenna:1 are what a vertical cut costs, level and tilted, on top of the
// horizontal cut alone (antenna:0 is the omnidirectional run), at Terrain detail.

#include <algorithm>
#include <array>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "core/antenna/AntennaPattern.h"
#include "core/engine/CoverageCalculator.h"
#include "core/engine/PathProfileCalculator.h"
#include "core/engine/PropagationModelFactory.h"
#include "core/engine/SimpleLOSModel.h"
#include "core/engine/TerrainDiffractionModel.h"
#include "core/geodesy/GeoMath.h"
#include "tests/support/SyntheticTerrain.h"

namespace {

using namespace vantorel;

const GeoCoordinate site{36.578581, -118.291995};

std::shared_ptr<ElevationProviding> terrain() {
  static const auto hills =
      std::make_shared<testing::RidgeTerrain>(site.longitude + 0.12, 900.0, 0.03);
  return hills;
}

SiteParameters parametersFor(PropagationModelType model) {
  return SiteParameters(site, 30.48, 6.0, 50.0, 146.52, 40.2336, model, 1.5, 0.0);
}

void runCoverage(benchmark::State& state, PropagationModelType model, std::int64_t bearings, std::int64_t samples,
                 int threads, bool keepsSignalGrid = true, const AntennaOffsets& antenna = {}) {
  std::unique_ptr<tbb::global_control> limit;
  if (threads > 0) {
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
  }
  CoverageCalculator calculator(terrain());
  calculator.bearingCount = bearings;
  calculator.samplesPerBearing = samples;
  calculator.keepsSignalGrid = keepsSignalGrid;
  const SiteParameters parameters = parametersFor(model);
  for (auto _ : state) {
    benchmark::DoNotOptimize(calculator.computeCoverage(parameters, antenna));
  }
  state.counters["evaluations/s"] = benchmark::Counter(
      static_cast<double>(bearings * (samples - 1)), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads > 0 ? threads : static_cast<double>(std::thread::hardware_concurrency());
}

void DefaultRunLineOfSight(benchmark::State& state) {
  runCoverage(state, PropagationModelType::simpleLineOfSight, 72, 120, 0);
}
void DefaultRunDiffraction(benchmark::State& state) {
  runCoverage(state, PropagationModelType::terrainDiffraction, 72, 120, 0);
}
// With the model's default settings: broadcast, 50 % time, location and situation.
void DefaultRunLongleyRice(benchmark::State& state) {
  runCoverage(state, PropagationModelType::longleyRice, 72, 120, 0);
}
// The default run with a 90° sector antenna pointing east.
void DefaultRunDiffractionDirectional(benchmark::State& state) {
  auto pattern = std::make_shared<AntennaPattern>();
  for (std::size_t degree = 0; degree < 360; ++degree) {
    const std::size_t off = degree <= 180 ? degree : 360 - degree;
    pattern->horizontalLossDb[degree] = off <= 45 ? 0.0 : 20.0;
  }
  const auto offset = makeGainOffsetFunction(pattern, 90.0);
  CoverageCalculator calculator(terrain());
  const SiteParameters parameters = parametersFor(PropagationModelType::terrainDiffraction);
  const auto model = PropagationModelFactory::make(parameters.propagationModel);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        calculator.computeCoverage(parameters, *model, bands(parameters.propagationModel), offset, {}));
  }
}
// One path across the ridge to the edge of the default radius, as the map's
// Ctrl+click asks for it.
void PathProfileDiffraction(benchmark::State& state) {
  const PathProfileCalculator calculator(terrain());
  const SiteParameters parameters = parametersFor(PropagationModelType::terrainDiffraction);
  const GeoCoordinate destination = GeoMath::destination(site, 80.0, 40000.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(calculator.computeProfile(parameters, destination));
  }
}
void HighResolutionDiffraction(benchmark::State& state) {
  runCoverage(state, PropagationModelType::terrainDiffraction, 720, 1200, static_cast<int>(state.range(0)));
}
void HighResolutionLineOfSight(benchmark::State& state) {
  runCoverage(state, PropagationModelType::simpleLineOfSight, 720, 1200, static_cast<int>(state.range(0)));
}
void HighResolutionLongleyRice(benchmark::State& state) {
  runCoverage(state, PropagationModelType::longleyRice, 720, 1200, static_cast<int>(state.range(0)));
}
// Arguments: whether the run keeps the signal grid, and worker threads (0 = all).
void SignalGridStandardDiffraction(benchmark::State& state) {
  runCoverage(state, PropagationModelType::terrainDiffraction, 72, 120, static_cast<int>(state.range(1)),
              state.range(0) != 0);
}
void SignalGridTerrainDiffraction(benchmark::State& state) {
  runCoverage(state, PropagationModelType::terrainDiffraction, 3600, 450, static_cast<int>(state.range(1)),
              state.range(0) != 0);
}
void SignalGridTerrainLineOfSight(benchmark::State& state) {
  runCoverage(state, PropagationModelType::simpleLineOfSight, 3600, 450, static_cast<int>(state.range(1)),
              state.range(0) != 0);
}

// A 90° sector pointing east, with a vertical cut of a 10° beam: 0.25 dB per
// degree squared off the horizon, up to 30 dB.
std::shared_ptr<const AntennaPattern> sectorWithVerticalCut() {
  auto pattern = std::make_shared<AntennaPattern>();
  std::array<double, 360> vertical{};
  for (std::size_t degree = 0; degree < 360; ++degree) {
    const std::size_t off = degree <= 180 ? degree : 360 - degree;
    pattern->horizontalLossDb[degree] = off <= 45 ? 0.0 : 20.0;
    const double fromHorizon = static_cast<double>(std::min(off, 180 - std::min<std::size_t>(off, 180)));
    vertical[degree] = std::min(30.0, 0.25 * fromHorizon * fromHorizon);
  }
  pattern->verticalLossDb = vertical;
  return pattern;
}
// Arguments: the antenna (0 none, 1 the sector's horizontal cut alone, 2 both cuts,
// 3 both cuts tilted 6° down) and worker threads (0 = all).
void VerticalPatternTerrainDiffraction(benchmark::State& state) {
  static const std::shared_ptr<const AntennaPattern> pattern = sectorWithVerticalCut();
  AntennaOffsets antenna;
  switch (state.range(0)) {
    case 1: antenna = makeAntennaOffsets(pattern, 90.0, 0.0, false); break;
    case 2: antenna = makeAntennaOffsets(pattern, 90.0, 0.0); break;
    case 3: antenna = makeAntennaOffsets(pattern, 90.0, 6.0); break;
    default: break;
  }
  runCoverage(state, PropagationModelType::terrainDiffraction, 3600, 450, static_cast<int>(state.range(1)), true,
              antenna);
}

BENCHMARK(DefaultRunLineOfSight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DefaultRunDiffraction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DefaultRunLongleyRice)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DefaultRunDiffractionDirectional)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PathProfileDiffraction)->Unit(benchmark::kMillisecond)->UseRealTime();
// Argument: worker threads (0 = all hardware threads, 1 = a single worker).
BENCHMARK(HighResolutionDiffraction)->Arg(0)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);
BENCHMARK(HighResolutionLineOfSight)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);
// A single worker as well: on a shared machine its figures move least.
BENCHMARK(SignalGridStandardDiffraction)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"keeps", "threads"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SignalGridTerrainDiffraction)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"keeps", "threads"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(SignalGridTerrainLineOfSight)->ArgsProduct({{0, 1}, {1}})->ArgNames({"keeps", "threads"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(VerticalPatternTerrainDiffraction)->ArgsProduct({{0, 1, 2, 3}, {1}})->ArgNames({"antenna", "threads"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(HighResolutionLongleyRice)->Arg(0)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
