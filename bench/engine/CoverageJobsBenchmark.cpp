// The high-resolution jobs, on one core and on all, each beside a straightforward
// compute-only implementation of the same algorithm measured in the same run: the
// plain scans, one evaluation per prefix, a parallel loop over the bearings, heights
// read straight from the tiles. The terrain is the bench's synthetic SRTM-like
// tiles (four around the corner N35 W118) decoded once and held in memory, at 3″
// (1201 × 1201) or 1″ (3601 × 3601); no disk, no network, no provider: these are
// the engine's own figures, not the tile path's.
//
//   build/release/bench/engine/coverage_jobs_benchmark --benchmark_counters_tabular=true
//
// Compare Engine/<job>/threads:N with Reference/<job>/threads:N (threads 0 = all
// hardware threads). Each Reference row also runs the engine once, untimed, and
// fails unless every band boundary of every bearing is the same to the last bit.
// The file uses only the engine's long-standing interface, so it can be built
// against an older commit for a before-and-after comparison in one sitting.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "bench/elevation/SyntheticTiles.h"
#include "core/elevation/ElevationTile.h"
#include "core/engine/CoverageCalculator.h"
#include "core/engine/ElevationProviding.h"
#include "core/engine/PropagationModelType.h"
#include "core/engine/RadioFormulas.h"
#include "core/engine/itm/LongleyRice.h"
#include "core/geodesy/GeoMath.h"

namespace {

using namespace vantorel;

constexpr double largestDouble = std::numeric_limits<double>::max();
constexpr double bulgeDivisor = GeoMath::earthBulgeDivisorMeters;
const GeoCoordinate site{35.0, -118.0};

// The four synthetic tiles in memory, looked up by their corner.
using TileTerrain = bench::CornerTileTerrain;

std::shared_ptr<TileTerrain> terrain(int side) {
  static const auto threeSecond = std::make_shared<TileTerrain>(1201);
  static const auto oneSecond = std::make_shared<TileTerrain>(bench::fullSide);
  return side == 1201 ? threeSecond : oneSecond;
}

struct Job {
  PropagationModelType model;
  std::int64_t bearings;
  std::int64_t samples;
  int tileSide;  // 1201: 3″ tiles, 3601: 1″ tiles
};

SiteParameters parametersFor(PropagationModelType model) {
  return SiteParameters(site, 30.48, 6.0, 50.0, 146.52, 40.2336, model, 1.5, 0.0);
}

// ---------------------------------------------------------------------------
// The reference: the models' plain scans, written out once more.

double plainLineOfSight(std::span<const TerrainProfilePoint> points, const SiteParameters& p) {
  const std::size_t n = points.size();
  if (n < 3) return 100.0;
  const double totalDistance = points[n - 1].distanceMeters;
  if (!(totalDistance > 0.0)) return 100.0;
  const double hTx = p.antennaHeightAboveGroundMeters + points[0].groundElevationMeters;
  const double hRx = p.receiverHeightAboveGroundMeters + points[n - 1].groundElevationMeters;
  const double lambda = speedOfLightMetersPerSecond / (p.frequencyMHz * 1000000.0);
  double worst = largestDouble;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double d1 = points[i].distanceMeters;
    if (!(d1 > 0.0)) continue;
    const double d2 = totalDistance - d1;
    if (!(d2 > 0.0) || !(d1 + d2 > 0.0)) continue;
    const double obstruction = d1 * d2 / bulgeDivisor + points[i].groundElevationMeters;
    const double r = std::sqrt(((lambda * d1) * d2) / (d1 + d2));
    if (!(r > 0.0)) continue;
    const double line = (d1 / totalDistance) * (hRx - hTx) + hTx;
    const double clearance = ((line - obstruction) / r) * 100.0;
    if (clearance < worst) worst = clearance;
  }
  return worst == largestDouble ? 100.0 : worst;
}

