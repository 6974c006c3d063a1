#include "core/engine/itm/LongleyRicePrefixes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

#include "core/engine/itm/LongleyRice.h"
#include "core/support/Precondition.h"

// Why every shortcut gives the plain prediction's bits
// ----------------------------------------------------
// A prefix's prediction is itm::predict, the very code pointToPoint runs, with the
// same settings' constants (worked out once: they are the same numbers for every
// prefix). What differs is how four of its inputs are found:
//
// - The general elevation sums the heights skipped … k − skipped in index order,
//   starting from 0. While `skipped` (⌊0.1 k⌋) stays the same from one prefix to the
//   next, the next sum is the previous one with the new heights added after it: the
//   same additions in the same order, so the same double. When it changes, the sum
//   starts again from 0.
//
// - A fitted line's two sums (itm::fitSums) depend on the heights and the two
//   indices it runs between alone, not on the spacing or the path's length; sums of
//   the same pair of indices are kept and used again as they are. The rest of the
//   fit (its range, and the line's ends) is worked out for every prefix as before.
//
// - A horizon is the first point (counted from its terminal) of the greatest
//   elevation angle above the angle toward the other terminal, each angle computed as
//   ((g − t) / x) − (γe / 2) x, with g the point's ground, t the terminal's height
//   and x its distance from the terminal, x = i s (the transmitter's) or
//   (k − i) s (the receiver's) for spacing s > 0 and γe >= 0. Over a run of points
//   a ... b whose largest ground is G, the same operations on
//   (G − t), divided by the run's nearest x when G − t >= 0 and by its farthest
//   when G − t < 0, less (γe / 2) times the nearest x, give a number at least as
//   large as every angle computed in the run: each operation, rounded to nearest,
//   is monotonic in its operands (G − t >= g − t; a quotient of a non-negative
//   numerator is largest at the smallest positive divisor, of a negative one at the
//   largest; (γe / 2) x grows with x), so the inequalities of the exact values hold
//   for the rounded ones. No margin is needed: the bound is made of the same
//   roundings as the angles it bounds. A run is skipped when its bound is below the
//   angle of a point already evaluated (then no point of it is the greatest, nor
//   equals it), or not above the greatest angle so far of the scan in order (then no
//   point of it replaces that, the comparison being strict). The point evaluated
//   first is the one where the previous prefix found its horizon: the transmitter's
//   horizon moves only when a new point rises above it, and a receiver a little
//   further on is mostly hidden by the same ridge.
//
// - Δh's deciles are the decile-th largest and decile-th smallest of the deviations
//   (itm::interdecileRange selects them in place; the decile-th smallest of what is
//   left below the decile largest is the decile-th smallest of all, there being at
//   least twice the decile's rank of them). With any threshold t, if at least
//   `decile` deviations are >= t, the decile-th largest of all is the decile-th
//   largest of those: the decile largest are all >= it, so it is >= t too. The
//   threshold is guessed from every eighth deviation; when too few are past it, the
//   selection is done over all of them as before. Numbers that compare equal have
//   the same bits, so which of them a selection picks does not matter, except for
//   0 and −0: a decile that is zero is selected as before, over all the deviations
//   in their order. So among those past the threshold the decile is found by any
//   exact means (rankFromTop): split once more at the previous prefix's decile,
//   which leaves it a rank of one or a few from one end of one side, and take that
//   rank by keeping the few most extreme values seen, branch-free.
//
// The horizon bounds and the deciles' guesses take finite heights: a profile with a
// height that is not finite or above a million metres in size is predicted plainly.

