#pragma once

#include <QColor>

#include "core/geodesy/GeoCoordinate.h"
#include "render/map/MapProjection.h"

class QPainter;

// The path of the path profile window on the map: the great circle from the site to
// the profile's end point, and a marker at that end, so the chart and the place it
// describes are seen together.
namespace vantorel::ProfilePathOverlay {

inline const QColor pathColor{200, 30, 30};  // the chart's antenna-to-antenna line

// Paints the path over whatever the map shows, for `projection`.
void paint(QPainter& painter, const MapProjection& projection, const GeoCoordinate& site, const GeoCoordinate& end);

}  // namespace vantorel::ProfilePathOverlay
