#include "core/engine/scan/PrefixScans.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "core/engine/RadioFormulas.h"
#include "core/geodesy/GeoMath.h"
#include "core/support/Precondition.h"

// Why skipping a block is safe
// ----------------------------
// Both scans measure, at a point of distance x and ground g between two ends
// (dLo, hLo) and (dHi, hHi), the height of the bulged ground above the straight
// line between the ends; the diffraction search as
//   h = (d1 d2 / K + g) − ((d1 / span) (hHi − hLo) + hLo),  d1 = x − dLo, d2 = dHi − x,
// the line-of-sight scan as −h with dLo = 0 (its `line − obstruction`, then divided
// by the zone radius). In exact arithmetic this is
//   h = a + (x − dLo) S + C  with  a = g − x² / K,
//                                  S = (dLo + dHi) / K − (hHi − hLo) / span,
//                                  C = dLo² / K − hLo,
// so `a` belongs to the point alone and is shared by every (sub-)path, while S and
// C belong to the path alone. Over a run of points (a block of 16, or a superblock
// of 8 blocks), h is at most
//   max(a) + (x_sel − dLo) S + C,  x_sel the run's last distance if S >= 0, else its first,
// because distances do not decrease along the profile (the fast path requires it),
// and, tighter, at most the largest a + (x − dLo) S + C over the vertices of the
// upper convex hull of the block's points (x, a), that being linear in (x, a).
//
// Rounding. Let u = 2^-53 and M = X² / K + G + A, with X the largest distance, G
// the largest |ground| and A the largest |antenna height|. Every term above is at
// most a small multiple of M in size (d1 d2 / K <= X² / 4K, x² / K <= X² / K, the
// line lies between two heights of at most G + A, (x − dLo) / span lies in [0, 1]
// for a point between the ends, and (x − dLo) (hHi − hLo) / span is at most
// |hHi − hLo|). The scan's h takes 11 roundings and lies within 17 u M of its exact
// value; the bound, computed in doubles from the rounded a = g − x² / K, S and C,
// lies within 24 u M of its exact value, and adding the margin rounds once more
// (5 u M). So a bound computed in doubles plus a margin m exceeds every h the scan
// computes in its run as soon as m > 46 u M. The margin used is m = 2^-40 M +
// 2^-1000: 8192 u M, over 170 times that, and an absolute term for results so
// small that rounding is absolute (below 2^-1022) rather than relative. For tile
// data M is about 10^4 m, so m is about 10^-8 m: no block that the metre-scale
// relief could rule out is kept for the margin's sake. (The differential test shows
// the margin is needed: without it, over flat ground, where a block's bound and its
// heights agree but for rounding, the search misses its edge.) The
// hull is built in doubles too, and a point is left out of it only when it lies at
// least m below the chord of its neighbours, the chord being within 13 u M of the
// exact one: every point left out lies under the hull kept. Only blocks wholly
// inside the searched range use their hull; the others have points beyond the
// range's ends, where the magnitudes above do not hold, and use the first bound
// with x_sel taken among their points inside the range.
//
// A diffraction search skips a block when bound + m is below the height of a point
// already evaluated (then no point of the block is the highest, nor equals it), or
// not above the running best of the in-order scan (then no point of the block
// replaces it, the comparison being strict), starting from 0: an edge that does not
// rise above the line costs nothing, and so neither is looked for.
//
// A single point is a run of its own: its bound ((a + (x − dLo) S) + C) + m lies
// above its h by the same argument, and costs no division, while h costs two. So a
// short range is searched by bounding every point first: the point with the highest
// bound is evaluated, and when every other bound lies below its h, it is the answer
// (no other point is higher, nor as high); when no bound is above 0, nothing rises
// above the line. The highest two bounds are found from the highest two values of
// t = a + (x − dLo) S alone, the bound being (t + C) + m: addition rounded to
// nearest is monotonic, so the largest t gives the largest bound (the very same
// double the point's own bound is), and the second largest t a bound at least that
// of every other point. When two bounds come closer than that (flat or symmetric
// ground), the points whose bound reaches the height found are scanned in order.
//
// The line-of-sight scan divides by the zone radius r = √(((λ d1) d2) / (d1 + d2)),
// rounded 6 times and so within 4 u of ρ(x) = √(λ x (D − x) / D), a concave function
// of x: over a run of points smallest at one of its ends, largest at its point
// nearest D / 2. With q = −(bound + m) below every `line − obstruction` of the run,
// a clearance is at least ((q / r_up) × 100) when q >= 0 and ((q / r_down) × 100)
// when q < 0, where r_up is r at the run's point nearest D / 2 times (1 + 2^-40)
// and r_down the smaller r of the run's two ends times (1 − 2^-40): each bounds
// every r of the run, the 2^-40 covering the 8 u by which two radii rounded
// independently can differ; and division and multiplication rounded to nearest are
// monotonic, so the rounded quotient of the bounds bounds the rounded quotients.
// The run is skipped when that clearance is above one already evaluated, or not
// below the running worst; and with no radius at all when q >= 0 while a negative
// clearance is known.
//
// The argument needs values for which the rounding bounds hold: finite, distances
// from 0 up in non-decreasing order, each 0 or at least 2^-20 m and at most 10^9 m,
// grounds and antenna heights of at most 10^6 m, and a wavelength within
// [10^-9, 10^9] m. Then nothing overflows and no radius is computed from a
// subnormal. Any other profile (voids read as NaN, say) is scanned point by point.

