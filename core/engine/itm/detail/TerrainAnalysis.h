#pragma once

// The point-to-point preparation of the Longley-Rice model (Hufford, "The
// Algorithm", its point-to-point mode): from a profile of equally spaced ground heights to the horizons, the
// effective antenna heights and the terrain irregularity Δh. Templates over the
// height source, so that a profile of points and a plain array of heights are read
// in place without copying; nothing here allocates.
//
// A height source is a callable `double heights(int i)` giving the ground height in
// metres of point i = 0 … intervals; points are `spacingMeters` apart.

#include <algorithm>
#include <array>
#include <cmath>

#include "core/engine/itm/detail/TerrainIrregularity.h"

namespace vantorel::itm {

// The heights at the two ends of the path (x = 0 and x = intervals × spacing) of a
// straight line fitted to part of the profile.
struct LineEnds {
  double atStartMeters = 0.0;
  double atEndMeters = 0.0;
};

// The points a line fit from `fromMeters` to `toMeters` uses (see fitLine): the
// first at or before the start, the first at or after the end, and at least one
// interval; `first` and `last` are their indices as doubles.
struct FitRange {
  double first = 0.0;
  double last = 0.0;
  int begin = 0;
  int end = 0;
};

inline FitRange fitRange(int intervals, double spacingMeters, double fromMeters, double toMeters) {
  const double lastIndex = intervals;
  double first = std::floor(std::max(fromMeters / spacingMeters, 0.0));
  double last = lastIndex - std::floor(std::max(lastIndex - toMeters / spacingMeters, 0.0));
  if (last <= first) {
    first = std::max(first - 1.0, 0.0);
    last = lastIndex - std::max(lastIndex - (last + 1.0), 0.0);
  }
  return {first, last, static_cast<int>(first), static_cast<int>(last)};
}

// The trapezoidal sums of a fit over points begin … end: Σ w h and Σ w h x, with x
// counted from the centre of the range (where the mean and the slope of the fit are
// uncorrelated). They depend on the heights and the two indices alone, not on the
// spacing or the path's length.
struct FitSums {
  double sum = 0.0;
  double moment = 0.0;
};

template <class Heights>
FitSums fitSums(const Heights& heights, int begin, int end) {
  const double span = static_cast<double>(end) - static_cast<double>(begin);
  // −span / 2 is a whole or half number and so is every x after it: x += 1 is exact.
  double x = -0.5 * span;
  double sum = 0.5 * (heights(begin) + heights(end));
  double moment = 0.5 * (heights(begin) - heights(end)) * x;
  for (int i = begin + 1; i < end; ++i) {
    x += 1.0;
    sum += heights(i);
    moment += heights(i) * x;
  }
  return {sum, moment};
}

// The fitted line's heights at the two ends of the path.
inline LineEnds lineEnds(const FitSums& sums, const FitRange& range, int intervals) {
  const double lastIndex = intervals;
  const double span = range.last - range.first;  // intervals covered, at least 1
  const double centre = range.first + 0.5 * span;
  const double mean = sums.sum / span;
  // Σ w x² over the trapezoidal weights w of positions −span/2 … span/2 is
  // span (span² + 2) / 12.
  const double slopePerPoint = sums.moment * 12.0 / ((span * span + 2.0) * span);
  return {mean - slopePerPoint * centre, mean + slopePerPoint * (lastIndex - centre)};
}

// Least-squares line through the profile points from `fromMeters` to `toMeters`
// (widened to whole points: the first point at or before the start, the first at or
// after the end, and to at least one interval). The sum is the trapezoidal rule over
// the points, so the two end points weigh half: the fit approximates the continuous
// least-squares line of the piecewise-linear terrain, not the fit of the samples.
template <class Heights>
LineEnds fitLine(const Heights& heights, int intervals, double spacingMeters, double fromMeters, double toMeters) {
  const FitRange range = fitRange(intervals, spacingMeters, fromMeters, toMeters);
  return lineEnds(fitSums(heights, range.begin, range.end), range, intervals);
}

// The general elevation of the path, from which the surface refractivity is reduced:
// the mean ground height of the middle 80 % of the profile (the points nearest the
// terminals say more about their siting than about the air over the path).
template <class Heights>
double generalElevationMeters(const Heights& heights, int intervals) {
  const int skipped = static_cast<int>(0.1 * intervals);
  double sum = 0.0;
  for (int i = skipped; i <= intervals - skipped; ++i) {
    sum += heights(i);
  }
  return sum / (intervals - 2 * skipped + 1);
}

struct Horizons {
  std::array<double, 2> distanceMeters{};
  std::array<double, 2> elevationAngleRadians{};
};

// What the horizon search of a path measures its angles against: the path's length
// (intervals × spacing), the two antennas above sea level and half the curvature γe.
struct HorizonGeometry {
  double distanceMeters;
  double transmitterMeters;
  double receiverMeters;
  double halfCurvature;
};

template <class Heights>
HorizonGeometry horizonGeometry(const Heights& heights, int intervals, double spacingMeters,
                                const std::array<double, 2>& structuralHeightMeters,
                                double effectiveCurvaturePerMeter) {
  return {intervals * spacingMeters, heights(0) + structuralHeightMeters[0],
          heights(intervals) + structuralHeightMeters[1], 0.5 * effectiveCurvaturePerMeter};
}

// The elevation angle, over the effective earth, at which a terminal at
// `terminalMeters` sees ground of `groundMeters` at distance `x`.
inline double elevationAngleRadians(double groundMeters, double terminalMeters, double x, double halfCurvature) {
  return (groundMeters - terminalMeters) / x - halfCurvature * x;
}

// Each terminal's horizon when no point rises above the line to the other: the
// other terminal itself.
inline Horizons unobstructedHorizons(const HorizonGeometry& g) {
  Horizons horizons;
  horizons.distanceMeters = {g.distanceMeters, g.distanceMeters};
  horizons.elevationAngleRadians = {
      (g.receiverMeters - g.transmitterMeters) / g.distanceMeters - g.halfCurvature * g.distanceMeters,
      (g.transmitterMeters - g.receiverMeters) / g.distanceMeters - g.halfCurvature * g.distanceMeters};
  return horizons;
}

// Each terminal's horizon: of all points between the ends, the one seen at the
// greatest elevation angle over the effective earth of curvature γe, or the other
// terminal itself (at the whole path distance) when no point rises above the line to
// it. Each terminal's points are searched from the terminal outwards and the nearer
// of two equal angles wins, so that a reversed profile gives the same horizons.
template <class Heights>
Horizons findHorizons(const Heights& heights, int intervals, double spacingMeters,
                      const std::array<double, 2>& structuralHeightMeters, double effectiveCurvaturePerMeter) {
  const HorizonGeometry g =
      horizonGeometry(heights, intervals, spacingMeters, structuralHeightMeters, effectiveCurvaturePerMeter);
  Horizons horizons = unobstructedHorizons(g);
  for (int i = 1; i < intervals; ++i) {
    const double x = i * spacingMeters;
    const double angle = elevationAngleRadians(heights(i), g.transmitterMeters, x, g.halfCurvature);
    if (angle > horizons.elevationAngleRadians[0]) {
      horizons.elevationAngleRadians[0] = angle;
      horizons.distanceMeters[0] = x;
    }
  }
  for (int i = intervals - 1; i > 0; --i) {
    const double x = (intervals - i) * spacingMeters;
    const double angle = elevationAngleRadians(heights(i), g.receiverMeters, x, g.halfCurvature);
    if (angle > horizons.elevationAngleRadians[1]) {
      horizons.elevationAngleRadians[1] = angle;
      horizons.distanceMeters[1] = x;
    }
  }
  return horizons;
}

// The most points the irregularity is ever measured at (10 × 25 − 5).
inline constexpr int maximumIrregularitySamples = 245;

// Where Δh is measured between `fromMeters` and `toMeters`: `count` = 10 k − 5
// equally spaced positions (k, the decile's rank, from 4 to 25, growing with the
// number of profile intervals covered), `step` profile intervals apart from
// `firstIndex` on. Under two intervals there is nothing to measure: none.
struct IrregularityGrid {
  double firstIndex = 0.0;
  double step = 0.0;
  int decile = 0;
  int count = 0;
};

inline bool irregularityGrid(double spacingMeters, double fromMeters, double toMeters, IrregularityGrid& grid) {
  const double firstIndex = fromMeters / spacingMeters;
  const double lastIndex = toMeters / spacingMeters;
  if (lastIndex - firstIndex < 2.0) {
    return false;
  }
  grid.firstIndex = firstIndex;
  grid.decile = std::clamp(static_cast<int>(0.1 * (lastIndex - firstIndex + 8.0)), 4, 25);
  grid.count = 10 * grid.decile - 5;
  grid.step = (lastIndex - firstIndex) / (grid.count - 1);
  return true;
}

// The profile's height at the grid's position j, linearly interpolated.
template <class Heights>
double resampledHeight(const Heights& heights, int intervals, const IrregularityGrid& grid, int j) {
  const double position = grid.firstIndex + j * grid.step;
  // Rounding may carry the last position a hair past the end: the last interval
  // then extends a little, as a straight line would.
  const int below = std::clamp(static_cast<int>(std::floor(position)), 0, intervals - 1);
  const double fraction = position - below;
  return heights(below) + (heights(below + 1) - heights(below)) * fraction;
}

// The straight line fitted to `count` resampled heights, as the trend detrend()
// takes away, from their trapezoidal sums.
inline LineEnds sampleTrend(const FitSums& sums, int count) {
  return lineEnds(sums, fitRange(count - 1, 1.0, 0.0, count - 1.0), count - 1);
}

// Takes the fitted straight line `trend` away from `count` resampled heights.
inline void detrend(double* samples, int count, const LineEnds& trend) {
  const double trendStep = (trend.atEndMeters - trend.atStartMeters) / (count - 1);
  for (int j = 0; j < count; ++j) {
    samples[j] -= trend.atStartMeters + j * trendStep;
  }
}

// The interdecile range of `count` deviations: the decile-th largest less the
// decile-th smallest, by selection in place (the order of `samples` changes).
inline double interdecileRange(double* samples, int count, int decile) {
  double* const begin = samples;
  double* const end = begin + count;
  // The decile-th largest, then the decile-th smallest among the values below it.
  std::nth_element(begin, begin + (decile - 1), end, [](double a, double b) { return a > b; });
  const double upperDecile = begin[decile - 1];
  std::nth_element(begin + decile, end - decile, end, [](double a, double b) { return a > b; });
  const double lowerDecile = *(end - decile);
  return upperDecile - lowerDecile;
}

// Δh, the terrain irregularity parameter, between `fromMeters` and `toMeters`: the
// profile is resampled there (irregularityGrid), a straight line fitted to the
// samples is taken away, and the interdecile range of what is left is scaled up to
// the asymptotic value of a very long path (irregularityFraction). Under two
// intervals there is nothing to measure and Δh is 0.
template <class Heights>
double terrainIrregularityMeters(const Heights& heights, int intervals, double spacingMeters, double fromMeters,
                                 double toMeters) {
  IrregularityGrid grid;
  if (!irregularityGrid(spacingMeters, fromMeters, toMeters, grid)) {
    return 0.0;
  }
  std::array<double, maximumIrregularitySamples> samples;
  for (int j = 0; j < grid.count; ++j) {
    samples[j] = resampledHeight(heights, intervals, grid, j);
  }
  const auto sample = [&samples](int i) { return samples[i]; };
  detrend(samples.data(), grid.count, sampleTrend(fitSums(sample, 0, grid.count - 1), grid.count));
  return interdecileRange(samples.data(), grid.count, grid.decile) / irregularityFraction(toMeters - fromMeters);
}

// The terrain-derived parameters of a path.
struct TerrainAnalysis {
  std::array<double, 2> effectiveHeightMeters{};
  std::array<double, 2> horizonDistanceMeters{};
  std::array<double, 2> horizonAngleRadians{};
  double deltaHMeters = 0.0;
  // No point of the profile hides either terminal from the other.
  bool terminalsInSight = false;
};

// The three searches of the analysis over a profile of `intervals` intervals, each
// read straight from the heights. A prefix sweep (LongleyRicePrefixes.cpp) gives
// the same answers with less work.
template <class Heights>
struct PlainTerrainSearches {
  const Heights& heights;
  int intervals;
  double spacingMeters;

