// Coverage runs through the real tile provider over a warm disk cache: synthetic
// .hgt files in a temporary cache folder, read-only as the provider writes them (in
// the operating system's page cache after the first read), a fresh provider per
// run, so every run loads its tiles from disk and then samples them. The jobs:
//
//   LineOfSight/720x1200        720 bearings × 1200 samples, 1″ tiles
//   Diffraction/720x1200        the same with the diffraction model
//   Diffraction/3600x450/3      3600 × 450 on 3″ tiles
//   Diffraction/3600x450/1      3600 × 450 on 1″ tiles
//   Diffraction/10800x1350/1    10800 × 1350 on 1″ tiles
//   LongleyRice/3600x450/3      3600 × 450 on 3″ tiles with the Longley-Rice model
//
// each on one worker thread (threads:1) and on all of them (threads:0), from the
// default site (Mount Washington, 25 mi), which touches four tiles. WarmTileLoad
// loads one 1″ tile through a fresh provider and, in the same iteration, reads the
// same file bare into fresh memory and swaps its bytes: the floor any load has.
//
//   build/release/bench/elevation/terrain_run_benchmark --benchmark_counters_tabular=true

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include "bench/elevation/SyntheticTiles.h"
#include "core/elevation/SRTMElevationProvider.h"
#include "core/engine/CoverageCalculator.h"
#include "platform/files/AtomicFile.h"
#include "tests/platform/support/LocalHttpServer.h"

namespace {

using namespace vantorel;

const GeoCoordinate mountWashington{44.270833, -71.303333};

// The four cells a 40.2336 km circle around the site touches.
const std::vector<std::pair<int, int>>& siteCells() {
  static const std::vector<std::pair<int, int>> cells = {{43, -72}, {43, -71}, {44, -72}, {44, -71}};
  return cells;
}

class NoNetwork : public HttpClient {
 public:
  HttpResponse get(const std::string& url) override { throw HttpTransportError("unexpected request for " + url); }
};

// A cache folder holding the site's four tiles at `side` samples a side.
const std::filesystem::path& cacheFolder(int side) {
  struct Folder {
    testing::TemporaryDirectory folder;
    explicit Folder(int side) {
      for (const auto& [latitude, longitude] : siteCells()) {
        const std::filesystem::path file = folder.path() / SRTMCell(latitude, longitude).fileName();
        files::writeFileAtomically(file, bench::syntheticHgt(latitude, longitude, side));
        // Read-only, as the provider leaves the tiles it downloaded.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
      }
    }
  };
  static Folder oneArcSecond(3601);
  static Folder threeArcSeconds(1201);
  return side == 3601 ? oneArcSecond.folder.path() : threeArcSeconds.folder.path();
}

void runJob(benchmark::State& state, PropagationModelType model, std::int64_t bearings, std::int64_t samples,
            int side) {
  const int threads = static_cast<int>(state.range(0));
  std::unique_ptr<tbb::global_control> limit;
  if (threads > 0) {
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
  }
  const std::filesystem::path& folder = cacheFolder(side);
  const SiteParameters site(mountWashington, 30.48, 6.0, 50.0, 146.52, 40.2336, model, 1.5, 0.0);
  {
    // Brings the files into the page cache, so the first timed run is warm too.
    SRTMElevationProvider provider(folder, std::make_shared<NoNetwork>());
    for (const auto& [latitude, longitude] : siteCells()) {
      benchmark::DoNotOptimize(provider.elevationMeters({latitude + 0.5, longitude + 0.5}));
    }
  }
  for (auto _ : state) {
    CoverageCalculator calculator(std::make_shared<SRTMElevationProvider>(folder, std::make_shared<NoNetwork>()));
    calculator.bearingCount = bearings;
    calculator.samplesPerBearing = samples;
    benchmark::DoNotOptimize(calculator.computeCoverage(site));
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(bearings * samples), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads > 0 ? threads : static_cast<double>(std::thread::hardware_concurrency());
}

void LineOfSight720x1200(benchmark::State& state) {
  runJob(state, PropagationModelType::simpleLineOfSight, 720, 1200, 3601);
}
void Diffraction720x1200(benchmark::State& state) {
  runJob(state, PropagationModelType::terrainDiffraction, 720, 1200, 3601);
}
void Diffraction3600x450ThreeArcSeconds(benchmark::State& state) {
  runJob(state, PropagationModelType::terrainDiffraction, 3600, 450, 1201);
}
void Diffraction3600x450OneArcSecond(benchmark::State& state) {
  runJob(state, PropagationModelType::terrainDiffraction, 3600, 450, 3601);
}
void LongleyRice3600x450ThreeArcSeconds(benchmark::State& state) {
  runJob(state, PropagationModelType::longleyRice, 3600, 450, 1201);
}
void Diffraction10800x1350OneArcSecond(benchmark::State& state) {
  runJob(state, PropagationModelType::terrainDiffraction, 10800, 1350, 3601);
}

// Argument: worker threads (0 = all hardware threads, 1 = a single worker).
BENCHMARK(LineOfSight720x1200)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);
BENCHMARK(Diffraction720x1200)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);
BENCHMARK(Diffraction3600x450ThreeArcSeconds)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);
BENCHMARK(Diffraction3600x450OneArcSecond)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);
BENCHMARK(LongleyRice3600x450ThreeArcSeconds)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);
BENCHMARK(Diffraction10800x1350OneArcSecond)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(1);

