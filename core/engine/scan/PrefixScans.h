#pragma once

// The scans of every prefix of one profile at once, as a coverage run scores them:
// the receiver at point k, for k = 1 … n − 1. Each result is, to the last bit and
// with the same point index, what the model's scan of profile.truncated(k) gives;
// what changes is the work. Whole blocks of points, or single points, are skipped
// where a bound shows that none of them can replace the best point (the bound's
// safety margin is argued in PrefixScans.cpp), and the diffraction search keeps the
// parts of its recursion that do not depend on where the path ends. A profile whose
// values lie outside the range that argument covers (a height that is not finite,
// say) is scanned in full.
//
// Thread safety: pure functions; each call allocates its own working memory.

#include <cstdint>
#include <span>

#include "core/engine/TerrainProfile.h"
#include "core/engine/scan/PathScans.h"

namespace vantorel::scan {

// How much the pruning takes on. The line-of-sight scan scans ranges of up to
// `directScanPoints` points point by point, bounding them costing more than it
// saves; the diffraction search bounds ranges of up to `pointBoundPoints` points
// point by point (one cheap bound per point, then the exact height of the few that
// may be the highest) and longer ones block by block. The defaults measured fastest
// on 120 to 1350 points; tests set 0 to prune by blocks wherever they can, and a
// huge `pointBoundPoints` to bound every range point by point.
struct PrefixScanTuning {
  std::int64_t directScanPoints = 160;
  std::int64_t pointBoundPoints = 300;
};

// clearances[k] = SimpleLOSModel's scan of prefix [0, k]: the least clearance over
// its interior points 1 … k − 1 against the line from the transmitter to the
// receiver at point k, or no index (a fixed score of 100) for a prefix of fewer
// than three points or a length not above 0. clearances[0] is set to no index.
// Precondition: clearances.size() == profile.points.size().
void scanClearanceOfEveryPrefix(const TerrainProfileView& profile, std::span<ClearanceScan> clearances,
                                ScanKernel kernel = bestScanKernel(), const PrefixScanTuning& tuning = {});

// lossesDb[k] = TerrainDiffractionModel::diffractionLossDb(profile.truncated(k), 0,
// k, depth): the knife-edge loss of prefix [0, k]. lossesDb[0] is set to 0.
// Precondition: lossesDb.size() == profile.points.size().
void diffractionLossOfEveryPrefix(const TerrainProfileView& profile, std::int64_t depth,
                                  std::span<double> lossesDb, ScanKernel kernel = bestScanKernel(),
                                  const PrefixScanTuning& tuning = {});

}  // namespace vantorel::scan