namespace vantorel::LongleyRice {

namespace {

constexpr int blockSize = 16;
constexpr int superblockSize = 8;  // blocks
constexpr int superSpan = blockSize * superblockSize;
constexpr double largestUsableHeightMeters = 1e6;
// The deviations' thresholds: the previous prefix's deciles moved outwards by this
// share of their range, or else a subsample of every eighth deviation, taken only
// from this many on (under it, a selection over all of them costs no more).
constexpr double guessWidening = 0.03;
constexpr int smallestSubsampledSelection = 100;
constexpr int subsampleStride = 8;

std::size_t at(int index) { return static_cast<std::size_t>(index); }

// The order of the values a selection ranks: the largest first (std::greater) or
// the smallest first (std::less), with the pair of min and max that puts the one of
// two that comes first ahead: std::max and std::min, which compile to one
// instruction each and so carry no branch on the values.
template <class Before>
struct RankOrder;
template <>
struct RankOrder<std::greater<>> {
  static double first(double a, double b) { return std::max(a, b); }
  static double second(double a, double b) { return std::min(a, b); }
  static constexpr double none = -std::numeric_limits<double>::infinity();
};
template <>
struct RankOrder<std::less<>> {
  static double first(double a, double b) { return std::min(a, b); }
  static double second(double a, double b) { return std::max(a, b); }
  static constexpr double none = std::numeric_limits<double>::infinity();
};

// The rank-th value (1: the first, at most 4) of values[0 … count) in the order of
// `Before`, keeping the four first seen sorted: each value is carried down them by
// min and max. A selection's data-dependent branches, mispredicted about every other
// time, cost more on a few dozen values.
template <class Before>
double rankedFirst(const double* values, int count, int rank) {
  using Order = RankOrder<Before>;
  double k0 = Order::none;
  double k1 = Order::none;
  double k2 = Order::none;
  double k3 = Order::none;
  for (int i = 0; i < count; ++i) {
    double carried = values[i];
    const double n0 = Order::first(carried, k0);
    carried = Order::second(carried, k0);
    const double n1 = Order::first(carried, k1);
    carried = Order::second(carried, k1);
    const double n2 = Order::first(carried, k2);
    carried = Order::second(carried, k2);
    k3 = Order::first(carried, k3);
    k0 = n0;
    k1 = n1;
    k2 = n2;
  }
  return rank == 1 ? k0 : rank == 2 ? k1 : rank == 3 ? k2 : k3;
}

// The rank-th value (1: the first) of values[0 … count) in the order of `Before`;
// the order of `values` may change. Precondition: 1 <= rank <= count.
template <class Before>
double rankFromTop(double* values, int count, int rank) {
  if (rank <= 4) return rankedFirst<Before>(values, count, rank);
  std::nth_element(values, values + (rank - 1), values + count, Before());
  return values[rank - 1];
}

// The order of `Before` turned round.
template <class Before>
using Reversed = std::conditional_t<std::is_same_v<Before, std::greater<>>, std::less<>, std::greater<>>;

// The rank-th value in the order of `Before` (std::greater: the rank-th largest)
// of values[0 … count), split first at `pivot` (a guess of it, the previous
// prefix's decile) into those at or before it and those after, one of which holds
// it a rank of one or a few from the pivot's end. `scratch` holds count values; the
// order of `values` may change. Precondition: 1 <= rank <= count.
template <class Before>
double rankedNear(double* values, int count, int rank, double pivot, double* scratch) {
  const Before before;
  int nearCount = 0;
  int farCount = 0;
  for (int i = 0; i < count; ++i) {
    const double v = values[i];
    const bool near = !before(pivot, v);  // for std::greater: v >= pivot
    // Written always, kept when counted: inside both buffers.
    values[nearCount] = v;
    scratch[farCount] = v;
    nearCount += near ? 1 : 0;
    farCount += near ? 0 : 1;
  }
  if (nearCount >= rank) {
    // The rank-th of the near side, counted from its other end, the pivot's.
    return rankFromTop<Reversed<Before>>(values, nearCount, nearCount - rank + 1);
  }
  return rankFromTop<Before>(scratch, farCount, rank - nearCount);
}

// The angle bound of a run of points whose largest ground is `highestGround`
// (see above): the operations of itm::elevationAngleRadians.
double angleBound(double highestGround, double terminalMeters, double nearestX, double farthestX,
                  double halfCurvature) {
  const double rise = highestGround - terminalMeters;
  return (rise >= 0.0 ? rise / nearestX : rise / farthestX) - halfCurvature * nearestX;
}

}  // namespace

// The searches of itm::analyseTerrain for prefix k of the sweep's profile.
class PrefixSweep::Searches {
 public:
  Searches(PrefixSweep& sweep, int intervals, double spacingMeters)
      : sweep_(sweep), heights_(sweep.heights_.data()), intervals_(intervals), spacingMeters_(spacingMeters) {}

