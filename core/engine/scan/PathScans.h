#pragma once

// The two inner loops of the propagation models, each walking the points of one
// path once: the least Fresnel-zone clearance of the line-of-sight model and the
// highest bulged point above the line between two ends of the diffraction search.
//
// Each scan is a strict running extreme over the points in index order, as the
// models define it: a point replaces the one held only when it is strictly better,
// so on equal values the lower index stays, and a value that is not a number never
// counts. A scan can be continued from where another stopped, so a range may be
// walked in pieces and give what one walk gives.
//
// Two kernels give the same results to the last bit: `plain`, the straightforward
// loop (the reference, and the one used where the processor has no AVX2), and
// `avx2`, which evaluates four points at once with the same operations in the same
// order for every point. Asking for avx2 where it is not available gets plain.
//
// Hot per-point functions: indices are not checked (0 <= from, to <= size).
// Thread safety: pure functions.

#include <cstdint>
#include <limits>
#include <span>

#include "core/engine/TerrainProfile.h"

namespace vantorel::scan {

enum class ScanKernel { plain, avx2 };

// Whether this processor and its operating system run AVX2 code.
bool avx2Available();
// avx2 where available, else plain.
ScanKernel bestScanKernel();

// The line-of-sight geometry of a path: the antenna-to-antenna line and the
// wavelength that sizes the first Fresnel zone.
struct ClearanceLine {
  double totalDistanceMeters = 0.0;   // distance of the receiving point
  double transmitterHeightASL = 0.0;  // antenna heights at the two ends
  double receiverHeightASL = 0.0;
  double wavelengthMeters = 0.0;
};

// The least clearance found so far, in percent of the zone radius, and its point;
// index -1 while no point has counted.
struct ClearanceScan {
  double worstPercent = std::numeric_limits<double>::max();
  std::int64_t index = -1;
};

// Continues `start` over points [from, to): for each point with distance d1 > 0
// and d2 = D − d1 > 0, clearance = ((line − (d1 d2 / bulge divisor + ground)) / r)
// × 100 with r the first Fresnel zone radius (a point with r not above 0 does not
// count), kept when below the worst so far.
ClearanceScan scanClearance(std::span<const TerrainProfilePoint> points, std::int64_t from, std::int64_t to,
                            const ClearanceLine& line, ClearanceScan start = {},
                            ScanKernel kernel = bestScanKernel());

// The two ends of a (sub-)path of the diffraction search.
struct EdgeLine {
  double lowDistanceMeters = 0.0;
  double highDistanceMeters = 0.0;
  double lowHeightASL = 0.0;   // antenna height at a path end, bare ground at an
  double highHeightASL = 0.0;  // intermediate edge
};

// The greatest height above the line found so far, in metres, and its point;
// index -1 while no point has counted.
struct EdgeScan {
  double heightAboveLineMeters = -std::numeric_limits<double>::max();
  std::int64_t index = -1;
};

// Continues `start` over points [from, to): for each point with d1 = d − dLow > 0
// and d2 = dHigh − d > 0, h = (d1 d2 / bulge divisor + ground) − ((d1 / span) ×
// (hHigh − hLow) + hLow), kept when above the highest so far.
EdgeScan scanEdge(std::span<const TerrainProfilePoint> points, std::int64_t from, std::int64_t to,
                  const EdgeLine& line, EdgeScan start = {}, ScanKernel kernel = bestScanKernel());

// The two highest of t_i = a_i + (x_i − x0) s over points [from, to), evaluated in
// that order of operations, from the points' distances x_i and intercepts a_i given
// side by side: what the pruning of the prefix scans bounds each point's height
// with (PrefixScans.cpp argues why). `index` is the lowest index holding the
// highest value, `second` the highest value over every other point (equal to
// `highest` when two points share it); both are minus the largest double over an
// empty range. The comparisons are the ordered ones: a value that is not a number
// is never kept.
struct TwoHighest {
  double highest = -std::numeric_limits<double>::max();
  std::int64_t index = -1;
  double second = -std::numeric_limits<double>::max();
};
TwoHighest twoHighestOnLine(std::span<const double> distances, std::span<const double> intercepts,
                            std::int64_t from, std::int64_t to, double originDistanceMeters, double slope,
                            ScanKernel kernel = bestScanKernel());

}  // namespace vantorel::scan
