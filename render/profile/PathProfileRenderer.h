#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "core/engine/PathProfile.h"
#include "core/units/UnitSystem.h"

class QPainter;

namespace vantorel {

// Where a path profile chart puts its data: the plot rectangle inside the painted
// area and the distance and height ranges it spans (metres), so the renderer and
// anyone checking a picture map a point of the path to the same pixel.
struct PathProfileChartLayout {
  QRectF plot;
  double maximumDistanceMeters = 1.0;
  double minimumHeightMeters = 0.0;
  double maximumHeightMeters = 1.0;

  // The pixel of a height (metres above sea level) at a distance from the site.
  QPointF toPixel(double distanceMeters, double heightMeters) const;

  // The plot fills `area` less the caption above it and the axis labels beside and
  // below it; heights span the bulged ground, the line and the Fresnel zone with a
  // little room above and below.
  static PathProfileChartLayout of(const QRectF& area, const PathProfile& profile);
};

// The path profile chart without a widget: the ground raised by the 4/3 earth bulge,
// the straight antenna-to-antenna line with the first Fresnel zone around it, the
// antennas, the diffraction edges (or, under line of sight, the point of least
// clearance; under Longley-Rice, the two horizons) and a caption with the score and
// its band, with a vertical pattern the point's angle and loss in it, and under
// Longley-Rice the propagation mode, the reference attenuation and the horizons. Distances and heights are
// labelled in `units`. Paints into any QPainter (a widget, a QImage).
namespace PathProfileRenderer {

inline const QColor backgroundColor{255, 255, 255};
inline const QColor groundColor{146, 116, 78};
inline const QColor lineColor{200, 30, 30};
inline const QColor fresnelFillColor{70, 130, 220, 60};
inline const QColor fresnelEdgeColor{70, 130, 220};
inline const QColor edgeColor{90, 40, 140};
inline const QColor limitingPointColor{230, 120, 0};
inline const QColor horizonColor{0, 140, 140};
inline const QColor axisColor{90, 90, 90};

// "Received level -93.2 dBm" or "Fresnel clearance 45.3 %".
QString scoreText(const PathProfile& profile);
// The band's label, or "No coverage band".
QString bandText(const PathProfile& profile);
// "7.46 mi at 87.4°", and "beyond the analysis range" when it is.
QString pathText(const PathProfile& profile, UnitSystem units);
// With a vertical pattern: "8.7° below the antenna: vertical pattern 14.3 dB down"
// (under line of sight, whose clearance takes no loss, followed by "(not in a
// clearance)"); empty otherwise.
QString verticalPatternText(const PathProfile& profile);
// Under Longley-Rice: "Diffraction, reference attenuation 23.4 dB"; empty otherwise.
QString longleyRiceModeText(const PathProfile& profile);
// Under Longley-Rice: "Horizons 3.20 mi from the site (0.25°), 1.10 mi from the
// receiver (-0.02°)", the angles above each antenna's horizontal; empty otherwise.
QString longleyRiceHorizonsText(const PathProfile& profile, UnitSystem units);

void paint(QPainter& painter, const QRectF& area, const PathProfile& profile, UnitSystem units);

}  // namespace PathProfileRenderer
}  // namespace vantorel