  Horizons horizons(const std::array<double, 2>& structuralHeightMeters, double effectiveCurvaturePerMeter) const {
    return findHorizons(heights, intervals, spacingMeters, structuralHeightMeters, effectiveCurvaturePerMeter);
  }
  double irregularityMeters(double fromMeters, double toMeters) const {
    return terrainIrregularityMeters(heights, intervals, spacingMeters, fromMeters, toMeters);
  }
  LineEnds line(double fromMeters, double toMeters) const {
    return fitLine(heights, intervals, spacingMeters, fromMeters, toMeters);
  }
};

// Horizons, Δh and effective heights of a profile. The effective height of a terminal is its height above a straight line
// fitted to the terrain in front of it, never less than its structural height: over
// the whole stretch between the two foregrounds on a line-of-sight path, over its own
// side up to (nine tenths of the way to) its horizon otherwise. A terminal's
// foreground, left out of both fits and of Δh, is 15 structural heights deep but at
// most a tenth of the way to its horizon. On a line-of-sight path the horizons and
// their angles are then those the area prediction mode would expect of such a
// terrain: the smooth-earth horizon distance shortened by exp(−0.07 √(Δh / he)),
// the effective heights raised if the two would not reach across the path.
// `searches` finds the horizons, Δh and the fitted lines (PlainTerrainSearches).
template <class Heights, class Searches>
TerrainAnalysis analyseTerrain(const Heights& heights, int intervals, double spacingMeters,
                               const std::array<double, 2>& structuralHeightMeters,
                               double effectiveCurvaturePerMeter, Searches& searches) {
  const double distanceMeters = intervals * spacingMeters;
  const Horizons horizons = searches.horizons(structuralHeightMeters, effectiveCurvaturePerMeter);

  TerrainAnalysis terrain;
  terrain.horizonDistanceMeters = horizons.distanceMeters;
  terrain.horizonAngleRadians = horizons.elevationAngleRadians;

  const double fromMeters = std::min(15.0 * structuralHeightMeters[0], 0.1 * horizons.distanceMeters[0]);
  const double toMeters =
      distanceMeters - std::min(15.0 * structuralHeightMeters[1], 0.1 * horizons.distanceMeters[1]);
  terrain.deltaHMeters = searches.irregularityMeters(fromMeters, toMeters);

  // An unobstructed terminal's horizon is the other terminal, so the two horizon
  // distances add up to twice the path; behind terrain they add up to at most the
  // path itself.
  terrain.terminalsInSight = horizons.distanceMeters[0] + horizons.distanceMeters[1] > 1.5 * distanceMeters;

  LineEnds transmitterGround;
  LineEnds receiverGround;
  if (terrain.terminalsInSight) {
    transmitterGround = searches.line(fromMeters, toMeters);
    receiverGround = transmitterGround;
  } else {
    transmitterGround = searches.line(fromMeters, 0.9 * horizons.distanceMeters[0]);
    receiverGround = searches.line(distanceMeters - 0.9 * horizons.distanceMeters[1], toMeters);
  }
  terrain.effectiveHeightMeters = {
      structuralHeightMeters[0] + std::max(heights(0) - transmitterGround.atStartMeters, 0.0),
      structuralHeightMeters[1] + std::max(heights(intervals) - receiverGround.atEndMeters, 0.0)};

  if (terrain.terminalsInSight) {
    const double deltaH = terrain.deltaHMeters;
    auto& he = terrain.effectiveHeightMeters;
    auto& horizon = terrain.horizonDistanceMeters;
    const auto expectedHorizons = [&] {
      for (int j = 0; j < 2; ++j) {
        horizon[j] = std::sqrt(2.0 * he[j] / effectiveCurvaturePerMeter) *
                     std::exp(-0.07 * std::sqrt(deltaH / std::max(he[j], 5.0)));
      }
    };
    expectedHorizons();
    const double reach = horizon[0] + horizon[1];
    if (reach <= distanceMeters) {
      const double raise = (distanceMeters / reach) * (distanceMeters / reach);
      he[0] *= raise;
      he[1] *= raise;
      expectedHorizons();
    }
    for (int j = 0; j < 2; ++j) {
      const double smoothEarthHorizon = std::sqrt(2.0 * he[j] / effectiveCurvaturePerMeter);
      terrain.horizonAngleRadians[j] =
          (0.65 * deltaH * (smoothEarthHorizon / horizon[j] - 1.0) - 2.0 * he[j]) / smoothEarthHorizon;
    }
  }
  return terrain;
}

template <class Heights>
TerrainAnalysis analyseTerrain(const Heights& heights, int intervals, double spacingMeters,
                               const std::array<double, 2>& structuralHeightMeters,
                               double effectiveCurvaturePerMeter) {
  PlainTerrainSearches<Heights> searches{heights, intervals, spacingMeters};
  return analyseTerrain(heights, intervals, spacingMeters, structuralHeightMeters, effectiveCurvaturePerMeter,
                        searches);
}

}  // namespace vantorel::itm
