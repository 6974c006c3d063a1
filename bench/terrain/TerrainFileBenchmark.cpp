// A 3600 × 450 diffraction run from Mount Washington (the default 25 mi) on a 10 m
// elevation model of the area against the same run on the SRTM tiles, both from a
// warm disk (the page cache), a fresh source per run, so each loads its terrain
// again (the file's run reads its blocks under the disc first, as CoverageRunner has
// it). The model file is made here: a GeoTIFF in UTM zone 19 N (EPSG:32619) of
// Float32 heights in 256 × 256 tiles, 8100 × 8100 cells over the run's circle,
// uncompressed (Plain) and DEFLATE-compressed (Deflate, predictor 3), opened for each
// run, and the plain one kept open across runs (KeptOpen, as the window keeps it). Each iteration
// times the two runs one after the other; the counters give both means and their
// ratio, the goal being fileOverTiles within 1.5 for the plain file.
//
//   build/release/bench/terrain/terrain_file_benchmark --benchmark_counters_tabular=true

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "bench/elevation/SyntheticTiles.h"
#include "core/elevation/SRTMElevationProvider.h"
#include "core/engine/CoverageCalculator.h"
#include "core/terrain/ElevationFile.h"
#include "core/terrain/LayeredElevationProvider.h"
#include "platform/files/AtomicFile.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/support/RasterFixtures.h"

namespace {

using namespace vantorel;

const GeoCoordinate mountWashington{44.270833, -71.303333};

class NoNetwork : public HttpClient {
 public:
  HttpResponse get(const std::string& url) override { throw HttpTransportError("unexpected request for " + url); }
};

// The four 1″ tiles the run's circle touches, and the two model files, made once.
struct Terrain {
  testing::TemporaryDirectory folder;
  std::filesystem::path plainFile = folder.path() / "plain.tif";
  std::filesystem::path deflateFile = folder.path() / "deflate.tif";

  Terrain() {
    for (const auto& [latitude, longitude] : std::vector<std::pair<int, int>>{{43, -72}, {43, -71}, {44, -72},
                                                                              {44, -71}}) {
      files::writeFileAtomically(folder.path() / SRTMCell(latitude, longitude).fileName(),
                                 bench::syntheticHgt(latitude, longitude));
    }
    // The site lies near 317 km E, 4904 km N in zone 19; 40.5 km each way.
    testing::RasterFixture model;
    model.columns = 8100;
    model.rows = 8100;
    model.geoTransform = {276000.0, 10.0, 0.0, 4945000.0, 0.0, -10.0};
    model.epsg = 32619;
    model.type = GDT_Float32;
    model.value = [](int column, int row) {
      return 900.0 + 300.0 * std::sin(row / 1900.0) * std::cos(column / 1550.0) + 120.0 * std::sin((row + column) / 510.0) +
             ((column * 7 + row * 13) % 8);
    };
    testing::writeRaster(plainFile, model);
    model.options.push_back("COMPRESS=DEFLATE");
    model.options.push_back("PREDICTOR=3");
    model.options.push_back("ZLEVEL=1");
    testing::writeRaster(deflateFile, model);
  }
};

const Terrain& terrain() {
  static const Terrain made;
  return made;
}

// A run as CoverageRunner makes it once the tiles are in place: the source's
// preparation of the disc (the file's blocks under it), then the calculation.
double secondsOfRun(const ElevationSource& source, double* prepareSeconds = nullptr) {
  const SiteParameters site(mountWashington, 30.48, 6.0, 50.0, 146.52, 40.2336,
                            PropagationModelType::terrainDiffraction, 1.5, 0.0);
  CoverageCalculator calculator(source.provider);
  calculator.bearingCount = 3600;
  calculator.samplesPerBearing = 450;
  const auto start = std::chrono::steady_clock::now();
  if (source.prepareDisc) {
    source.prepareDisc(site.location, site.maxAnalysisRangeKm * 1000.0);
  }
  if (prepareSeconds != nullptr) {
    *prepareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  benchmark::DoNotOptimize(calculator.computeCoverage(site));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `keptOpen`: the file opened once for every run, as the window keeps a listed file
// open while it is unchanged; otherwise opened for each run, as the command line's
// process does.
void run(benchmark::State& state, const std::filesystem::path& file, bool keptOpen = false) {
  const int threads = static_cast<int>(state.range(0));
  std::unique_ptr<tbb::global_control> limit;
  if (threads > 0) {
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
  }
  const Terrain& made = terrain();
  const auto tiles = [&made] {
    return plainElevationSource(
        std::make_shared<SRTMElevationProvider>(made.folder.path(), std::make_shared<NoNetwork>()));
  };
  const std::shared_ptr<const ElevationFile> kept = keptOpen ? ElevationFile::open(file) : nullptr;
  const auto onFile = [&tiles, &file, &kept] {
    return withElevationFiles(tiles(), {kept ? kept : ElevationFile::open(file)});
  };
  // Warms the page cache for both.
  secondsOfRun(tiles());
  secondsOfRun(onFile());
  double tileSeconds = 0.0;
  double fileSeconds = 0.0;
  double prepareSeconds = 0.0;
  for (auto _ : state) {
    const double tileRun = secondsOfRun(tiles());
    const double fileRun = secondsOfRun(onFile(), &prepareSeconds);
    tileSeconds += tileRun;
    fileSeconds += fileRun;
    state.SetIterationTime(fileRun);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["tilesMs"] = tileSeconds / iterations * 1e3;
  state.counters["fileMs"] = fileSeconds / iterations * 1e3;
  state.counters["fileOverTiles"] = fileSeconds / tileSeconds;
  state.counters["prepareMs"] = prepareSeconds / iterations * 1e3;  // the blocks, in fileMs
}

void Plain3600x450(benchmark::State& state) { run(state, terrain().plainFile); }
void Deflate3600x450(benchmark::State& state) { run(state, terrain().deflateFile); }
void KeptOpen3600x450(benchmark::State& state) { run(state, terrain().plainFile, true); }

// Argument: worker threads (0 = all hardware threads, 1 = a single worker).
BENCHMARK(Plain3600x450)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(5);
BENCHMARK(Deflate3600x450)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(5);
BENCHMARK(KeptOpen3600x450)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
