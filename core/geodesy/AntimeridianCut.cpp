#include "core/geodesy/AntimeridianCut.h"

#include <cmath>

namespace vantorel::AntimeridianCut {

namespace {

struct PlanePoint {
  double x = 0.0;  // longitude, unwrapped: it may leave −180 to 180
  double y = 0.0;  // latitude
};

// The part of the polygon (`points`, not closed) on the side of the line x = `cut`
// that `keep` says, by clipping against that half-plane (Sutherland and Hodgman).
// Points on the line belong to both sides.
template <class Keep>
std::vector<PlanePoint> clip(const std::vector<PlanePoint>& points, double cut, Keep keep) {
  std::vector<PlanePoint> kept;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PlanePoint& a = points[i];
    const PlanePoint& b = points[(i + 1) % points.size()];
    const bool aIn = keep(a.x);
    const bool bIn = keep(b.x);
    if (aIn) {
      kept.push_back(a);
    }
    if (aIn != bIn && a.x != cut && b.x != cut) {
      const double t = (cut - a.x) / (b.x - a.x);
      kept.push_back({cut, a.y + (b.y - a.y) * t});
    }
  }
  return kept;
}

double twiceSignedArea(const std::vector<PlanePoint>& points) {
  double sum = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PlanePoint& a = points[i];
    const PlanePoint& b = points[(i + 1) % points.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

// The part as a closed ring, shifted by `shiftDegrees` into −180 to 180; none when it
// has no area.
void appendRing(std::vector<std::vector<GeoCoordinate>>& parts, const std::vector<PlanePoint>& points,
                double shiftDegrees) {
  if (points.size() < 3 || twiceSignedArea(points) == 0.0) {
    return;
  }
  std::vector<GeoCoordinate> ring;
  ring.reserve(points.size() + 1);
  for (const PlanePoint& p : points) {
    ring.emplace_back(p.y, p.x + shiftDegrees);
  }
  ring.push_back(ring.front());
  parts.push_back(std::move(ring));
}

}  // namespace

std::vector<std::vector<GeoCoordinate>> cutRing(const std::vector<GeoCoordinate>& ring) {
  if (ring.size() < 4) {
    return {ring};
  }
  // Walk the ring edge by edge, each the shorter way, from its first point's
  // longitude on; the points then lie in one run of the plane, across ±180 if the
  // ring crosses.
  std::vector<PlanePoint> points;
  points.reserve(ring.size() - 1);
  double x = ring.front().longitude;
  points.push_back({x, ring.front().latitude});
  for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
    x += std::remainder(ring[i].longitude - ring[i - 1].longitude, 360.0);
    points.push_back({x, ring[i].latitude});
  }
  double lowest = points.front().x;
  double highest = points.front().x;
  for (const PlanePoint& p : points) {
    lowest = std::min(lowest, p.x);
    highest = std::max(highest, p.x);
  }
  if (lowest >= -180.0 && highest <= 180.0) {
    return {ring};
  }
  // The ring runs past one end of the range: the part beyond it moves round by 360°.
  const double cut = highest > 180.0 ? 180.0 : -180.0;
  const double shift = highest > 180.0 ? -360.0 : 360.0;
  const std::vector<PlanePoint> inside =
      clip(points, cut, [cut](double px) { return cut > 0.0 ? px <= cut : px >= cut; });
  const std::vector<PlanePoint> beyond =
      clip(points, cut, [cut](double px) { return cut > 0.0 ? px >= cut : px <= cut; });
  std::vector<std::vector<GeoCoordinate>> parts;
  appendRing(parts, inside, 0.0);
  appendRing(parts, beyond, shift);
  return parts;
}

}  // namespace vantorel::AntimeridianCut
