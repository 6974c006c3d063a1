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

// Least-squares line through the profile points from `fromMeters` to `toMeters`
// (widened to whole points: the first point at or before the start, the first at or
// after the end, and to at least one interval). The sum is the trapezoidal rule over
// the points, so the two end points weigh half: the fit approximates the continuous
// least-squares line of the piecewise-linear terrain, not the fit of the samples.
template <class Heights>
LineEnds fitLine(const Heights& heights, int intervals, double spacingMeters, double fromMeters, double toMeters) {
  const double lastIndex = intervals;
  double first = std::floor(std::max(fromMeters / spacingMeters, 0.0));
  double last = lastIndex - std::floor(std::max(lastIndex - toMeters / spacingMeters, 0.0));
  if (last <= first) {
    first = std::max(first - 1.0, 0.0);
    last = lastIndex - std::max(lastIndex - (last + 1.0), 0.0);
  }
  const int begin = static_cast<int>(first);
  const int end = static_cast<int>(last);
  const double span = last - first;  // intervals covered, at least 1
  const double centre = first + 0.5 * span;

  // Positions are counted from the centre of the fitted range, where the mean and the
  // slope of the fit are uncorrelated.
  double x = -0.5 * span;
  double sum = 0.5 * (heights(begin) + heights(end));
  double moment = 0.5 * (heights(begin) - heights(end)) * x;
  for (int i = begin + 1; i < end; ++i) {
    x += 1.0;
    sum += heights(i);
    moment += heights(i) * x;
  }
  const double mean = sum / span;
  // Σ w x² over the trapezoidal weights w of positions −span/2 … span/2 is
  // span (span² + 2) / 12.
  const double slopePerPoint = moment * 12.0 / ((span * span + 2.0) * span);
  return {mean - slopePerPoint * centre, mean + slopePerPoint * (lastIndex - centre)};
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

// Each terminal's horizon: of all points between the ends, the one seen at the
// greatest elevation angle over the effective earth of curvature γe, or the other
// terminal itself (at the whole path distance) when no point rises above the line to
// it. Each terminal's points are searched from the terminal outwards and the nearer
// of two equal angles wins, so that a reversed profile gives the same horizons.
template <class Heights>
Horizons findHorizons(const Heights& heights, int intervals, double spacingMeters,
                      const std::array<double, 2>& structuralHeightMeters, double effectiveCurvaturePerMeter) {
  const double distanceMeters = intervals * spacingMeters;
  const double transmitterMeters = heights(0) + structuralHeightMeters[0];
  const double receiverMeters = heights(intervals) + structuralHeightMeters[1];
  const double halfCurvature = 0.5 * effectiveCurvaturePerMeter;

  Horizons horizons;
  horizons.distanceMeters = {distanceMeters, distanceMeters};
  horizons.elevationAngleRadians = {
      (receiverMeters - transmitterMeters) / distanceMeters - halfCurvature * distanceMeters,
      (transmitterMeters - receiverMeters) / distanceMeters - halfCurvature * distanceMeters};
  for (int i = 1; i < intervals; ++i) {
    const double x = i * spacingMeters;
    const double angle = (heights(i) - transmitterMeters) / x - halfCurvature * x;
    if (angle > horizons.elevationAngleRadians[0]) {
      horizons.elevationAngleRadians[0] = angle;
      horizons.distanceMeters[0] = x;
    }
  }
  for (int i = intervals - 1; i > 0; --i) {
    const double x = (intervals - i) * spacingMeters;
    const double angle = (heights(i) - receiverMeters) / x - halfCurvature * x;
    if (angle > horizons.elevationAngleRadians[1]) {
      horizons.elevationAngleRadians[1] = angle;
      horizons.distanceMeters[1] = x;
    }
  }
  return horizons;
}

// The most points the irregularity is ever measured at (10 × 25 − 5).
inline constexpr int maximumIrregularitySamples = 245;

// Δh, the terrain irregularity parameter, between `fromMeters` and `toMeters`: the
// profile is resampled there at 10 k − 5 equally spaced points (k from 4 to 25,
// growing with the number of profile intervals covered), a straight line fitted to
// them is taken away, and the interdecile range of what is left (the k-th largest
// less the k-th smallest deviation) is scaled up to the asymptotic value of a very
// long path (irregularityFraction). Under two intervals there is nothing to measure
// and Δh is 0.
template <class Heights>
double terrainIrregularityMeters(const Heights& heights, int intervals, double spacingMeters, double fromMeters,
                                 double toMeters) {
  const double firstIndex = fromMeters / spacingMeters;
  const double lastIndex = toMeters / spacingMeters;
  if (lastIndex - firstIndex < 2.0) {
    return 0.0;
  }
  const int decile = std::clamp(static_cast<int>(0.1 * (lastIndex - firstIndex + 8.0)), 4, 25);
  const int count = 10 * decile - 5;
  const double step = (lastIndex - firstIndex) / (count - 1);

  std::array<double, maximumIrregularitySamples> samples;
  for (int j = 0; j < count; ++j) {
    const double position = firstIndex + j * step;
    // Rounding may carry the last position a hair past the end: the last interval
    // then extends a little, as a straight line would.
    const int below = std::clamp(static_cast<int>(std::floor(position)), 0, intervals - 1);
    const double fraction = position - below;
    samples[j] = heights(below) + (heights(below + 1) - heights(below)) * fraction;
  }

  const auto sample = [&samples](int i) { return samples[i]; };
  const LineEnds trend = fitLine(sample, count - 1, 1.0, 0.0, count - 1.0);
  const double trendStep = (trend.atEndMeters - trend.atStartMeters) / (count - 1);
  for (int j = 0; j < count; ++j) {
    samples[j] -= trend.atStartMeters + j * trendStep;
  }

  double* const begin = samples.data();
  double* const end = begin + count;
  // The decile-th largest, then the decile-th smallest among the values below it.
  std::nth_element(begin, begin + (decile - 1), end, [](double a, double b) { return a > b; });
  const double upperDecile = begin[decile - 1];
  std::nth_element(begin + decile, end - decile, end, [](double a, double b) { return a > b; });
  const double lowerDecile = *(end - decile);
  return (upperDecile - lowerDecile) / irregularityFraction(toMeters - fromMeters);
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

// Horizons, Δh and effective heights of a profile. The effective height of a terminal is its height above a straight line
// fitted to the terrain in front of it, never less than its structural height: over
// the whole stretch between the two foregrounds on a line-of-sight path, over its own
// side up to (nine tenths of the way to) its horizon otherwise. A terminal's
// foreground, left out of both fits and of Δh, is 15 structural heights deep but at
// most a tenth of the way to its horizon. On a line-of-sight path the horizons and
// their angles are then those the area prediction mode would expect of such a
// terrain: the smooth-earth horizon distance shortened by exp(−0.07 √(Δh / he)),
// the effective heights raised if the two would not reach across the path.
template <class Heights>
TerrainAnalysis analyseTerrain(const Heights& heights, int intervals, double spacingMeters,
                               const std::array<double, 2>& structuralHeightMeters,
                               double effectiveCurvaturePerMeter) {
  const double distanceMeters = intervals * spacingMeters;
  const Horizons horizons =
      findHorizons(heights, intervals, spacingMeters, structuralHeightMeters, effectiveCurvaturePerMeter);

  TerrainAnalysis terrain;
  terrain.horizonDistanceMeters = horizons.distanceMeters;
  terrain.horizonAngleRadians = horizons.elevationAngleRadians;

  const double fromMeters = std::min(15.0 * structuralHeightMeters[0], 0.1 * horizons.distanceMeters[0]);
  const double toMeters =
      distanceMeters - std::min(15.0 * structuralHeightMeters[1], 0.1 * horizons.distanceMeters[1]);
  terrain.deltaHMeters = terrainIrregularityMeters(heights, intervals, spacingMeters, fromMeters, toMeters);

  // An unobstructed terminal's horizon is the other terminal, so the two horizon
  // distances add up to twice the path; behind terrain they add up to at most the
  // path itself.
  terrain.terminalsInSight = horizons.distanceMeters[0] + horizons.distanceMeters[1] > 1.5 * distanceMeters;

  LineEnds transmitterGround;
  LineEnds receiverGround;
  if (terrain.terminalsInSight) {
    transmitterGround = fitLine(heights, intervals, spacingMeters, fromMeters, toMeters);
    receiverGround = transmitterGround;
  } else {
    transmitterGround = fitLine(heights, intervals, spacingMeters, fromMeters, 0.9 * horizons.distanceMeters[0]);
    receiverGround = fitLine(heights, intervals, spacingMeters, distanceMeters - 0.9 * horizons.distanceMeters[1],
                             toMeters);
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

}  // namespace vantorel::itm
