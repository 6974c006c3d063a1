#pragma once

#include <cstddef>
#include <optional>
#include <vector>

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
// Longley-Rice the propagation mode, the reference attenuation and the horizons.
// Distances and heights are labelled in `units`, numbers in the user's number format
// (QLocale()). Paints into any QPainter (a widget, a QImage).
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

// The score in the profile's direction: "Talk-out level -93.2 dBm", "Both ways
// level -99.0 dBm" or "Talk-in Fresnel clearance 45.3 %".
QString scoreText(const PathProfile& profile);
// Both levels: "Talk-out -89.0 dBm at the station, talk-in -99.0 dBm at the
// repeater"; under line of sight "The same clearance both ways".
QString linkText(const PathProfile& profile);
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

// The whole result in words, a line each: the score and its band, both levels, the
// path, with a
// vertical pattern the point's angle and loss in it, and under Longley-Rice its mode
// and horizons (what the caption paints, for a screen reader
// and for copying).
QString resultText(const PathProfile& profile, UnitSystem units);

// One entry of the chart's key: what a colour and shape stand for.
struct KeyEntry {
  enum class Shape { area, dashedArea, line, triangle, circle, square };
  QString text;
  QColor color;
  Shape shape;
};
// The key of what `profile`'s chart shows: the ground, the line, the Fresnel zone,
// and the model's own marks (diffraction edges, the least clearance, the horizons).
std::vector<KeyEntry> key(const PathProfile& profile);

// The point of the path under the horizontal pixel `x` of a chart laid out as
// `layout` (the nearest sample), or none off the plot.
std::optional<std::size_t> pointAt(const PathProfileChartLayout& layout, const PathProfile& profile, double x);
// That point in words: "At 3.20 mi: ground 1283 ft, line 1351 ft, clearance 61 ft,
// Fresnel zone 40 ft" (the clearance over the ground raised by the earth's bulge).
QString readoutText(const PathProfile& profile, std::size_t pointIndex, UnitSystem units);

void paint(QPainter& painter, const QRectF& area, const PathProfile& profile, UnitSystem units);

}  // namespace PathProfileRenderer
}  // namespace vantorel