  itm::Horizons horizons(const std::array<double, 2>& structuralHeightMeters, double effectiveCurvaturePerMeter) {
    const auto heights = [h = heights_](int i) { return h[i]; };
    const itm::HorizonGeometry g = itm::horizonGeometry(heights, intervals_, spacingMeters_, structuralHeightMeters,
                                                        effectiveCurvaturePerMeter);
    if (!(g.halfCurvature >= 0.0) || !std::isfinite(g.halfCurvature)) {
      return itm::findHorizons(heights, intervals_, spacingMeters_, structuralHeightMeters,
                               effectiveCurvaturePerMeter);
    }
    itm::Horizons horizons = itm::unobstructedHorizons(g);
    searchTransmitterHorizon(g, horizons);
    searchReceiverHorizon(g, horizons);
    return horizons;
  }

  // itm::terrainIrregularityMeters with its three passes (resampling, the trend's
  // sums, the detrending) in one loop and the decile selection of
  // interdecileRange below; the same operations on the same values in the same
  // order. One change: the resampling's ⌊position⌋ clamped to 0 … k − 1 is taken
  // as the position clamped to [0, k − 1] and truncated, which is the same whole
  // number for every position (truncation and ⌊⌋ agree from 0 on, and both clamps
  // send every smaller position to 0 and every larger one to k − 1).
  double irregularityMeters(double fromMeters, double toMeters) {
    itm::IrregularityGrid grid;
    if (!itm::irregularityGrid(spacingMeters_, fromMeters, toMeters, grid)) {
      return 0.0;
    }
    const double* const h = heights_;
    const double lastBelow = intervals_ - 1;
    const auto resampled = [&grid, h, lastBelow](int j) {
      const double position = grid.firstIndex + j * grid.step;
      const int below = static_cast<int>(std::min(std::max(position, 0.0), lastBelow));
      const double fraction = position - below;
      return h[below] + (h[below + 1] - h[below]) * fraction;
    };
    const int count = grid.count;
    double* const samples = sweep_.samples_.data();
    // itm::fitSums over the samples 0 … count − 1, each made as it is added.
    const double first = resampled(0);
    const double last = resampled(count - 1);
    samples[0] = first;
    samples[count - 1] = last;
    double x = -0.5 * (static_cast<double>(count - 1) - 0.0);
    double sum = 0.5 * (first + last);
    double moment = 0.5 * (first - last) * x;
    for (int j = 1; j < count - 1; ++j) {
      x += 1.0;
      const double v = resampled(j);
      samples[j] = v;
      sum += v;
      moment += v * x;
    }
    // itm::detrend's operations, each deviation put aside on the way when it lies past
    // a threshold of the first guess (see interdecileRange): one pass for both.
    const itm::LineEnds trend = itm::sampleTrend({sum, moment}, count);
    const double trendStep = (trend.atEndMeters - trend.atStartMeters) / (count - 1);
    const Thresholds guess = previousDecilesWidened();
    double* const upper = sweep_.upper_.data();
    double* const lower = sweep_.lower_.data();
    int upperCount = 0;
    int lowerCount = 0;
    for (int j = 0; j < count; ++j) {
      const double v = samples[j] - (trend.atStartMeters + j * trendStep);
      samples[j] = v;
      // Written always, kept when counted: index j at most, inside the buffers.
      upper[upperCount] = v;
      upperCount += v >= guess.upper ? 1 : 0;
      lower[lowerCount] = v;
      lowerCount += v <= guess.lower ? 1 : 0;
    }
    const double range = guess.valid && selectDeciles(upperCount, lowerCount, grid.decile)
                             ? sweep_.previousUpperDecile_ - sweep_.previousLowerDecile_
                             : interdecileRange(samples, count, grid.decile);
    return range / itm::irregularityFraction(toMeters - fromMeters);
  }

