#pragma once

// Terrain profiles shaped like real ground, drawn from a seeded generator, for the
// differential tests that hold a fast path against the plain one over many paths.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/elevation/ElevationTile.h"
#include "core/engine/TerrainProfile.h"
#include "core/geodesy/GeoMath.h"

namespace vantorel::testing {

struct NamedProfile {
  std::string name;
  TerrainProfile profile;
};

inline std::vector<TerrainProfilePoint> evenlySpaced(const std::vector<double>& grounds, double spacingMeters) {
  std::vector<TerrainProfilePoint> points;
  for (std::size_t i = 0; i < grounds.size(); ++i) {
    points.push_back({static_cast<double>(i) * spacingMeters, grounds[i]});
  }
  return points;
}

// Rolling hills with metre-scale roughness, as SRTM shows them, their relief drawn
// from `smallestScaleMeters` up to 700 m; whole metres when `wholeMetres` (the
// tiles' resolution, and so many equal heights).
inline std::vector<double> hills(std::mt19937_64& random, std::size_t n, bool wholeMetres,
                                 double smallestScaleMeters) {
  std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
  std::normal_distribution<double> step(0.0, 4.0);
  const double p1 = phase(random), p2 = phase(random), p3 = phase(random);
  const double scale = std::uniform_real_distribution<double>(smallestScaleMeters, 700.0)(random);
  std::vector<double> grounds(n);
  double walk = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    walk += step(random);
    const double t = static_cast<double>(i) / static_cast<double>(n);
    const double h = 400.0 + scale * std::sin(9.0 * t + p1) + 0.4 * scale * std::sin(31.0 * t + p2) +
                     0.1 * scale * std::cos(97.0 * t + p3) + walk;
    grounds[i] = wholeMetres ? std::round(h) : h;
  }
  return grounds;
}

// Sharp ridges standing on a gentle slope.
inline std::vector<double> ridges(std::mt19937_64& random, std::size_t n) {
  std::uniform_int_distribution<std::size_t> where(0, n - 1);
  std::uniform_real_distribution<double> height(50.0, 900.0);
  std::vector<double> grounds(n);
  for (std::size_t i = 0; i < n; ++i) grounds[i] = 100.0 + 0.05 * static_cast<double>(i);
  const int count = 1 + static_cast<int>(where(random) % 5);
  for (int r = 0; r < count; ++r) {
    const std::size_t centre = where(random);
    const double top = height(random);
    const double halfWidth = 1.0 + static_cast<double>(where(random) % 12);
    for (std::size_t i = 0; i < n; ++i) {
      const double off = std::fabs(static_cast<double>(i) - static_cast<double>(centre));
      if (off < halfWidth) grounds[i] += std::round(top * (1.0 - off / halfWidth));
    }
  }
  return grounds;
}

// The ground of `tile` at `samples` even steps out to `radiusMeters` from `origin` on
// `bearing`, read by bilinear interpolation as a coverage run reads it.
inline std::vector<TerrainProfilePoint> sampledAlong(const ElevationTile& tile, const GeoCoordinate& origin,
                                                     double bearing, std::int64_t samples, double radiusMeters) {
  std::vector<TerrainProfilePoint> points;
  const double spacing = radiusMeters / static_cast<double>(samples - 1);
  for (std::int64_t i = 0; i < samples; ++i) {
    const double d = static_cast<double>(i) * spacing;
    const GeoCoordinate c = d == 0.0 ? origin : GeoMath::destination(origin, bearing, d);
    points.push_back({d, tile.interpolatedElevation(c.latitude, c.longitude)});
  }
  return points;
}

}  // namespace vantorel::testing
