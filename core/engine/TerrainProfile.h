#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vantorel {

// One sample of a path from the site.
struct TerrainProfilePoint {
  double distanceMeters = 0.0;         // from the site along the path
  double groundElevationMeters = 0.0;  // above sea level
};

// A read-only view of a sampled path: the points (site first, receiving point
// last) and the three radio fields. Models evaluate views so that the calculator can
// hand them each prefix of a profile without copying. The viewed points must
// outlive the view.
struct TerrainProfileView {
  std::span<const TerrainProfilePoint> points;
  double transmitterAntennaHeightAGL = 0.0;  // metres above the ground of the first point
  double receiverAntennaHeightAGL = 0.0;     // metres above the ground of the last point
  double frequencyMHz = 0.0;

  // Ground of the first point (0 without points) + transmitter antenna height.
  double transmitterHeightASL() const;
  // Ground of the last point (0 without points) + receiver antenna height.
  double receiverHeightASL() const;
  // Distance of the last point, 0 without points.
  double totalDistanceMeters() const;
  // Points 0 through `toIndex` inclusive. Precondition: 0 <= toIndex < points.size().
  TerrainProfileView truncated(std::int64_t toIndex) const;
  // Degrees by which a receiving antenna at point `index` (its ground + the receiver
  // height) lies below the transmitting antenna's horizontal, negative above it:
  // GeoMath::depressionAngleDegrees over the point's distance, the angle an antenna's
  // vertical pattern is read at. Precondition: index < points.size().
  double receiverDepressionDegrees(std::size_t index) const;
};

// A sampled path that owns its points, as the terrain sampler builds it.
struct TerrainProfile {
  std::vector<TerrainProfilePoint> points;
  double transmitterAntennaHeightAGL = 0.0;
  double receiverAntennaHeightAGL = 0.0;
  double frequencyMHz = 0.0;

  TerrainProfile() = default;
  TerrainProfile(std::vector<TerrainProfilePoint> points, double transmitterAntennaHeightAGL,
                 double receiverAntennaHeightAGL, double frequencyMHz);

  double transmitterHeightASL() const { return view().transmitterHeightASL(); }
  double receiverHeightASL() const { return view().receiverHeightASL(); }
  double totalDistanceMeters() const { return view().totalDistanceMeters(); }

  // A new profile holding copies of points 0 through `toIndex` inclusive and the
  // same three other fields. Precondition: 0 <= toIndex < points.size().
  TerrainProfile truncated(std::int64_t toIndex) const;

  TerrainProfileView view() const {
    return {points, transmitterAntennaHeightAGL, receiverAntennaHeightAGL, frequencyMHz};
  }
  operator TerrainProfileView() const { return view(); }  // NOLINT(google-explicit-constructor)
};

}  // namespace vantorel