namespace vantorel::scan {
namespace {

constexpr std::int64_t blockSize = 16;
constexpr std::int64_t superblockSize = 8;
constexpr double bulgeDivisor = GeoMath::earthBulgeDivisorMeters;
constexpr double largestDouble = std::numeric_limits<double>::max();
constexpr double relativeMargin = 0x1p-40;
constexpr double absoluteMargin = 0x1p-1000;

std::size_t at(std::int64_t index) { return static_cast<std::size_t>(index); }

bool withinRange(double value, double limit) { return std::fabs(value) <= limit; }  // false for NaN

// The terms of the bound h <= a + (x − dLo) S + C for one (sub-)path.
struct LineTerms {
  double lowDistance;  // dLo
  double slope;        // S
  double offset;       // C
};

// A run of points [first, end).
struct PointRange {
  std::int64_t first;
  std::int64_t end;
};

// What the pruning knows of one profile: per block of blockSize points and per
// superblock of superblockSize blocks the largest a = g − x² / K, per block the
// upper convex hull of its points (x, a), and the margin. Blocks are aligned at
// multiples of their size.
class BlockBounds {
 public:
  // `withBlocks` false: the bounds of single points only, for a profile none of
  // whose ranges is pruned by blocks.
  BlockBounds(const TerrainProfileView& profile, bool usesWavelength, bool withBlocks)
      : points_(profile.points) {
    const std::size_t n = points_.size();
    double previous = 0.0;
    double largestGround = 0.0;
    usable_ = withinRange(profile.transmitterAntennaHeightAGL, 1e6) &&
              withinRange(profile.receiverAntennaHeightAGL, 1e6);
    if (usesWavelength) {
      const double lambda = FreeSpacePathLoss::wavelengthMeters(profile.frequencyMHz);
      usable_ = usable_ && lambda >= 1e-9 && lambda <= 1e9;
    }
    for (std::size_t i = 0; i < n && usable_; ++i) {
      const double x = points_[i].distanceMeters;
      const double g = points_[i].groundElevationMeters;
      usable_ = x >= previous && x <= 1e9 && (x == 0.0 || x >= 0x1p-20) && withinRange(g, 1e6);
      previous = x;
      largestGround = std::max(largestGround, std::fabs(g));
    }
    if (!usable_) return;
    const double largestDistance = points_[n - 1].distanceMeters;
    const double largestAntenna =
        std::max(std::fabs(profile.transmitterAntennaHeightAGL), std::fabs(profile.receiverAntennaHeightAGL));
    const double scale = largestDistance * largestDistance / bulgeDivisor + largestGround + largestAntenna;
    margin_ = scale * relativeMargin + absoluteMargin;

    pointA_.resize(n);
    pointX_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double x = points_[i].distanceMeters;
      pointX_[i] = x;
      pointA_[i] = points_[i].groundElevationMeters - x * x / bulgeDivisor;
    }
    if (!withBlocks) return;
    const std::size_t blocks = (n + blockSize - 1) / blockSize;
    blockMaxA_.assign(blocks, -largestDouble);
    superblockMaxA_.assign((blocks + superblockSize - 1) / superblockSize, -largestDouble);
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::size_t i = b * blockSize; i < std::min(n, (b + 1) * blockSize); ++i) {
        blockMaxA_[b] = std::max(blockMaxA_[b], pointA_[i]);
      }
      double& superMax = superblockMaxA_[b / superblockSize];
      superMax = std::max(superMax, blockMaxA_[b]);
    }
    // Hulls are built on first use: most blocks are ruled out by their largest a
    // alone and never need one.
    hull_.resize(blocks * blockSize);
    hullSize_.assign(blocks, notBuilt);
  }

  bool usable() const { return usable_; }

  static LineTerms termsOf(const EdgeLine& line) {
    const double dLo = line.lowDistanceMeters;
    const double dHi = line.highDistanceMeters;
    const double span = dHi - dLo;
    return {dLo, (dLo + dHi) / bulgeDivisor - (line.highHeightASL - line.lowHeightASL) / span,
            dLo * dLo / bulgeDivisor - line.lowHeightASL};
  }

  // rangeBound of the one point i: the same operations on the same values.
  double pointBound(std::int64_t i, const LineTerms& terms) const {
    return ((pointA_[at(i)] + (points_[at(i)].distanceMeters - terms.lowDistance) * terms.slope) + terms.offset) +
           margin_;
  }

  // The two highest pointBound over [from, to): those of the two highest
  // a + (x − dLo) S, the rest of the bound, ((t + C) + m), being monotonic in t
  // (rounding to nearest is): see twoHighestOnLine.
  TwoHighest twoHighest(std::int64_t from, std::int64_t to, const LineTerms& terms, ScanKernel kernel) const {
    TwoHighest t = twoHighestOnLine(pointX_, pointA_, from, to, terms.lowDistance, terms.slope, kernel);
    t.highest = (t.highest + terms.offset) + margin_;
    t.second = (t.second + terms.offset) + margin_;
    return t;
  }

  // The block of [from, to) with the highest bound, looked for among the blocks of
  // the superblock with the highest bound: where the highest point likely is.
  PointRange likeliestBlock(std::int64_t from, std::int64_t to, const LineTerms& terms) const {
    std::int64_t best = from / superSpan;
    double bestBound = -largestDouble;
    for (std::int64_t s = from / superSpan; s <= (to - 1) / superSpan; ++s) {
      const double bound = rangeBound(superblockMaxA_[at(s)], clip(s, superSpan, from, to), terms);
      if (bound > bestBound) {
        best = s;
        bestBound = bound;
      }
    }
    const PointRange superblock = clip(best, superSpan, from, to);
    std::int64_t block = superblock.first / blockSize;
    bestBound = -largestDouble;
    for (std::int64_t b = superblock.first / blockSize; b <= (superblock.end - 1) / blockSize; ++b) {
      const double bound = rangeBound(blockMaxA_[at(b)], clip(b, blockSize, from, to), terms);
      if (bound > bestBound) {
        block = b;
        bestBound = bound;
      }
    }
    return clip(block, blockSize, from, to);
  }

  // Calls visit(range) for each block of [from, to), in order, that `skips` does
  // not rule out. skips(bound, range, tight) is given a bound above every h the
  // scan computes for `terms` over the points of `range`, the margin included:
  // first that of the superblock, then the block's from its largest a (tight
  // false: a first, cheap look), then the tighter one from its hull.
  template <class Skips, class Visit>
  void walk(std::int64_t from, std::int64_t to, const LineTerms& terms, Skips&& skips, Visit&& visit) const {
    for (std::int64_t s = from / superSpan; s <= (to - 1) / superSpan; ++s) {
      const PointRange superblock = clip(s, superSpan, from, to);
      if (skips(rangeBound(superblockMaxA_[at(s)], superblock, terms), superblock, true)) continue;
      for (std::int64_t b = superblock.first / blockSize; b <= (superblock.end - 1) / blockSize; ++b) {
        const PointRange block = clip(b, blockSize, from, to);
        if (skips(rangeBound(blockMaxA_[at(b)], block, terms), block, false)) continue;
        if (skips(hullBound(b, block, terms), block, true)) continue;
        visit(block);
      }
    }
  }

 private:
  struct Vertex {
    double x;
    double a;
  };

  static constexpr std::int64_t superSpan = blockSize * superblockSize;

  // The points of the `size`-point run `index` inside [from, to).
  static PointRange clip(std::int64_t index, std::int64_t size, std::int64_t from, std::int64_t to) {
    return {std::max(index * size, from), std::min(index * size + size, to)};
  }

  // max(a) + (x_sel − dLo) S + C + m over `range`, x_sel its last distance if S >= 0,
  // else its first.
  double rangeBound(double maxA, const PointRange& range, const LineTerms& terms) const {
    const std::int64_t sel = terms.slope >= 0.0 ? range.end - 1 : range.first;
    const double x = points_[at(sel)].distanceMeters;
    return ((maxA + (x - terms.lowDistance) * terms.slope) + terms.offset) + margin_;
  }

  // A tighter bound of the same kind for a block lying wholly inside the range
  // searched: a + (x − dLo) S is linear in the point (x, a), so its largest value
  // over the block is taken at a vertex of the block's upper hull. The same
  // operations per vertex as rangeBound per block, so the same margin covers it. A
  // block that reaches past the range's ends keeps rangeBound: its vertices outside
  // the range would fall outside the magnitudes the margin argument counts on.
  double hullBound(std::int64_t block, const PointRange& inRange, const LineTerms& terms) const {
    if (inRange.first != block * blockSize || inRange.end != block * blockSize + blockSize) {
      return rangeBound(blockMaxA_[at(block)], inRange, terms);
    }
    if (hullSize_[at(block)] == notBuilt) buildHull(block);
    const Vertex* hull = &hull_[at(block * blockSize)];
    double highest = -largestDouble;
    for (int v = 0; v < hullSize_[at(block)]; ++v) {
      highest = std::max(highest, hull[v].a + (hull[v].x - terms.lowDistance) * terms.slope);
    }
    return (highest + terms.offset) + margin_;
  }

  // Block b's hull, into its blockSize slots of hull_.
  void buildHull(std::int64_t block) const {
    Vertex* hull = &hull_[at(block * blockSize)];
    int size = 0;
    for (std::int64_t i = block * blockSize; i < block * blockSize + blockSize; ++i) {
      addToHull(hull, size, Vertex{pointX_[at(i)], pointA_[at(i)]});
    }
    hullSize_[at(block)] = size;
  }

  // Andrew's monotone chain over points in order of distance, dropping a point only
  // when it provably lies on or under the hull, so that every point dropped is below
  // a segment between points kept: of two points at one distance the lower one, and
  // a middle point when it lies at least the margin below the chord of its
  // neighbours (the chord computed in doubles is within 13 u M of the exact one,
  // with u and M as in the argument above).
  void addToHull(Vertex* hull, int& size, const Vertex& p) const {
    if (size > 0 && hull[size - 1].x == p.x) {
      if (p.a <= hull[size - 1].a) return;
      --size;
    }
    while (size >= 2) {
      const Vertex& i = hull[size - 2];
      const Vertex& j = hull[size - 1];
      const double chord = i.a + ((j.x - i.x) * (p.a - i.a)) / (p.x - i.x);
      if (!(j.a <= chord - margin_)) break;
      --size;
    }
    hull[size++] = p;
  }

  std::span<const TerrainProfilePoint> points_;
  bool usable_ = false;
  double margin_ = 0.0;
  std::vector<double> pointA_;
  std::vector<double> pointX_;
  std::vector<double> blockMaxA_;
  std::vector<double> superblockMaxA_;
  // Block b's hull: hullSize_[b] vertices from hull_[b × blockSize], built by
  // hullBound when first asked for (so a BlockBounds serves one scan at a time).
  static constexpr int notBuilt = -1;
  mutable std::vector<Vertex> hull_;
  mutable std::vector<int> hullSize_;
};