double plainLossDb(std::span<const TerrainProfilePoint> points, const SiteParameters& p, std::int64_t lo,
                   std::int64_t hi, std::int64_t depth) {
  if (hi - lo < 2) return 0.0;
  const auto last = static_cast<std::int64_t>(points.size()) - 1;
  const double dLo = points[static_cast<std::size_t>(lo)].distanceMeters;
  const double dHi = points[static_cast<std::size_t>(hi)].distanceMeters;
  const double span = dHi - dLo;
  if (!(span > 0.0)) return 0.0;
  const auto endHeight = [&](std::int64_t k) {
    const double ground = points[static_cast<std::size_t>(k)].groundElevationMeters;
    if (k == 0) return ground + p.antennaHeightAboveGroundMeters;
    if (k == last) return ground + p.receiverHeightAboveGroundMeters;
    return ground;
  };
  const double hLo = endHeight(lo);
  const double hHi = endHeight(hi);
  double best = -largestDouble;
  std::int64_t bestIndex = -1;
  double bestD1 = 0.0;
  double bestD2 = 0.0;
  for (std::int64_t i = lo + 1; i <= hi - 1; ++i) {
    const TerrainProfilePoint& point = points[static_cast<std::size_t>(i)];
    const double d1 = point.distanceMeters - dLo;
    if (!(d1 > 0.0)) continue;
    const double d2 = dHi - point.distanceMeters;
    if (!(d2 > 0.0)) continue;
    const double h = (d1 * d2 / bulgeDivisor + point.groundElevationMeters) - ((d1 / span) * (hHi - hLo) + hLo);
    if (h > best) {
      best = h;
      bestIndex = i;
      bestD1 = d1;
      bestD2 = d2;
    }
  }
  if (bestIndex < 0 || !(best > 0.0)) return 0.0;
  const double lambda = speedOfLightMetersPerSecond / (1000000.0 * p.frequencyMHz);
  const double loss =
      KnifeEdgeDiffraction::diffractionLossDb(KnifeEdgeDiffraction::diffractionParameter(best, bestD1, bestD2, lambda));
  if (depth <= 0) return loss;
  return loss + plainLossDb(points, p, lo, bestIndex, depth - 1) + plainLossDb(points, p, bestIndex, hi, depth - 1);
}

double plainDiffraction(std::span<const TerrainProfilePoint> points, const SiteParameters& p) {
  const std::size_t n = points.size();
  const double totalDistance = points[n - 1].distanceMeters;
  if (n < 2 || !(totalDistance > 1.0)) {
    return 10.0 * std::log10(p.transmitPowerWatts * 1000.0) + p.antennaGainDbi + p.receiverAntennaGainDbi;
  }
  const double f = p.frequencyMHz;
  const double freeSpace = (20.0 * std::log10(f) + 20.0 * std::log10(std::max(1.0, totalDistance) / 1000.0)) + 32.44;
  const double diffraction = plainLossDb(points, p, 0, static_cast<std::int64_t>(n) - 1, 2);
  return ((10.0 * std::log10(1000.0 * p.transmitPowerWatts) + p.antennaGainDbi) - (diffraction + freeSpace)) +
         p.receiverAntennaGainDbi;
}

// Longley-Rice has no plainer form than its own point-to-point prediction, which
// starts every prefix from scratch.
double plainLongleyRice(std::span<const TerrainProfilePoint> points, const SiteParameters& p) {
  const double unobstructed = p.eirpDbm() + p.receiverAntennaGainDbi;
  if (points.size() < 2 || !(points.back().distanceMeters > 1.0)) return unobstructed;
  const TerrainProfileView view{points, p.antennaHeightAboveGroundMeters, p.receiverHeightAboveGroundMeters,
                                p.frequencyMHz};
  return (p.eirpDbm() - LongleyRice::pointToPoint(LongleyRiceSettings{}, view).basicTransmissionLossDb) +
         p.receiverAntennaGainDbi;
}

double plainScore(std::span<const TerrainProfilePoint> points, const SiteParameters& p, PropagationModelType model) {
  switch (model) {
    case PropagationModelType::simpleLineOfSight:
      return plainLineOfSight(points, p);
    case PropagationModelType::longleyRice:
      return plainLongleyRice(points, p);
    default:
      return plainDiffraction(points, p);
  }
}

// Reach per band (in the order of `sortedBands`) on every bearing.
std::vector<std::vector<double>> referenceRun(const Job& job, const TileTerrain& tiles,
                                              const std::vector<CoverageBand>& sortedBands) {
  const SiteParameters p = parametersFor(job.model);
  const double step = 360.0 / static_cast<double>(job.bearings);
  const double spacing = p.maxAnalysisRangeKm * 1000.0 / static_cast<double>(job.samples - 1);
  std::vector<std::vector<double>> reach(static_cast<std::size_t>(job.bearings));
  tbb::parallel_for(std::int64_t{0}, job.bearings, [&](std::int64_t b) {
    const double bearing = static_cast<double>(b) * step;
    std::vector<TerrainProfilePoint> points(static_cast<std::size_t>(job.samples));
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double d = static_cast<double>(i) * spacing;
      points[i] = {d, tiles.heightAt(d == 0.0 ? site : GeoMath::destination(site, bearing, d))};
    }
    std::vector<double>& bandReach = reach[static_cast<std::size_t>(b)];
    bandReach.assign(sortedBands.size(), 0.0);
    for (std::size_t k = 1; k < points.size(); ++k) {
      const std::span<const TerrainProfilePoint> prefix(points.data(), k + 1);
      const double score = plainScore(prefix, p, job.model);
      for (std::size_t band = 0; band < sortedBands.size(); ++band) {
        if (score >= sortedBands[band].minimumScore && points[k].distanceMeters > bandReach[band]) {
          bandReach[band] = points[k].distanceMeters;
        }
      }
    }
  });
  return reach;
}