// The floor of a tile load: the file read into fresh memory, its samples swapped
// from big-endian in place. After the first iteration the allocator hands the same
// pages back, so this floor pays no page faults, which a tile's own pages do.
void bareReadAndSwap(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    throw std::runtime_error("cannot open " + path.string());
  }
  constexpr std::size_t count = std::size_t{3601} * 3601;
  std::unique_ptr<std::uint16_t[]> samples(new std::uint16_t[count]);
  auto* bytes = reinterpret_cast<char*>(samples.get());
  std::size_t filled = 0;
  while (filled < count * 2) {
    const ssize_t read = ::read(descriptor, bytes + filled, count * 2 - filled);
    if (read <= 0) {
      ::close(descriptor);
      throw std::runtime_error("cannot read " + path.string());
    }
    filled += static_cast<std::size_t>(read);
  }
  ::close(descriptor);
  // Eight bytes at a time, the two bytes of every sample exchanged.
  for (std::size_t i = 0; i + 4 <= count; i += 4) {
    std::uint64_t v;
    std::memcpy(&v, bytes + 2 * i, sizeof v);
    v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    std::memcpy(bytes + 2 * i, &v, sizeof v);
  }
  samples[count - 1] = static_cast<std::uint16_t>((samples[count - 1] << 8) | (samples[count - 1] >> 8));
  benchmark::DoNotOptimize(samples.get());
  benchmark::ClobberMemory();
}

// Iteration time is the provider's load; the counters give both medians' mean and
// their ratio, measured in the same iterations.
void WarmTileLoad(benchmark::State& state) {
  const std::filesystem::path& folder = cacheFolder(3601);
  const std::filesystem::path file = folder / SRTMCell(44, -72).fileName();
  bareReadAndSwap(file);
  double loadSeconds = 0.0;
  double bareSeconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      SRTMElevationProvider provider(folder, std::make_shared<NoNetwork>());
      benchmark::DoNotOptimize(provider.elevationMeters({44.5, -71.5}));
    }
    const auto loaded = std::chrono::steady_clock::now();
    bareReadAndSwap(file);
    const auto bare = std::chrono::steady_clock::now();
    const double load = std::chrono::duration<double>(loaded - start).count();
    loadSeconds += load;
    bareSeconds += std::chrono::duration<double>(bare - loaded).count();
    state.SetIterationTime(load);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["loadMs"] = loadSeconds / iterations * 1e3;
  state.counters["bareReadSwapMs"] = bareSeconds / iterations * 1e3;
  state.counters["loadOverBare"] = loadSeconds / bareSeconds;
}
BENCHMARK(WarmTileLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