// ---------------------------------------------------------------------------
// Line of sight

class ClearancePrefixes {
 public:
  ClearancePrefixes(const TerrainProfileView& profile, ScanKernel kernel, const PrefixScanTuning& tuning)
      : profile_(profile),
        points_(profile.points),
        blocks_(profile, true, static_cast<std::int64_t>(profile.points.size()) - 2 > tuning.directScanPoints),
        kernel_(kernel),
        directScanPoints_(tuning.directScanPoints) {}

  ClearanceScan prefix(std::int64_t k, std::int64_t hint) {
    if (k + 1 < 3) return {};
    const double totalDistance = points_[at(k)].distanceMeters;
    if (!(totalDistance > 0.0)) return {};
    const ClearanceLine line{totalDistance,
                             profile_.transmitterAntennaHeightAGL + points_[0].groundElevationMeters,
                             profile_.receiverAntennaHeightAGL + points_[at(k)].groundElevationMeters,
                             FreeSpacePathLoss::wavelengthMeters(profile_.frequencyMHz)};
    if (!blocks_.usable() || k - 1 <= directScanPoints_) {
      return scanClearance(points_, 1, k, line, {}, kernel_);
    }
    return pruned(k, line, hint);
  }

 private:
  ClearanceScan single(std::int64_t i, const ClearanceLine& line) const {
    return scanClearance(points_, i, i + 1, line, {}, kernel_);
  }

