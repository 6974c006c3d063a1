// The signal map from a Terrain-detail run (3600 bearings × 450 samples over 50 km)
// to its files: resampling at the default cell (the sample spacing, 899 × 899
// cells), on every worker and on one, and each writer on that raster; and the KMZ of
// a finer run (10800 × 1350 over 40 km, 2681 × 2681 cells), whose tiles are most of
// its time.
//
//   build/release/bench/raster/signal_raster_benchmark --benchmark_counters_tabular=true
//
// Compare Resample/threads:all with Resample/threads:1 in the same run for the
// parallel speed-up, and the writers with Resample for where an export's time goes.

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "core/engine/PropagationModelType.h"
#include "core/export/SignalRasterWriters.h"
#include "core/raster/SignalResampler.h"
#include "core/run/RunDefaults.h"
#include "platform/files/Files.h"
#include "tests/support/SyntheticSignalGrid.h"

namespace {

using namespace vantorel;

const GeoCoordinate site{36.578581, -118.291995};
constexpr double radiusMeters = 50000.0;

const SignalGrid& terrainDetailGrid() {
  static const SignalGrid grid =
      testing::syntheticSignalGrid(site, radiusMeters, 3600, 450, [](std::int64_t b, std::int64_t k) {
        return -50.0 - 0.15 * static_cast<double>(k) + 8.0 * std::sin(0.01 * static_cast<double>(b * k));
      });
  return grid;
}

void Resample(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  std::unique_ptr<tbb::global_control> limit;
  if (threads > 0) {
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
  }
  const SignalGrid& grid = terrainDetailGrid();
  std::int64_t cells = 0;
  for (auto _ : state) {
    const SignalRaster raster = SignalResampler::resample(grid);
    cells = static_cast<std::int64_t>(raster.values.size());
    benchmark::DoNotOptimize(raster.values.data());
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads > 0 ? threads : static_cast<double>(std::thread::hardware_concurrency());
}

const SignalGrid& fineGrid() {
  static const SignalGrid grid =
      testing::syntheticSignalGrid(site, 40233.6, 10800, 1350, [](std::int64_t b, std::int64_t k) {
        return -50.0 - 0.05 * static_cast<double>(k) + 8.0 * std::sin(0.003 * static_cast<double>(b * k));
      });
  return grid;
}

template <class Write>
void writeFile(benchmark::State& state, const char* name, Write write, const SignalGrid& grid = terrainDetailGrid()) {
  const SignalRaster raster = SignalResampler::resample(grid);
  const SiteParameters parameters = RunDefaults::parameters(site);
  const std::filesystem::path file =
      files::temporaryDirectory() / ("vantorel-signal-bench-" + std::to_string(::getpid()) + name);
  for (auto _ : state) {
    write(file, raster, parameters);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
  std::filesystem::remove(file);
}

void WriteGeoTIFF(benchmark::State& state) {
  writeFile(state, ".tif", [](const auto& file, const auto& raster, const auto& parameters) {
    writeSignalGeoTIFF(file, raster, parameters);
  });
}

void WriteKMZ(benchmark::State& state) {
  const auto diffraction = bands(PropagationModelType::terrainDiffraction);
  writeFile(state, ".kmz", [&](const auto& file, const auto& raster, const auto& parameters) {
    writeSignalKMZ(file, raster, parameters, diffraction);
  });
}

void WriteFineKMZ(benchmark::State& state) {
  const auto diffraction = bands(PropagationModelType::terrainDiffraction);
  writeFile(
      state, "-fine.kmz",
      [&](const auto& file, const auto& raster, const auto& parameters) {
        writeSignalKMZ(file, raster, parameters, diffraction);
      },
      fineGrid());
}

// Argument: worker threads (0 = all hardware threads, 1 = a single worker).
BENCHMARK(Resample)->Arg(0)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteGeoTIFF)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteKMZ)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteFineKMZ)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