  itm::LineEnds line(double fromMeters, double toMeters) {
    const itm::FitRange range = itm::fitRange(intervals_, spacingMeters_, fromMeters, toMeters);
    for (const FitMemo& memo : sweep_.fits_) {
      if (memo.begin == range.begin && memo.end == range.end) {
        return itm::lineEnds({memo.sum, memo.moment}, range, intervals_);
      }
    }
    const auto heights = [h = heights_](int i) { return h[i]; };
    const itm::FitSums sums = itm::fitSums(heights, range.begin, range.end);
    sweep_.fits_[at(sweep_.nextFit_)] = {range.begin, range.end, sums.sum, sums.moment};
    sweep_.nextFit_ = (sweep_.nextFit_ + 1) % static_cast<int>(sweep_.fits_.size());
    return itm::lineEnds(sums, range, intervals_);
  }

 private:
  double angleFromTransmitter(int i, const itm::HorizonGeometry& g) const {
    return itm::elevationAngleRadians(heights_[i], g.transmitterMeters, i * spacingMeters_, g.halfCurvature);
  }
  double angleFromReceiver(int i, const itm::HorizonGeometry& g) const {
    return itm::elevationAngleRadians(heights_[i], g.receiverMeters, (intervals_ - i) * spacingMeters_,
                                      g.halfCurvature);
  }

  // Points 1 … k − 1 from the transmitter outwards, as itm::findHorizons scans them.
  void searchTransmitterHorizon(const itm::HorizonGeometry& g, itm::Horizons& horizons) {
    const int first = 1;
    const int last = intervals_ - 1;
    int& hint = sweep_.horizonHints_[0];
    double evaluated = -std::numeric_limits<double>::infinity();
    if (hint >= first && hint <= last) evaluated = angleFromTransmitter(hint, g);
    double best = horizons.elevationAngleRadians[0];
    int bestIndex = -1;
    const auto skips = [&](double highestGround, int a, int b) {
      const double bound = angleBound(highestGround, g.transmitterMeters, a * spacingMeters_, b * spacingMeters_,
                                      g.halfCurvature);
      return bound < evaluated || bound <= best;
    };
    for (int s = first / superSpan; first <= last && s <= last / superSpan; ++s) {
      const int superFirst = std::max(s * superSpan, first);
      const int superLast = std::min(s * superSpan + superSpan - 1, last);
      if (skips(sweep_.superblockMaxima_[at(s)], superFirst, superLast)) continue;
      for (int b = superFirst / blockSize; b <= superLast / blockSize; ++b) {
        const int blockFirst = std::max(b * blockSize, superFirst);
        const int blockLast = std::min(b * blockSize + blockSize - 1, superLast);
        if (skips(sweep_.blockMaxima_[at(b)], blockFirst, blockLast)) continue;
        for (int i = blockFirst; i <= blockLast; ++i) {
          const double angle = angleFromTransmitter(i, g);
          if (angle > best) {
            best = angle;
            bestIndex = i;
          }
        }
      }
    }
    hint = bestIndex;
    if (bestIndex >= 0) {
      horizons.elevationAngleRadians[0] = best;
      horizons.distanceMeters[0] = bestIndex * spacingMeters_;
    }
  }