  // r as the scan computes it, at distance d1 from the transmitter.
  static double radius(double d1, const ClearanceLine& line) {
    return FresnelZone::firstZoneRadiusAtWavelengthMeters(d1, line.totalDistanceMeters - d1, line.wavelengthMeters);
  }

  ClearanceScan pruned(std::int64_t k, const ClearanceLine& line, std::int64_t hint) {
    const std::int64_t from = 1;
    const std::int64_t to = k;
    // `line − obstruction` is −h of the diffraction search with the ends (0, hTx), (D, hRx).
    const LineTerms terms =
        BlockBounds::termsOf({0.0, line.totalDistanceMeters, line.transmitterHeightASL, line.receiverHeightASL});

    // Points evaluated first so that most blocks can be skipped: the one next to the
    // receiver (the smallest zone there), the previous prefix's worst, and the block
    // where the ground may come closest to the line.
    double evaluated = largestDouble;
    for (const std::int64_t seed : {to - 1, hint}) {
      if (seed >= from && seed < to) {
        const ClearanceScan s = single(seed, line);
        if (s.index >= 0) evaluated = std::min(evaluated, s.worstPercent);
      }
    }
    const PointRange likeliest = blocks_.likeliestBlock(from, to, terms);
    const ClearanceScan likeliestScan = scanClearance(points_, likeliest.first, likeliest.end, line, {}, kernel_);
    if (likeliestScan.index >= 0) evaluated = std::min(evaluated, likeliestScan.worstPercent);

    const double halfway = line.totalDistanceMeters * 0.5;
    ClearanceScan scan;
    const auto skips = [&](double bound, const PointRange& range, bool tight) {
      // q lies below every `line − obstruction` of the range; with q >= 0 every
      // clearance there is at least 0.
      const double q = -bound;
      if (q >= 0.0 && (evaluated < 0.0 || scan.worstPercent < 0.0)) return true;
      if (!tight) return false;
      const double xFirst = points_[at(range.first)].distanceMeters;
      const double xLast = points_[at(range.end - 1)].distanceMeters;
      double least;
      if (q >= 0.0) {
        const double upperRadius = radius(std::clamp(halfway, xFirst, xLast), line) * (1.0 + relativeMargin);
        least = (q / upperRadius) * 100.0;
      } else {
        const double lowerRadius = std::min(radius(xFirst, line), radius(xLast, line)) * (1.0 - relativeMargin);
        least = (q / lowerRadius) * 100.0;  // −∞ when a radius is 0: never skipped
      }
      return least > evaluated || least >= scan.worstPercent;
    };
    blocks_.walk(from, to, terms, skips, [&](const PointRange& block) {
      if (block.first == likeliest.first) {
        // Already scanned; its points follow all those seen so far.
        if (likeliestScan.index >= 0 && likeliestScan.worstPercent < scan.worstPercent) scan = likeliestScan;
        return;
      }
      scan = scanClearance(points_, block.first, block.end, line, scan, kernel_);
    });
    return scan;
  }

