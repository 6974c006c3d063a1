#include "core/engine/scan/PathScans.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "core/engine/RadioFormulas.h"
#include "core/geodesy/GeoMath.h"

#if VANTOREL_AVX2_SCANS
#include "core/engine/scan/PathScansAvx2.h"
#endif

namespace vantorel::scan {

namespace {

constexpr double bulgeDivisor = GeoMath::earthBulgeDivisorMeters;

// The AVX2 bodies read the points as (distance, ground) pairs of doubles.
static_assert(std::is_standard_layout_v<TerrainProfilePoint> &&
              sizeof(TerrainProfilePoint) == 2 * sizeof(double) &&
              offsetof(TerrainProfilePoint, distanceMeters) == 0 &&
              offsetof(TerrainProfilePoint, groundElevationMeters) == sizeof(double));

ClearanceScan plainClearance(std::span<const TerrainProfilePoint> points, std::int64_t from, std::int64_t to,
                             const ClearanceLine& line, ClearanceScan scan) {
  const double totalDistance = line.totalDistanceMeters;
  const double hTx = line.transmitterHeightASL;
  const double hRx = line.receiverHeightASL;
  const double lambda = line.wavelengthMeters;
  for (std::int64_t i = from; i < to; ++i) {
    const TerrainProfilePoint& point = points[static_cast<std::size_t>(i)];
    const double d1 = point.distanceMeters;
    if (!(d1 > 0.0)) continue;
    const double d2 = totalDistance - d1;
    if (!(d2 > 0.0)) continue;
    const double obstruction = GeoMath::earthBulgeMeters(d1, d2) + point.groundElevationMeters;
    // 0 (skipped) unless d1 + d2 > 0.
    const double r = FresnelZone::firstZoneRadiusAtWavelengthMeters(d1, d2, lambda);
    if (!(r > 0.0)) continue;
    const double lineHeight = (d1 / totalDistance) * (hRx - hTx) + hTx;
    const double clearance = ((lineHeight - obstruction) / r) * 100.0;
    if (clearance < scan.worstPercent) {  // false for NaN: a non-number never counts
      scan = {clearance, i};
    }
  }
  return scan;
}

EdgeScan plainEdge(std::span<const TerrainProfilePoint> points, std::int64_t from, std::int64_t to,
                   const EdgeLine& line, EdgeScan scan) {
  const double dLo = line.lowDistanceMeters;
  const double dHi = line.highDistanceMeters;
  const double span = dHi - dLo;
  const double hLo = line.lowHeightASL;
  const double hHi = line.highHeightASL;
  for (std::int64_t i = from; i < to; ++i) {
    const TerrainProfilePoint& point = points[static_cast<std::size_t>(i)];
    const double d1 = point.distanceMeters - dLo;
    if (!(d1 > 0.0)) continue;
    const double d2 = dHi - point.distanceMeters;
    if (!(d2 > 0.0)) continue;
    const double h =
        (GeoMath::earthBulgeMeters(d1, d2) + point.groundElevationMeters) - ((d1 / span) * (hHi - hLo) + hLo);
    if (h > scan.heightAboveLineMeters) {  // strictly: on equal heights the nearer point stays
      scan = {h, i};
    }
  }
  return scan;
}

// Folds one value into the two highest; strictly, so the lower index stays on ties.
void keepHighest(TwoHighest& best, double value, std::int64_t index) {
  if (value > best.highest) {
    best.second = best.highest;
    best = {value, index, best.second};
  } else if (value > best.second) {
    best.second = value;
  }
}

TwoHighest plainTwoHighest(std::span<const double> distances, std::span<const double> intercepts,
                           std::int64_t from, std::int64_t to, double x0, double slope, TwoHighest best) {
  for (std::int64_t i = from; i < to; ++i) {
    const auto at = static_cast<std::size_t>(i);
    keepHighest(best, intercepts[at] + (distances[at] - x0) * slope, i);
  }
  return best;
}

#if VANTOREL_AVX2_SCANS
const double* pointPairs(std::span<const TerrainProfilePoint> points) {
  return reinterpret_cast<const double*>(points.data());
}
#endif

}  // namespace

bool avx2Available() {
#if VANTOREL_AVX2_SCANS
  // Checks the operating system's support for the wide registers too. Evaluated
  // once, on first use rather than during static initialisation.
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
#else
  return false;
#endif
}

ScanKernel bestScanKernel() { return avx2Available() ? ScanKernel::avx2 : ScanKernel::plain; }

ClearanceScan scanClearance(std::span<const TerrainProfilePoint> points, std::int64_t from, std::int64_t to,
                            const ClearanceLine& line, ClearanceScan start, ScanKernel kernel) {
#if VANTOREL_AVX2_SCANS
  if (kernel == ScanKernel::avx2 && to - from >= 4 && avx2Available()) {
    const std::int64_t groups = (to - from) / 4;
    const avx2::Extreme body =
        avx2::clearanceBody(pointPairs(points), from, groups, bulgeDivisor, line.totalDistanceMeters,
                            line.transmitterHeightASL, line.receiverHeightASL, line.wavelengthMeters);
    // The body's points all come after those `start` has seen: it wins only strictly.
    if (body.index >= 0 && body.value < start.worstPercent) {
      start = {body.value, body.index};
    }
    from += 4 * groups;
  }
#else
  (void)kernel;
#endif
  return plainClearance(points, from, to, line, start);
}

EdgeScan scanEdge(std::span<const TerrainProfilePoint> points, std::int64_t from, std::int64_t to,
                  const EdgeLine& line, EdgeScan start, ScanKernel kernel) {
#if VANTOREL_AVX2_SCANS
  if (kernel == ScanKernel::avx2 && to - from >= 4 && avx2Available()) {
    const std::int64_t groups = (to - from) / 4;
    const avx2::Extreme body =
        avx2::edgeBody(pointPairs(points), from, groups, bulgeDivisor, line.lowDistanceMeters,
                       line.highDistanceMeters, line.lowHeightASL, line.highHeightASL);
    if (body.index >= 0 && body.value > start.heightAboveLineMeters) {
      start = {body.value, body.index};
    }
    from += 4 * groups;
  }
#else
  (void)kernel;
#endif
  return plainEdge(points, from, to, line, start);
}

TwoHighest twoHighestOnLine(std::span<const double> distances, std::span<const double> intercepts,
                            std::int64_t from, std::int64_t to, double originDistanceMeters, double slope,
                            ScanKernel kernel) {
  TwoHighest best;
#if VANTOREL_AVX2_SCANS
  if (kernel == ScanKernel::avx2 && to - from >= 4 && avx2Available()) {
    const std::int64_t groups = (to - from) / 4;
    const avx2::TwoExtremes body =
        avx2::twoHighestBody(distances.data(), intercepts.data(), from, groups, originDistanceMeters, slope);
    best = {body.value, body.index, body.second};
    from += 4 * groups;
  }
#else
  (void)kernel;
#endif
  return plainTwoHighest(distances, intercepts, from, to, originDistanceMeters, slope, best);
}

}  // namespace vantorel::scan
