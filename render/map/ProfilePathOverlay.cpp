#include "render/map/ProfilePathOverlay.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "core/geodesy/GeoMath.h"

namespace vantorel::ProfilePathOverlay {

namespace {
// Points along the great circle: one per 2 km, at least 16, so a long path bends as
// the profile's does on the map's projection.
constexpr double stepMeters = 2000.0;
constexpr int fewestSteps = 16;
constexpr int mostSteps = 512;
}  // namespace

void paint(QPainter& painter, const MapProjection& projection, const GeoCoordinate& site, const GeoCoordinate& end) {
  const double length = GeoMath::distanceMeters(site, end);
  const double bearing = GeoMath::initialBearingDegrees(site, end);
  const int steps = std::clamp(static_cast<int>(std::ceil(length / stepMeters)), fewestSteps, mostSteps);
  QPainterPath path(projection.coordinateToPixel(site));
  for (int i = 1; i <= steps; ++i) {
    path.lineTo(i == steps ? projection.coordinateToPixel(end)
                           : projection.coordinateToPixel(GeoMath::destination(site, bearing, length * i / steps)));
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  // A light casing under the line keeps it seen over the wedges and the relief.
  painter.setPen(QPen(QColor(255, 255, 255, 220), 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
  painter.setPen(QPen(pathColor, 2.5, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
  const QPointF tip = projection.coordinateToPixel(end);
  painter.setPen(QPen(Qt::white, 2.0));
  painter.setBrush(pathColor);
  painter.drawEllipse(tip, 6.0, 6.0);
  painter.restore();
}

}  // namespace vantorel::ProfilePathOverlay