  TerrainProfileView profile_;
  std::span<const TerrainProfilePoint> points_;
  BlockBounds blocks_;
  ScanKernel kernel_;
  std::int64_t directScanPoints_;
};

// ---------------------------------------------------------------------------
// Diffraction

// The loss search of TerrainDiffractionModel over prefixes. On prefix [0, k] the
// search finds the main edge e of [0, k], charges it and recurses into [0, e] and
// [e, k]; the left sub-path ends before k and so gives the same loss for every
// prefix that has e as its main edge, and so on down the right side: along the
// chain of sub-paths that end at k (the "spine"), every left sub-path [lo, e] is
// a pure function of lo and e. Those are kept, one row per level of the spine, so
// that a prefix searches only the spine itself. Each search starts from the edge
// the previous prefix found at the same level, which usually stays the highest.
class DiffractionPrefixes {
 public:
  DiffractionPrefixes(const TerrainProfileView& profile, std::int64_t depth, ScanKernel kernel,
                      const PrefixScanTuning& tuning)
      : profile_(profile),
        points_(profile.points),
        blocks_(profile, false, static_cast<std::int64_t>(profile.points.size()) - 2 > tuning.pointBoundPoints),
        kernel_(kernel),
        pointBoundPoints_(tuning.pointBoundPoints),
        depth_(depth),
        lambda_(FreeSpacePathLoss::wavelengthMeters(profile.frequencyMHz)),
        levels_(static_cast<std::size_t>(std::max<std::int64_t>(depth, 0))),
        hints_(levels_ + 1, -1) {
    const std::size_t n = points_.size();
    rows_.resize(levels_);
    for (Row& row : rows_) {
      row.lossDb.assign(n, 0.0);
      row.stamp.assign(n, 0);
    }
  }

