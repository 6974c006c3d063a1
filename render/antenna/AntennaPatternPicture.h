#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "core/antenna/AntennaPattern.h"

class QPainter;

namespace vantorel {

// An antenna pattern drawn as a maker's data sheet draws it, without a widget: two
// polar diagrams side by side, the gain below the peak on rings every 10 dB down to
// dynamicRangeDb. On the left the horizontal cut seen from above, boresight up and
// the angles clockwise; on the right the vertical cut seen from the side, the horizon
// ahead to the right and straight down at the bottom (the file's 0 … 359 clockwise
// from the right), the whole cut turned by the mechanical downtilt against the
// horizon, which is marked. A pattern without a vertical cut leaves that diagram
// empty and says so. Paints into any QPainter (a widget, a QImage).
namespace AntennaPatternPicture {

inline constexpr double dynamicRangeDb = 40.0;
inline constexpr double ringStepDb = 10.0;
// Room above each diagram for its title, logical pixels.
inline constexpr double titleHeight = 16.0;

struct Colors {
  QColor trace{30, 90, 200};
  QColor grid{170, 170, 170};
  QColor horizon{200, 30, 30};
  QColor text{60, 60, 60};
};

// The vertical diagram's title: "Vertical", or "Vertical, tilted 6.0°" with the tilt
// in the user's number format (QLocale(): "6,0" under German settings), as the
// panel's fields show it.
QString verticalTitle(double downtiltDegrees);

// A loss's distance from the centre as a fraction of the diagram's radius: 1 at
// the peak, falling linearly to 0 at dynamicRangeDb below it and beyond.
double radiusFraction(double lossDb);

// Where each diagram lies in `area`: two squares of one size side by side, centred,
// below their titles.
struct Layout {
  QRectF horizontal;
  QRectF vertical;

  static Layout of(const QRectF& area);
};

// The pixel of the horizontal cut's loss `lossDb` at `degrees` clockwise from
// boresight, in the diagram `square`.
QPointF horizontalPoint(const QRectF& square, double degrees, double lossDb);
// The pixel of the vertical cut's loss `lossDb` at `degrees` down from the horizon
// ahead, for an antenna leaned `downtiltDegrees` forward, in the diagram `square`.
QPointF verticalPoint(const QRectF& square, double degrees, double downtiltDegrees, double lossDb);

void paint(QPainter& painter, const QRectF& area, const AntennaPattern& pattern, double downtiltDegrees,
           const Colors& colors = {});

}  // namespace AntennaPatternPicture
}  // namespace vantorel
