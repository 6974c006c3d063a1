#include "render/profile/PathProfileRenderer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>

#include "core/geodesy/GeoMath.h"
#include "render/legend/ColorLegend.h"

namespace vantorel {

namespace {

constexpr double captionHeight = 46.0;
// One more line below the score's: the two levels', then the path's (in
// captionHeight); the vertical pattern's, each of the Longley-Rice model's two.
constexpr double captionLineHeight = 15.0;

double captionHeightOf(const PathProfile& profile) {
  return captionHeight + captionLineHeight + (profile.verticalPattern ? captionLineHeight : 0.0) +
         (profile.longleyRice ? 2.0 * captionLineHeight : 0.0);
}
constexpr double leftAxisWidth = 64.0;
constexpr double bottomAxisHeight = 40.0;
constexpr double rightMargin = 16.0;
constexpr double swatchSize = 14.0;

// 1, 2 or 5 times a power of ten, giving about `targetCount` steps over `range`.
double niceStep(double range, double targetCount) {
  if (!(range > 0.0) || !std::isfinite(range)) {
    return 1.0;
  }
  const double raw = range / targetCount;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double normalized = raw / magnitude;
  const double factor = normalized < 1.5 ? 1.0 : normalized < 3.5 ? 2.0 : normalized < 7.5 ? 5.0 : 10.0;
  return factor * magnitude;
}

// A number in the user's number format (QLocale(): a decimal comma under German
// settings), without group separators, as the panel's fields show numbers.
QString fixed(double value, int decimals) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', decimals);
}

QString numberText(double value, double step) {
  // As many decimals as the step needs, and no "-0".
  const int decimals = step >= 1.0 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
  const double rounded = std::fabs(value) < step * 1e-6 ? 0.0 : value;
  return fixed(rounded, decimals);
}

QColor swatchColor(const ColorRGBA& color) {
  return QColor::fromRgbF(static_cast<float>(std::clamp(color.r, 0.0, 1.0)),
                          static_cast<float>(std::clamp(color.g, 0.0, 1.0)),
                          static_cast<float>(std::clamp(color.b, 0.0, 1.0)),
                          static_cast<float>(std::min(1.0, std::max(0.0, color.a) + 0.4)));
}

void paintAxes(QPainter& painter, const PathProfileChartLayout& layout, UnitSystem units) {
  const QFont font = ColorLegend::captionFont();
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  painter.setPen(QPen(PathProfileRenderer::axisColor, 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(layout.plot);

  // Distances along the bottom in km or mi.
  const double maximumDistance = distanceFromKilometers(units, layout.maximumDistanceMeters / 1000.0);
  const double distanceStep = niceStep(maximumDistance, 6.0);
  for (double shown = 0.0; shown <= maximumDistance * (1.0 + 1e-9); shown += distanceStep) {
    const double meters = kilometersFromDistance(units, shown) * 1000.0;
    const QPointF at = layout.toPixel(meters, layout.minimumHeightMeters);
    painter.drawLine(at, at + QPointF(0.0, 4.0));
    const QString label = numberText(shown, distanceStep);
    painter.drawText(QPointF(at.x() - metrics.horizontalAdvance(label) / 2.0, at.y() + 6.0 + metrics.ascent()),
                     label);
  }
  const QString distanceUnit = QString::fromUtf8(distanceUnitLabel(units).data());
  painter.drawText(QPointF(layout.plot.right() - metrics.horizontalAdvance(distanceUnit),
                           layout.plot.bottom() + 8.0 + metrics.ascent() + metrics.height()),
                   distanceUnit);

  // Heights above sea level on the left in m or ft.
  const double low = heightFromMeters(units, layout.minimumHeightMeters);
  const double high = heightFromMeters(units, layout.maximumHeightMeters);
  const double heightStep = niceStep(high - low, 5.0);
  for (double shown = std::ceil(low / heightStep) * heightStep; shown <= high; shown += heightStep) {
    const QPointF at = layout.toPixel(0.0, metersFromHeight(units, shown));
    painter.drawLine(at, at - QPointF(4.0, 0.0));
    const QString label = numberText(shown, heightStep);
    painter.drawText(QPointF(at.x() - 7.0 - metrics.horizontalAdvance(label), at.y() + metrics.ascent() / 2.0 - 1.0),
                     label);
  }
  const QString heightUnit = QString::fromUtf8(heightUnitLabel(units).data());
  painter.drawText(QPointF(layout.plot.left() - 7.0 - metrics.horizontalAdvance(heightUnit),
                           layout.plot.top() - 4.0),
                   heightUnit);
}

void paintCaption(QPainter& painter, const QRectF& area, const PathProfile& profile, UnitSystem units) {
  QFont title = ColorLegend::captionFont();
  title.setBold(true);
  title.setPointSizeF(title.pointSizeF() * 1.15);
  const QFontMetricsF titleMetrics(title);
  const QFont caption = ColorLegend::captionFont();
  const QFontMetricsF captionMetrics(caption);

  double x = area.left() + leftAxisWidth;
  const double baseline = area.top() + 8.0 + titleMetrics.ascent();
  painter.setFont(title);
  painter.setPen(Qt::black);
  const QString score = PathProfileRenderer::scoreText(profile);
  painter.drawText(QPointF(x, baseline), score);
  x += titleMetrics.horizontalAdvance(score) + 14.0;

  // The band it falls in, with its legend colour.
  const QRectF swatch(x, baseline - titleMetrics.ascent() / 2.0 - swatchSize / 2.0 + 1.0, swatchSize, swatchSize);
  if (profile.band) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(swatchColor(profile.band->colorRGBA));
    painter.drawRoundedRect(swatch, 3.0, 3.0);
  } else {
    painter.setPen(QPen(PathProfileRenderer::axisColor, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(swatch, 3.0, 3.0);
  }
  x += swatchSize + 6.0;
  painter.setPen(Qt::black);
  painter.drawText(QPointF(x, baseline), PathProfileRenderer::bandText(profile));

  painter.setFont(caption);
  painter.setPen(PathProfileRenderer::axisColor);
  const double linkBaseline = baseline + 6.0 + captionMetrics.ascent();
  painter.drawText(QPointF(area.left() + leftAxisWidth, linkBaseline), PathProfileRenderer::linkText(profile));
  const double line = captionMetrics.height();
  const double pathBaseline = linkBaseline + line;
  painter.drawText(QPointF(area.left() + leftAxisWidth, pathBaseline), PathProfileRenderer::pathText(profile, units));
  double nextBaseline = pathBaseline + line;
  if (profile.verticalPattern) {
    painter.drawText(QPointF(area.left() + leftAxisWidth, nextBaseline),
                     PathProfileRenderer::verticalPatternText(profile));
    nextBaseline += line;
  }
  if (profile.longleyRice) {
    painter.drawText(QPointF(area.left() + leftAxisWidth, nextBaseline),
                     PathProfileRenderer::longleyRiceModeText(profile));
    painter.drawText(QPointF(area.left() + leftAxisWidth, nextBaseline + line),
                     PathProfileRenderer::longleyRiceHorizonsText(profile, units));
  }
}

// The point of the path nearest `distanceMeters`, when the distance lies between its
// ends (a horizon at an antenna, or off the path, is not marked).
const PathProfilePoint* pointNear(const PathProfile& profile, double distanceMeters) {
  if (profile.points.empty() || !(distanceMeters > 0.0 && distanceMeters < profile.distanceMeters)) {
    return nullptr;
  }
  const auto after = std::lower_bound(
      profile.points.begin(), profile.points.end(), distanceMeters,
      [](const PathProfilePoint& point, double distance) { return point.distanceMeters < distance; });
  if (after == profile.points.begin()) return &*after;
  if (after == profile.points.end()) return &profile.points.back();
  const auto before = std::prev(after);
  return distanceMeters - before->distanceMeters <= after->distanceMeters - distanceMeters ? &*before : &*after;
}

// A small downward triangle standing on `tip`.
void paintEdgeMarker(QPainter& painter, const QPointF& tip, double size) {
  const QPolygonF triangle({tip, tip + QPointF(-size / 2.0, -size), tip + QPointF(size / 2.0, -size)});
  painter.drawPolygon(triangle);
}

}  // namespace

QPointF PathProfileChartLayout::toPixel(double distanceMeters, double heightMeters) const {
  const double x = plot.left() + plot.width() * (distanceMeters / maximumDistanceMeters);
  const double y =
      plot.bottom() - plot.height() * ((heightMeters - minimumHeightMeters) / (maximumHeightMeters - minimumHeightMeters));
  return {x, y};
}

PathProfileChartLayout PathProfileChartLayout::of(const QRectF& area, const PathProfile& profile) {
  PathProfileChartLayout layout;
  const double caption = captionHeightOf(profile);
  layout.plot = QRectF(area.left() + leftAxisWidth, area.top() + caption,
                       std::max(1.0, area.width() - leftAxisWidth - rightMargin),
                       std::max(1.0, area.height() - caption - bottomAxisHeight));
  layout.maximumDistanceMeters = profile.distanceMeters > 0.0 ? profile.distanceMeters : 1.0;
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  for (const PathProfilePoint& p : profile.points) {
    const double ground = p.groundElevationMeters + p.earthBulgeMeters;
    low = std::min({low, ground, p.lineHeightMeters - p.firstFresnelRadiusMeters});
    high = std::max({high, ground, p.lineHeightMeters + p.firstFresnelRadiusMeters});
  }
  if (!std::isfinite(low) || !std::isfinite(high)) {
    low = 0.0;
    high = 1.0;
  }
  // Room below the lowest ground for it to read as ground, and a little above.
  const double span = std::max(high - low, 10.0);
  layout.minimumHeightMeters = low - span * 0.12;
  layout.maximumHeightMeters = high + span * 0.1;
  return layout;
}

namespace PathProfileRenderer {

QString scoreText(const PathProfile& profile) {
  const SignalUnit unit = signalUnit(profile.siteParameters.propagationModel);
  return QString::fromStdString(quantityName(unit, profile.direction)) +
         QStringLiteral(" %1 %2").arg(fixed(profile.score, 1), QString::fromUtf8(rawValue(unit).data()));
}

QString linkText(const PathProfile& profile) {
  if (!profile.talkOutLevelDbm || !profile.talkInLevelDbm) {
    return QStringLiteral("The same clearance both ways");
  }
  return QStringLiteral("Talk-out %1 dBm at the station, talk-in %2 dBm at the repeater")
      .arg(fixed(*profile.talkOutLevelDbm, 1), fixed(*profile.talkInLevelDbm, 1));
}

QString bandText(const PathProfile& profile) {
  return profile.band ? QString::fromStdString(profile.band->label) : QStringLiteral("No coverage band");
}

QString pathText(const PathProfile& profile, UnitSystem units) {
  const double shown = distanceFromKilometers(units, profile.distanceMeters / 1000.0);
  QString text = QStringLiteral("%1 %2 at %3°")
                     .arg(fixed(shown, 2), QString::fromUtf8(distanceUnitLabel(units).data()),
                          fixed(profile.bearingDegrees, 1));
  if (profile.beyondAnalysisRange) {
    text += QStringLiteral(" — beyond the analysis range");
  }
  return text;
}

QString verticalPatternText(const PathProfile& profile) {
  if (!profile.verticalPattern) {
    return {};
  }
  const double depression = profile.verticalPattern->depressionDegrees;
  QString text = QStringLiteral("%1° %2 the antenna: vertical pattern %3 dB down")
                     .arg(fixed(std::fabs(depression), 1),
                          depression < 0.0 ? QStringLiteral("above") : QStringLiteral("below"),
                          fixed(profile.verticalPattern->lossDb, 1));
  if (profile.siteParameters.propagationModel == PropagationModelType::simpleLineOfSight) {
    text += QStringLiteral(" (not in a clearance)");
  }
  return text;
}

QString longleyRiceModeText(const PathProfile& profile) {
  if (!profile.longleyRice) {
    return {};
  }
  return QString::fromUtf8(displayName(profile.longleyRice->propagationMode).data()) +
         QStringLiteral(", reference attenuation %1 dB").arg(fixed(profile.longleyRice->referenceAttenuationDb, 1));
}

QString longleyRiceHorizonsText(const PathProfile& profile, UnitSystem units) {
  if (!profile.longleyRice) {
    return {};
  }
  const auto horizon = [units](const LongleyRiceHorizon& h) {
    return fixed(distanceFromKilometers(units, h.distanceMeters / 1000.0), 2) + QStringLiteral(" ") +
           QString::fromUtf8(distanceUnitLabel(units).data());
  };
  const auto angle = [](const LongleyRiceHorizon& h) {
    return fixed(GeoMath::radiansToDegrees(h.elevationAngleRadians), 2) + QStringLiteral("°");
  };
  const LongleyRiceResult& prediction = *profile.longleyRice;
  return QStringLiteral("Horizons ") + horizon(prediction.transmitterHorizon) + QStringLiteral(" from the site (") +
         angle(prediction.transmitterHorizon) + QStringLiteral("), ") + horizon(prediction.receiverHorizon) +
         QStringLiteral(" from the receiver (") + angle(prediction.receiverHorizon) + QStringLiteral(")");
}

QString resultText(const PathProfile& profile, UnitSystem units) {
  QStringList lines{scoreText(profile) + QStringLiteral(" \u2014 ") + bandText(profile), linkText(profile),
                    pathText(profile, units)};
  if (profile.verticalPattern) {
    lines << verticalPatternText(profile);
  }
  if (profile.longleyRice) {
    lines << longleyRiceModeText(profile) << longleyRiceHorizonsText(profile, units);
  }
  return lines.join(QLatin1Char('\n'));
}

std::vector<KeyEntry> key(const PathProfile& profile) {
  std::vector<KeyEntry> entries{
      {QStringLiteral("Ground, with the earth's bulge"), groundColor, KeyEntry::Shape::area},
      {QStringLiteral("Antenna to antenna"), lineColor, KeyEntry::Shape::line},
      {QStringLiteral("First Fresnel zone"), fresnelEdgeColor, KeyEntry::Shape::dashedArea},
  };
  if (!profile.diffractionEdges.empty()) {
    entries.push_back({QStringLiteral("Diffraction edge"), edgeColor, KeyEntry::Shape::triangle});
  }
  if (profile.limitingPointIndex) {
    entries.push_back({QStringLiteral("Least clearance"), limitingPointColor, KeyEntry::Shape::circle});
  }
  if (profile.longleyRice) {
    entries.push_back({QStringLiteral("Radio horizon"), horizonColor, KeyEntry::Shape::square});
  }
  return entries;
}

std::optional<std::size_t> pointAt(const PathProfileChartLayout& layout, const PathProfile& profile, double x) {
  if (profile.points.empty() || x < layout.plot.left() || x > layout.plot.right()) {
    return std::nullopt;
  }
  const double distance = (x - layout.plot.left()) / layout.plot.width() * layout.maximumDistanceMeters;
  const auto after = std::lower_bound(
      profile.points.begin(), profile.points.end(), distance,
      [](const PathProfilePoint& point, double meters) { return point.distanceMeters < meters; });
  if (after == profile.points.end()) {
    return profile.points.size() - 1;
  }
  if (after == profile.points.begin()) {
    return 0;
  }
  const auto before = std::prev(after);
  const auto nearer = distance - before->distanceMeters <= after->distanceMeters - distance ? before : after;
  return static_cast<std::size_t>(nearer - profile.points.begin());
}

QString readoutText(const PathProfile& profile, std::size_t pointIndex, UnitSystem units) {
  const PathProfilePoint& p = profile.points.at(pointIndex);
  const QString height = QString::fromUtf8(heightUnitLabel(units).data());
  const auto shownHeight = [&](double meters) { return fixed(heightFromMeters(units, meters), 0) + " " + height; };
  const double clearance = p.lineHeightMeters - (p.groundElevationMeters + p.earthBulgeMeters);
  return QStringLiteral("At %1 %2: ground %3, line %4, clearance %5, Fresnel zone %6")
      .arg(fixed(distanceFromKilometers(units, p.distanceMeters / 1000.0), 2),
           QString::fromUtf8(distanceUnitLabel(units).data()), shownHeight(p.groundElevationMeters),
           shownHeight(p.lineHeightMeters), shownHeight(clearance), shownHeight(p.firstFresnelRadiusMeters));
}

void paint(QPainter& painter, const QRectF& area, const PathProfile& profile, UnitSystem units) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(area, backgroundColor);
  const PathProfileChartLayout layout = PathProfileChartLayout::of(area, profile);

  if (profile.points.size() >= 2) {
    painter.save();
    painter.setClipRect(layout.plot);

    // The first Fresnel zone: the line's height ± the zone radius.
    QPolygonF zone;
    for (const PathProfilePoint& p : profile.points) {
      zone << layout.toPixel(p.distanceMeters, p.lineHeightMeters + p.firstFresnelRadiusMeters);
    }
    for (auto p = profile.points.rbegin(); p != profile.points.rend(); ++p) {
      zone << layout.toPixel(p->distanceMeters, p->lineHeightMeters - p->firstFresnelRadiusMeters);
    }
    painter.setBrush(fresnelFillColor);
    painter.setPen(QPen(fresnelEdgeColor, 1.0, Qt::DashLine));
    painter.drawPolygon(zone);

    // The ground, raised by the earth bulge over the chord, filled down to the axis.
    QPolygonF ground;
    ground << layout.toPixel(0.0, layout.minimumHeightMeters);
    for (const PathProfilePoint& p : profile.points) {
      ground << layout.toPixel(p.distanceMeters, p.groundElevationMeters + p.earthBulgeMeters);
    }
    ground << layout.toPixel(profile.points.back().distanceMeters, layout.minimumHeightMeters);
    painter.setBrush(groundColor);
    painter.setPen(QPen(groundColor.darker(130), 1.0));
    painter.drawPolygon(ground);

    // The antennas on their masts and the line between them.
    const PathProfilePoint& first = profile.points.front();
    const PathProfilePoint& last = profile.points.back();
    painter.setPen(QPen(axisColor, 2.0));
    painter.drawLine(layout.toPixel(first.distanceMeters, first.groundElevationMeters),
                     layout.toPixel(first.distanceMeters, profile.transmitterHeightASL));
    painter.drawLine(layout.toPixel(last.distanceMeters, last.groundElevationMeters),
                     layout.toPixel(last.distanceMeters, profile.receiverHeightASL));
    painter.setPen(QPen(lineColor, 2.0));
    painter.drawLine(layout.toPixel(first.distanceMeters, first.lineHeightMeters),
                     layout.toPixel(last.distanceMeters, last.lineHeightMeters));

    painter.restore();

    // What limits the path, unclipped so a marker on a summit at the top shows whole:
    // the knife edges charged for (the main one largest), or the least clearance.
    painter.setPen(QPen(Qt::white, 1.0));
    painter.setBrush(edgeColor);
    for (const DiffractionEdge& edge : profile.diffractionEdges) {
      const PathProfilePoint& p = profile.points[static_cast<std::size_t>(edge.pointIndex)];
      const QPointF top = layout.toPixel(p.distanceMeters, p.groundElevationMeters + p.earthBulgeMeters);
      paintEdgeMarker(painter, top - QPointF(0.0, 2.0), edge.level == 0 ? 14.0 : 10.0);
    }
    // The Longley-Rice horizons that lie on the path: the site's counted from the
    // site, the receiver's from the receiver.
    if (profile.longleyRice) {
      painter.setBrush(horizonColor);
      for (const double distance : {profile.longleyRice->transmitterHorizon.distanceMeters,
                                    profile.distanceMeters - profile.longleyRice->receiverHorizon.distanceMeters}) {
        if (const PathProfilePoint* p = pointNear(profile, distance)) {
          const QPointF top = layout.toPixel(p->distanceMeters, p->groundElevationMeters + p->earthBulgeMeters);
          painter.drawRect(QRectF(top - QPointF(5.0, 5.0), QSizeF(10.0, 10.0)));
        }
      }
    }
    if (profile.limitingPointIndex) {
      const PathProfilePoint& p = profile.points[static_cast<std::size_t>(*profile.limitingPointIndex)];
      painter.setBrush(limitingPointColor);
      painter.drawEllipse(layout.toPixel(p.distanceMeters, p.groundElevationMeters + p.earthBulgeMeters), 5.0, 5.0);
    }
  }

  paintAxes(painter, layout, units);
  paintCaption(painter, area, profile, units);
  painter.restore();
}

}  // namespace PathProfileRenderer
}  // namespace vantorel