  // One step of the spine of a prefix as searched: the main edge of its sub-path
  // (its height above the line and distances from the two ends), and the loss of
  // the left sub-path under it, where the recursion goes on.
  struct SpineStep {
    bool hasEdge = false;
    bool last = false;  // the recursion stops here (depth 0)
    double heightAboveLineMeters = 0.0;
    double d1 = 0.0;
    double d2 = 0.0;
    double leftLossDb = 0.0;
  };

  std::size_t stepsPerPrefix() const { return levels_ + 1; }

  // Searches the spine of prefix [0, k] into `steps` (stepsPerPrefix() of them).
  // The losses of its edges are left to lossOf, so that a run of prefixes searched
  // one after the other has them taken in a loop of its own, where the division,
  // square roots and logarithm of one prefix need not wait for the search of the
  // next: the same functions of the same values, added up in the same order.
  void searchPrefix(std::int64_t k, std::span<SpineStep> steps) { spine(0, k, depth_, 0, steps); }

  // The knife-edge loss of a prefix from its searched spine: at each step the edge's
  // loss, plus (where the recursion goes on) the left sub-path's loss, plus the rest
  // of the spine, as TerrainDiffractionModel adds them.
  double lossOf(std::span<const SpineStep> steps, std::size_t level = 0) const {
    const SpineStep& step = steps[level];
    if (!step.hasEdge) return 0.0;
    const double v = KnifeEdgeDiffraction::diffractionParameter(step.heightAboveLineMeters, step.d1, step.d2, lambda_);
    const double loss = KnifeEdgeDiffraction::diffractionLossDb(v);
    if (step.last) return loss;
    return loss + step.leftLossDb + lossOf(steps, level + 1);
  }

 private:
  // The losses of the left sub-paths [lo, hi] found on one level of the spine, for
  // the `lo` the row was last used with (a stamp per entry, renewed when lo changes).
  struct Row {
    std::int64_t lo = -1;
    std::uint32_t currentStamp = 0;
    std::vector<double> lossDb;
    std::vector<std::uint32_t> stamp;
  };

  // An end of the whole path carries its antenna; an intermediate edge used as an
  // end of a sub-path stands at bare ground level. `last` is the receiver's index.
  double endHeight(std::int64_t index, std::int64_t last) const {
    const double ground = points_[at(index)].groundElevationMeters;
    if (index == 0) return ground + profile_.transmitterAntennaHeightAGL;
    if (index == last) return ground + profile_.receiverAntennaHeightAGL;
    return ground;
  }

  // The loss of the edge found in [lo, hi].
  double edgeLoss(std::int64_t lo, std::int64_t hi, const EdgeScan& edge) const {
    const double x = points_[at(edge.index)].distanceMeters;
    const double d1 = x - points_[at(lo)].distanceMeters;
    const double d2 = points_[at(hi)].distanceMeters - x;
    const double v = KnifeEdgeDiffraction::diffractionParameter(edge.heightAboveLineMeters, d1, d2, lambda_);
    return KnifeEdgeDiffraction::diffractionLossDb(v);
  }

