#include "render/antenna/AntennaPatternPicture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPolygonF>

#include "core/geodesy/GeoMath.h"
#include "render/legend/ColorLegend.h"

namespace vantorel::AntennaPatternPicture {

namespace {

constexpr double gap = 12.0;

double radiusOf(const QRectF& square) { return square.width() / 2.0; }

// The pixel at `screenDegrees` clockwise from the right (y grows downwards) and a
// loss from the centre of `square`.
QPointF polarPoint(const QRectF& square, double screenDegrees, double lossDb) {
  const double angle = GeoMath::degreesToRadians(screenDegrees);
  const double radius = radiusOf(square) * radiusFraction(lossDb);
  return square.center() + QPointF(radius * std::cos(angle), radius * std::sin(angle));
}

void paintGrid(QPainter& painter, const QRectF& square, const Colors& colors) {
  painter.setPen(QPen(colors.grid, 1.0));
  painter.setBrush(Qt::NoBrush);
  for (double lossDb = 0.0; lossDb < dynamicRangeDb; lossDb += ringStepDb) {
    const double radius = radiusOf(square) * radiusFraction(lossDb);
    painter.drawEllipse(square.center(), radius, radius);
  }
  painter.drawLine(QPointF(square.left(), square.center().y()), QPointF(square.right(), square.center().y()));
  painter.drawLine(QPointF(square.center().x(), square.top()), QPointF(square.center().x(), square.bottom()));
}

void paintTitle(QPainter& painter, const QRectF& square, const QString& title, const Colors& colors) {
  painter.setPen(colors.text);
  const QRectF line(square.left() - gap / 2.0, square.top() - titleHeight, square.width() + gap, titleHeight);
  painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, title);
}

template <class PointOf>
void paintTrace(QPainter& painter, const std::array<double, 360>& losses, const Colors& colors, PointOf pointOf) {
  QPolygonF trace;
  for (std::size_t degree = 0; degree < losses.size(); ++degree) {
    trace << pointOf(static_cast<double>(degree), losses[degree]);
  }
  painter.setPen(QPen(colors.trace, 1.6));
  QColor fill = colors.trace;
  fill.setAlpha(50);
  painter.setBrush(fill);
  painter.drawPolygon(trace);
}

}  // namespace

QString verticalTitle(double downtiltDegrees) {
  if (downtiltDegrees == 0.0) {
    return QStringLiteral("Vertical");
  }
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  return QStringLiteral("Vertical, tilted %1°").arg(locale.toString(downtiltDegrees, 'f', 1));
}

double radiusFraction(double lossDb) {
  if (lossDb <= 0.0) {
    return 1.0;
  }
  // NaN, which no file holds, falls to the centre.
  return lossDb > 0.0 ? std::max(0.0, 1.0 - lossDb / dynamicRangeDb) : 0.0;
}

Layout Layout::of(const QRectF& area) {
  const double side = std::max(0.0, std::min((area.width() - gap) / 2.0, area.height() - titleHeight));
  const double top = area.top() + titleHeight + (area.height() - titleHeight - side) / 2.0;
  const double left = area.center().x() - side - gap / 2.0;
  return {QRectF(left, top, side, side), QRectF(left + side + gap, top, side, side)};
}

QPointF horizontalPoint(const QRectF& square, double degrees, double lossDb) {
  // Boresight up: 0° clockwise from north is -90° from the right.
  return polarPoint(square, degrees - 90.0, lossDb);
}

QPointF verticalPoint(const QRectF& square, double degrees, double downtiltDegrees, double lossDb) {
  // Down from the horizon ahead is clockwise from the right; a lean forward turns
  // the whole cut further down ahead and up behind.
  return polarPoint(square, degrees + downtiltDegrees, lossDb);
}

void paint(QPainter& painter, const QRectF& area, const AntennaPattern& pattern, double downtiltDegrees,
           const Colors& colors) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setFont(ColorLegend::captionFont());
  const Layout layout = Layout::of(area);

  paintGrid(painter, layout.horizontal, colors);
  paintTitle(painter, layout.horizontal, QStringLiteral("Horizontal"), colors);
  paintTrace(painter, pattern.horizontalLossDb, colors, [&](double degrees, double lossDb) {
    return horizontalPoint(layout.horizontal, degrees, lossDb);
  });

  paintGrid(painter, layout.vertical, colors);
  if (pattern.verticalLossDb) {
    paintTitle(painter, layout.vertical, verticalTitle(downtiltDegrees), colors);
    paintTrace(painter, *pattern.verticalLossDb, colors, [&](double degrees, double lossDb) {
      return verticalPoint(layout.vertical, degrees, downtiltDegrees, lossDb);
    });
    // The horizon the antenna is leaned against.
    painter.setPen(QPen(colors.horizon, 1.0, Qt::DashLine));
    const QRectF& square = layout.vertical;
    painter.drawLine(QPointF(square.left(), square.center().y()), QPointF(square.right(), square.center().y()));
  } else {
    paintTitle(painter, layout.vertical, QStringLiteral("Vertical"), colors);
    painter.setPen(colors.text);
    painter.drawText(layout.vertical, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("No vertical cut\nin the file"));
  }
  painter.restore();
}

}  // namespace vantorel::AntennaPatternPicture