// ---------------------------------------------------------------------------

CoverageResult engineRun(const Job& job) {
  CoverageCalculator calculator(terrain(job.tileSide));
  calculator.bearingCount = job.bearings;
  calculator.samplesPerBearing = job.samples;
  return calculator.computeCoverage(parametersFor(job.model));
}

std::unique_ptr<tbb::global_control> limitThreads(int threads) {
  if (threads <= 0) return nullptr;
  return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
}

void reportCounters(benchmark::State& state, const Job& job, int threads) {
  state.counters["prefixes/s"] = benchmark::Counter(static_cast<double>(job.bearings * (job.samples - 1)),
                                                    benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads > 0 ? threads : static_cast<double>(std::thread::hardware_concurrency());
}

void Engine(benchmark::State& state, Job job) {
  const int threads = static_cast<int>(state.range(0));
  const auto limit = limitThreads(threads);
  terrain(job.tileSide);  // decoded before the clock starts
  for (auto _ : state) {
    benchmark::DoNotOptimize(engineRun(job));
  }
  reportCounters(state, job, threads);
}

void Reference(benchmark::State& state, Job job) {
  const int threads = static_cast<int>(state.range(0));
  const auto limit = limitThreads(threads);
  const TileTerrain& tiles = *terrain(job.tileSide);
  const CoverageResult engine = engineRun(job);  // its bands come sorted
  std::vector<std::vector<double>> reach;
  for (auto _ : state) {
    reach = referenceRun(job, tiles, engine.bands);
    benchmark::DoNotOptimize(reach.data());
  }
  for (std::size_t b = 0; b < reach.size(); ++b) {
    for (std::size_t band = 0; band < engine.bands.size(); ++band) {
      const double expected = reach[b][band];
      const double actual = engine.bearingSamples[b].bandBoundaries.at(engine.bands[band].id);
      if (std::bit_cast<std::uint64_t>(expected) != std::bit_cast<std::uint64_t>(actual)) {
        state.SkipWithError(("the engine's boundary differs on bearing " + std::to_string(b)).c_str());
        return;
      }
    }
  }
  reportCounters(state, job, threads);
}

struct NamedJob {
  const char* name;
  Job job;
  int repetitions;
};

const NamedJob jobs[] = {
    {"LineOfSight720x1200", {PropagationModelType::simpleLineOfSight, 720, 1200, 1201}, 3},
    {"Diffraction720x1200", {PropagationModelType::terrainDiffraction, 720, 1200, 1201}, 3},
    {"Diffraction3600x450/3s", {PropagationModelType::terrainDiffraction, 3600, 450, 1201}, 3},
    {"Diffraction3600x450/1s", {PropagationModelType::terrainDiffraction, 3600, 450, bench::fullSide}, 3},
    {"LongleyRice3600x450/3s", {PropagationModelType::longleyRice, 3600, 450, 1201}, 3},
    {"Diffraction10800x1350/1s", {PropagationModelType::terrainDiffraction, 10800, 1350, bench::fullSide}, 1},
};

// Registered in this order so that each engine row stands next to its reference.
const bool registered = [] {
  for (const NamedJob& named : jobs) {
    for (const int threads : {1, 0}) {
      for (const bool reference : {false, true}) {
        const std::string name = std::string(reference ? "Reference/" : "Engine/") + named.name;
        auto* benchmark = reference ? benchmark::RegisterBenchmark(name.c_str(), Reference, named.job)
                                    : benchmark::RegisterBenchmark(name.c_str(), Engine, named.job);
        benchmark->Arg(threads)
            ->ArgName("threads")
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(named.repetitions)
            ->DisplayAggregatesOnly(named.repetitions > 1);
      }
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