  // The highest point strictly between lo and hi that rises above their line (the
  // lowest index among equal heights), or none. Precondition: hi − lo >= 2.
  EdgeScan mainEdge(std::int64_t lo, std::int64_t hi, std::int64_t last, std::int64_t hint) {
    const EdgeLine line{points_[at(lo)].distanceMeters, points_[at(hi)].distanceMeters, endHeight(lo, last),
                        endHeight(hi, last)};
    const std::int64_t from = lo + 1;
    const std::int64_t to = hi;
    // Starting at height 0 keeps only points above the line, the only ones charged.
    const EdgeScan aboveLine{0.0, -1};
    if (!blocks_.usable()) {
      return scanEdge(points_, from, to, line, aboveLine, kernel_);
    }
    const LineTerms terms = BlockBounds::termsOf(line);
    if (to - from <= pointBoundPoints_) {
      return boundedPointByPoint(from, to, line, terms);
    }
    double evaluated = -largestDouble;
    if (hint >= from && hint < to) {
      const EdgeScan s = scanEdge(points_, hint, hint + 1, line, {}, kernel_);
      if (s.index >= 0) evaluated = s.heightAboveLineMeters;
    }
    const PointRange likeliest = blocks_.likeliestBlock(from, to, terms);
    const EdgeScan likeliestScan = scanEdge(points_, likeliest.first, likeliest.end, line, {}, kernel_);
    if (likeliestScan.index >= 0) evaluated = std::max(evaluated, likeliestScan.heightAboveLineMeters);

    EdgeScan scan = aboveLine;
    const auto skips = [&](double bound, const PointRange&, bool) {
      return bound < evaluated || bound <= scan.heightAboveLineMeters;
    };
    blocks_.walk(from, to, terms, skips, [&](const PointRange& block) {
      if (block.first == likeliest.first) {
        if (likeliestScan.index >= 0 && likeliestScan.heightAboveLineMeters > scan.heightAboveLineMeters) {
          scan = likeliestScan;
        }
        return;
      }
      scan = scanEdge(points_, block.first, block.end, line, scan, kernel_);
    });
    return scan;
  }

  // mainEdge over a short range: the bound of every point (cheap: no division),
  // then the exact h of the point with the highest bound. Each point's h lies below
  // its bound, so when every other bound lies below that h, no other point is
  // higher or as high, and that point is the scan's answer; and when no bound is
  // above 0, no point rises above the line. Otherwise (near-ties, which flat or
  // symmetric ground gives) the points whose bound reaches the highest h known,
  // and the running best, are scanned in order, as the block walk does.
  EdgeScan boundedPointByPoint(std::int64_t from, std::int64_t to, const EdgeLine& line, const LineTerms& terms) {
    const EdgeScan aboveLine{0.0, -1};
    const TwoHighest bounds = blocks_.twoHighest(from, to, terms, kernel_);
    if (bounds.index < 0) return scanEdge(points_, from, to, line, aboveLine, kernel_);
    if (!(bounds.highest > 0.0)) return aboveLine;
    const EdgeScan top = scanEdge(points_, bounds.index, bounds.index + 1, line, {}, ScanKernel::plain);
    if (top.index >= 0 && bounds.second < top.heightAboveLineMeters) {
      return top.heightAboveLineMeters > 0.0 ? top : aboveLine;
    }
    const double evaluated = top.index >= 0 ? top.heightAboveLineMeters : -largestDouble;
    EdgeScan scan = aboveLine;
    for (std::int64_t i = from; i < to; ++i) {
      const double bound = blocks_.pointBound(i, terms);
      if (bound < evaluated || bound <= scan.heightAboveLineMeters) continue;
      scan = scanEdge(points_, i, i + 1, line, scan, ScanKernel::plain);
    }
    return scan;
  }

  // The model's recursion over [lo, hi], for a sub-path away from the spine.
  double search(std::int64_t lo, std::int64_t hi, std::int64_t depth, std::int64_t last) {
    if (hi - lo < 2) return 0.0;
    if (!(points_[at(hi)].distanceMeters - points_[at(lo)].distanceMeters > 0.0)) return 0.0;
    const EdgeScan edge = mainEdge(lo, hi, last, -1);
    if (edge.index < 0) return 0.0;
    const double loss = edgeLoss(lo, hi, edge);
    if (depth <= 0) return loss;
    return loss + search(lo, edge.index, depth - 1, last) + search(edge.index, hi, depth - 1, last);
  }

