#include "core/engine/TerrainProfile.h"

#include <utility>

#include "core/geodesy/GeoMath.h"
#include "core/support/Precondition.h"

namespace vantorel {

double TerrainProfileView::transmitterHeightASL() const {
  return (points.empty() ? 0.0 : points.front().groundElevationMeters) + transmitterAntennaHeightAGL;
}

double TerrainProfileView::receiverHeightASL() const {
  return (points.empty() ? 0.0 : points.back().groundElevationMeters) + receiverAntennaHeightAGL;
}

double TerrainProfileView::totalDistanceMeters() const {
  return points.empty() ? 0.0 : points.back().distanceMeters;
}

TerrainProfileView TerrainProfileView::truncated(std::int64_t toIndex) const {
  VANTOREL_PRECONDITION(toIndex >= 0 && static_cast<std::uint64_t>(toIndex) < points.size(),
                        "truncated(toIndex:) needs an index inside the profile");
  return {points.first(static_cast<std::size_t>(toIndex) + 1), transmitterAntennaHeightAGL,
          receiverAntennaHeightAGL, frequencyMHz};
}

double TerrainProfileView::receiverDepressionDegrees(std::size_t index) const {
  VANTOREL_PRECONDITION(index < points.size(), "the receiving point must lie on the profile");
  const TerrainProfilePoint& point = points[index];
  return GeoMath::depressionAngleDegrees(transmitterHeightASL(), point.groundElevationMeters + receiverAntennaHeightAGL,
                                         point.distanceMeters);
}

TerrainProfile::TerrainProfile(std::vector<TerrainProfilePoint> points_, double transmitterAntennaHeightAGL_,
                               double receiverAntennaHeightAGL_, double frequencyMHz_)
    : points(std::move(points_)),
      transmitterAntennaHeightAGL(transmitterAntennaHeightAGL_),
      receiverAntennaHeightAGL(receiverAntennaHeightAGL_),
      frequencyMHz(frequencyMHz_) {}

TerrainProfile TerrainProfile::truncated(std::int64_t toIndex) const {
  const TerrainProfileView prefix = view().truncated(toIndex);
  return TerrainProfile(std::vector<TerrainProfilePoint>(prefix.points.begin(), prefix.points.end()),
                        transmitterAntennaHeightAGL, receiverAntennaHeightAGL, frequencyMHz);
}

}  // namespace vantorel