  // Points k − 1 … 1 from the receiver outwards, as itm::findHorizons scans them.
  void searchReceiverHorizon(const itm::HorizonGeometry& g, itm::Horizons& horizons) {
    const int first = 1;
    const int last = intervals_ - 1;
    int& hint = sweep_.horizonHints_[1];
    double evaluated = -std::numeric_limits<double>::infinity();
    if (hint >= first && hint <= last) evaluated = angleFromReceiver(hint, g);
    double best = horizons.elevationAngleRadians[1];
    int bestIndex = -1;
    const auto skips = [&](double highestGround, int a, int b) {
      const double bound = angleBound(highestGround, g.receiverMeters, (intervals_ - b) * spacingMeters_,
                                      (intervals_ - a) * spacingMeters_, g.halfCurvature);
      return bound < evaluated || bound <= best;
    };
    for (int s = last / superSpan; first <= last && s >= first / superSpan; --s) {
      const int superFirst = std::max(s * superSpan, first);
      const int superLast = std::min(s * superSpan + superSpan - 1, last);
      if (skips(sweep_.superblockMaxima_[at(s)], superFirst, superLast)) continue;
      for (int b = superLast / blockSize; b >= superFirst / blockSize; --b) {
        const int blockFirst = std::max(b * blockSize, superFirst);
        const int blockLast = std::min(b * blockSize + blockSize - 1, superLast);
        if (skips(sweep_.blockMaxima_[at(b)], blockFirst, blockLast)) continue;
        for (int i = blockLast; i >= blockFirst; --i) {
          const double angle = angleFromReceiver(i, g);
          if (angle > best) {
            best = angle;
            bestIndex = i;
          }
        }
      }
    }
    hint = bestIndex;
    if (bestIndex >= 0) {
      horizons.elevationAngleRadians[1] = best;
      horizons.distanceMeters[1] = (intervals_ - bestIndex) * spacingMeters_;
    }
  }

  struct Thresholds {
    bool valid = false;
    double upper = std::numeric_limits<double>::infinity();
    double lower = -std::numeric_limits<double>::infinity();
  };

  // The first guess of the deciles' thresholds (see above): the previous prefix's
  // deciles widened a little (consecutive prefixes measure nearly the same
  // stretch); none before a prefix has measured them. Without a guess the
  // thresholds let no deviation past.
  Thresholds previousDecilesWidened() const {
    const double previousRange = sweep_.previousUpperDecile_ - sweep_.previousLowerDecile_;
    if (!(previousRange > 0.0)) return {};
    const double widening = guessWidening * previousRange;
    return {true, sweep_.previousUpperDecile_ - widening, sweep_.previousLowerDecile_ + widening};
  }

  // itm::interdecileRange's result, picked from the deviations past thresholds
  // (see above) once the first guess has failed: ones guessed from every eighth
  // deviation, then none. `deviations` keeps its order until the last.
  double interdecileRange(double* deviations, int count, int decile) {
    if (count >= smallestSubsampledSelection) {
      double* const subsample = sweep_.subsample_.data();
      int taken = 0;
      for (int j = 0; j < count; j += subsampleStride) {
        subsample[taken++] = deviations[j];
      }
      // The rank in the subsample whose share of it is 1.6 times the decile's share
      // of all the deviations (rounded up): the thresholds then leave about 1.6
      // times the decile's rank past them, and rarely fewer than it.
      const int rank = std::min(taken, (8 * decile * taken + 5 * count - 1) / (5 * count));
      std::nth_element(subsample, subsample + (rank - 1), subsample + taken, std::greater<>());
      const double upperThreshold = subsample[rank - 1];
      std::nth_element(subsample, subsample + (rank - 1), subsample + taken, std::less<>());
      if (selectDeciles(deviations, count, decile, upperThreshold, subsample[rank - 1])) {
        return sweep_.previousUpperDecile_ - sweep_.previousLowerDecile_;
      }
    }
    const double range = itm::interdecileRange(deviations, count, decile);
    // The selection leaves the two deciles where it found them.
    sweep_.previousUpperDecile_ = deviations[decile - 1];
    sweep_.previousLowerDecile_ = deviations[count - decile];
    return range;
  }

  // The decile-th largest of the deviations >= upperThreshold and the decile-th
  // smallest of those <= lowerThreshold, into previousUpperDecile_ and
  // previousLowerDecile_; false, changing nothing, when either has too few or a
  // decile would be zero.
  bool selectDeciles(const double* deviations, int count, int decile, double upperThreshold,
                     double lowerThreshold) {
    double* const upper = sweep_.upper_.data();
    double* const lower = sweep_.lower_.data();
    int upperCount = 0;
    int lowerCount = 0;
    for (int j = 0; j < count; ++j) {
      const double v = deviations[j];
      // Written always, kept when counted: index j at most, inside the buffers.
      upper[upperCount] = v;
      upperCount += v >= upperThreshold ? 1 : 0;
      lower[lowerCount] = v;
      lowerCount += v <= lowerThreshold ? 1 : 0;
    }
    return selectDeciles(upperCount, lowerCount, decile);
  }