  // The left sub-path [lo, hi] at one level of the spine, kept in that level's row.
  double leftLoss(std::size_t level, std::int64_t lo, std::int64_t hi, std::int64_t depth, std::int64_t last) {
    Row& row = rows_[level];
    if (row.lo != lo || row.currentStamp == std::numeric_limits<std::uint32_t>::max()) {
      if (row.currentStamp == std::numeric_limits<std::uint32_t>::max()) {
        std::fill(row.stamp.begin(), row.stamp.end(), 0);
        row.currentStamp = 0;
      }
      row.lo = lo;
      ++row.currentStamp;
    }
    if (row.stamp[at(hi)] != row.currentStamp) {
      row.lossDb[at(hi)] = search(lo, hi, depth, last);
      row.stamp[at(hi)] = row.currentStamp;
    }
    return row.lossDb[at(hi)];
  }

  // The recursion over [lo, k] on the spine of prefix k.
  void spine(std::int64_t lo, std::int64_t k, std::int64_t depth, std::size_t level, std::span<SpineStep> steps) {
    SpineStep& step = steps[level];
    step = {};
    if (k - lo < 2) return;
    if (!(points_[at(k)].distanceMeters - points_[at(lo)].distanceMeters > 0.0)) return;
    const EdgeScan edge = mainEdge(lo, k, k, hints_[level]);
    if (edge.index < 0) return;
    hints_[level] = edge.index;
    // The distances edgeLoss measures the edge at.
    const double x = points_[at(edge.index)].distanceMeters;
    step.hasEdge = true;
    step.heightAboveLineMeters = edge.heightAboveLineMeters;
    step.d1 = x - points_[at(lo)].distanceMeters;
    step.d2 = points_[at(k)].distanceMeters - x;
    step.last = depth <= 0;
    if (step.last) return;
    // The left sub-path never reaches the receiver at k, whichever k: no `last` in it.
    step.leftLossDb = leftLoss(level, lo, edge.index, depth - 1, -1);
    spine(edge.index, k, depth - 1, level + 1, steps);
  }

  TerrainProfileView profile_;
  std::span<const TerrainProfilePoint> points_;
  BlockBounds blocks_;
  ScanKernel kernel_;
  std::int64_t pointBoundPoints_;
  std::int64_t depth_;
  double lambda_;
  std::size_t levels_;
  std::vector<std::int64_t> hints_;
  std::vector<Row> rows_;
};

}  // namespace

void scanClearanceOfEveryPrefix(const TerrainProfileView& profile, std::span<ClearanceScan> clearances,
                                ScanKernel kernel, const PrefixScanTuning& tuning) {
  VANTOREL_PRECONDITION(clearances.size() == profile.points.size(), "one clearance per point of the profile");
  if (clearances.empty()) return;
  clearances[0] = {};
  ClearancePrefixes prefixes(profile, kernel, tuning);
  std::int64_t hint = -1;
  for (std::size_t k = 1; k < clearances.size(); ++k) {
    clearances[k] = prefixes.prefix(static_cast<std::int64_t>(k), hint);
    if (clearances[k].index >= 0) hint = clearances[k].index;
  }
}

void diffractionLossOfEveryPrefix(const TerrainProfileView& profile, std::int64_t depth, std::span<double> lossesDb,
                                  ScanKernel kernel, const PrefixScanTuning& tuning) {
  VANTOREL_PRECONDITION(lossesDb.size() == profile.points.size(), "one loss per point of the profile");
  if (lossesDb.empty()) return;
  lossesDb[0] = 0.0;
  DiffractionPrefixes prefixes(profile, depth, kernel, tuning);
  // Searched in runs of prefixes, then their losses taken (see searchPrefix).
  constexpr std::size_t run = 32;
  const std::size_t perPrefix = prefixes.stepsPerPrefix();
  std::vector<DiffractionPrefixes::SpineStep> steps(run * perPrefix);
  for (std::size_t first = 1; first < lossesDb.size(); first += run) {
    const std::size_t end = std::min(lossesDb.size(), first + run);
    for (std::size_t k = first; k < end; ++k) {
      prefixes.searchPrefix(static_cast<std::int64_t>(k), std::span(steps).subspan((k - first) * perPrefix, perPrefix));
    }
    for (std::size_t k = first; k < end; ++k) {
      lossesDb[k] = prefixes.lossOf(std::span(steps).subspan((k - first) * perPrefix, perPrefix));
    }
  }
}

}  // namespace vantorel::scan