  // The same over the deviations already put in upper_ (upperCount of them) and
  // lower_ (lowerCount).
  bool selectDeciles(int upperCount, int lowerCount, int decile) {
    double* const upper = sweep_.upper_.data();
    double* const lower = sweep_.lower_.data();
    if (upperCount < decile || lowerCount < decile) {
      return false;
    }
    double* const scratch = sweep_.subsample_.data();
    const double upperDecile =
        rankedNear<std::greater<>>(upper, upperCount, decile, sweep_.previousUpperDecile_, scratch);
    const double lowerDecile =
        rankedNear<std::less<>>(lower, lowerCount, decile, sweep_.previousLowerDecile_, scratch);
    if (upperDecile == 0.0 || lowerDecile == 0.0) {
      return false;
    }
    sweep_.previousUpperDecile_ = upperDecile;
    sweep_.previousLowerDecile_ = lowerDecile;
    return true;
  }

  PrefixSweep& sweep_;
  const double* heights_;
  int intervals_;
  double spacingMeters_;
};

PrefixSweep::PrefixSweep(const LongleyRiceSettings& settings, const TerrainProfileView& profile)
    : settings_(settings),
      profile_(profile),
      constants_(itm::predictionConstants(settings, profile.frequencyMHz)) {
  const auto& points = profile.points;
  VANTOREL_PRECONDITION(points.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()),
                        "a Longley-Rice profile holds at most INT_MAX points");
  const std::size_t n = points.size();
  usesShortcuts_ = true;
  heights_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    heights_[i] = points[i].groundElevationMeters;
    usesShortcuts_ = usesShortcuts_ && std::fabs(heights_[i]) <= largestUsableHeightMeters;  // false for NaN
  }
  if (!usesShortcuts_) return;
  const std::size_t blocks = (n + blockSize - 1) / blockSize;
  blockMaxima_.assign(blocks, -std::numeric_limits<double>::infinity());
  superblockMaxima_.assign((blocks + superblockSize - 1) / superblockSize, -std::numeric_limits<double>::infinity());
  for (std::size_t i = 0; i < n; ++i) {
    double& block = blockMaxima_[i / blockSize];
    block = std::max(block, heights_[i]);
    double& superblock = superblockMaxima_[i / superSpan];
    superblock = std::max(superblock, heights_[i]);
  }
}

LongleyRiceResult PrefixSweep::prefix(std::int64_t k) {
  VANTOREL_PRECONDITION(k >= 1 && static_cast<std::size_t>(k) < profile_.points.size() && k > previous_,
                        "prefixes are swept in rising order within the profile");
  previous_ = k;
  if (!usesShortcuts_) {
    return pointToPoint(settings_, profile_.truncated(k));
  }
  const int intervals = static_cast<int>(k);
  const double spacingMeters = profile_.points[at(intervals)].distanceMeters / intervals;
  VANTOREL_PRECONDITION(spacingMeters > 0.0, "a Longley-Rice path must have a length");

  // The general elevation (itm::generalElevationMeters), its sum carried on.
  const int skipped = static_cast<int>(0.1 * intervals);
  const int last = intervals - skipped;
  if (skipped != elevationSkipped_ || last < elevationLast_) {
    elevationSkipped_ = skipped;
    elevationLast_ = skipped - 1;
    elevationSum_ = 0.0;
  }
  for (int i = elevationLast_ + 1; i <= last; ++i) {
    elevationSum_ += heights_[at(i)];
  }
  elevationLast_ = last;
  const double generalElevation = elevationSum_ / (intervals - 2 * skipped + 1);

  const auto heights = [h = heights_.data()](int i) { return h[i]; };
  Searches searches(*this, intervals, spacingMeters);
  return itm::predict(settings_, constants_, profile_.frequencyMHz, profile_.transmitterAntennaHeightAGL,
                      profile_.receiverAntennaHeightAGL, intervals, spacingMeters, heights, generalElevation,
                      searches);
}

}  // namespace vantorel::LongleyRice
