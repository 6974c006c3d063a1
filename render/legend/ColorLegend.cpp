#include "render/legend/ColorLegend.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/engine/ModelSettings.h"
#include "core/export/SignalRasterWriters.h"
#include "core/raster/SignalColorRamp.h"
#include "core/export/CoverageWriters.h"
#include "core/units/NumberText.h"

namespace vantorel::ColorLegend {

namespace {
// The swatches' opacity: a band's own alpha is its opacity on the map, which alone
// would look washed out in a small box.
QColor swatchColor(const ColorRGBA& color) {
  return QColor::fromRgbF(static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
                          static_cast<float>(std::min(1.0, color.a + 0.4)));
}
}  // namespace

std::vector<ColorLegendRow> rows(const std::vector<CoverageBand>& bands) {
  std::vector<const CoverageBand*> ordered;
  ordered.reserve(bands.size());
  for (const CoverageBand& band : bands) {
    ordered.push_back(&band);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const CoverageBand* a, const CoverageBand* b) { return a->strength > b->strength; });
  std::vector<ColorLegendRow> result;
  result.reserve(ordered.size());
  for (const CoverageBand* band : ordered) {
    result.push_back(
        {QString::fromStdString(band->id), QString::fromStdString(band->label), swatchColor(band->colorRGBA)});
  }
  return result;
}

QFont captionFont() {
  QFont font = QGuiApplication::font();
  // The desktop's caption size: a little smaller than body text.
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * 0.85);
  } else {
    font.setPixelSize(std::max(9, font.pixelSize() * 85 / 100));
  }
  return font;
}

namespace {
QFont boldOf(QFont font) {
  font.setBold(true);
  return font;
}

double rowHeight(const QFontMetricsF& metrics) { return std::max(swatchSize, metrics.height()); }

// The triangle of the collapsed box: as wide as a third of the title's height.
double disclosureWidth(const QFontMetricsF& titleMetrics) { return std::ceil(titleMetrics.height() / 3.0); }
constexpr double disclosureSpacing = 6.0;

void paintBackground(QPainter& painter, const QRectF& box) {
  // A light, semi-opaque panel: the map stays recognisable behind it.
  painter.setPen(QPen(QColor(0, 0, 0, 28), 1.0));
  painter.setBrush(QColor(250, 250, 250, 215));
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), backgroundCornerRadius, backgroundCornerRadius);
}

constexpr QColor textColor(28, 28, 30);
}  // namespace

QString directionCaption(const CoverageResult& result) {
  const QString name = QString::fromUtf8(displayName(result.direction));
  const SignalUnit unit =
      result.signalGrid ? result.signalGrid->unit() : signalUnit(result.siteParameters.propagationModel);
  if (unit != SignalUnit::dBm) {
    return name + QStringLiteral(": a clearance, the same every way");
  }
  switch (result.direction) {
    case LinkDirection::talkIn:
      return name + QStringLiteral(": where the repeater hears a station");
    case LinkDirection::bothWays:
      return name + QStringLiteral(": where a station works it both ways");
    case LinkDirection::talkOut:
      break;
  }
  return name + QStringLiteral(": where the repeater is heard");
}

QString calibrationNote(const CoverageResult& result) {
  const auto offset = appliedCalibrationOffsetDb(result.siteParameters.propagationModel, result.modelSettings);
  if (!offset) {
    return {};
  }
  return QStringLiteral("Calibration offset: ") + QString::fromStdString(NumberText::signedFixed(*offset, 1)) +
         QStringLiteral(" dB");
}

namespace {
// The note's line under the body: its height (with the spacing before it) and width.
double noteHeight(const QString& note, const QFontMetricsF& metrics) {
  return note.isEmpty() ? 0.0 : rowSpacing + metrics.height();
}
double noteWidth(const QString& note, const QFontMetricsF& metrics) {
  return note.isEmpty() ? 0.0 : metrics.horizontalAdvance(note);
}
void paintNote(QPainter& painter, const QString& note, double x, double top, const QFontMetricsF& metrics) {
  if (!note.isEmpty()) {
    painter.setPen(textColor);
    painter.drawText(QPointF(x, top + rowSpacing + metrics.ascent()), note);
  }
}
}  // namespace

QSizeF size(const std::vector<ColorLegendRow>& legendRows, const QFont& font, const QString& caption,
            const QString& note, const QString& boxTitle) {
  const QFontMetricsF titleMetrics(boldOf(font));
  const QFontMetricsF metrics(font);
  double width = std::max(titleMetrics.horizontalAdvance(boxTitle), noteWidth(note, metrics));
  double height = titleMetrics.height() + noteHeight(note, metrics);
  if (!caption.isEmpty()) {
    width = std::max(width, metrics.horizontalAdvance(caption));
    height += rowSpacing + metrics.height();
  }
  for (const ColorLegendRow& row : legendRows) {
    width = std::max(width, swatchSize + swatchLabelSpacing + metrics.horizontalAdvance(row.label));
    height += rowSpacing + rowHeight(metrics);
  }
  return {std::ceil(width + 2.0 * margin), std::ceil(height + 2.0 * margin)};
}

void paint(QPainter& painter, const QPointF& topLeft, const std::vector<ColorLegendRow>& legendRows,
           const QFont& font, const QString& caption, const QString& note, const QString& boxTitle) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box(topLeft, size(legendRows, font, caption, note, boxTitle));
  paintBackground(painter, box);

  const QFont titleFont = boldOf(font);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF metrics(font);
  double y = box.top() + margin;
  const double x = box.left() + margin;
  painter.setPen(textColor);
  painter.setFont(titleFont);
  painter.drawText(QPointF(x, y + titleMetrics.ascent()), boxTitle);
  y += titleMetrics.height();

  painter.setFont(font);
  if (!caption.isEmpty()) {
    y += rowSpacing;
    painter.drawText(QPointF(x, y + metrics.ascent()), caption);
    y += metrics.height();
  }
  const double height = rowHeight(metrics);
  for (const ColorLegendRow& row : legendRows) {
    y += rowSpacing;
    const QRectF swatch(x, y + (height - swatchSize) / 2.0, swatchSize, swatchSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(row.swatch);
    painter.drawRoundedRect(swatch, swatchCornerRadius, swatchCornerRadius);
    painter.setPen(textColor);
    const double textTop = y + (height - metrics.height()) / 2.0;
    painter.drawText(QPointF(x + swatchSize + swatchLabelSpacing, textTop + metrics.ascent()), row.label);
    y += height;
  }
  paintNote(painter, note, x, y, metrics);
  painter.restore();
}

SignalLegend signalLegend(const std::vector<CoverageBand>& bands, SignalUnit unit, LinkDirection direction) {
  SignalLegend legend;
  legend.title = QString::fromStdString(signalBandDescription(unit, direction));
  const SignalColorRamp ramp(bands);
  const auto& stops = ramp.stops();
  if (stops.empty()) {
    return legend;
  }
  const double lowest = stops.front().score;
  const double span = stops.back().score - lowest;
  for (const SignalColorRamp::Stop& stop : stops) {
    // One band, or all at one threshold: a bar of one colour, its tick on the left.
    const double position = span > 0.0 ? (stop.score - lowest) / span : 0.0;
    legend.stops.push_back({position, swatchColor(stop.color), QString::fromStdString(formatRoundTrip(stop.score))});
  }
  return legend;
}

namespace {
double titleWidthOf(const SignalLegend& legend, const QFont& font) {
  return QFontMetricsF(boldOf(font)).horizontalAdvance(legend.title);
}
}  // namespace

QSizeF signalSize(const SignalLegend& legend, const QFont& font) {
  const QFontMetricsF titleMetrics(boldOf(font));
  const QFontMetricsF metrics(font);
  const double width = std::max({titleWidthOf(legend, font), rampWidth, noteWidth(legend.note, metrics)});
  const double height = titleMetrics.height() + rowSpacing + rampHeight + rampTickLength + metrics.height() +
                        noteHeight(legend.note, metrics);
  return {std::ceil(width + 2.0 * margin), std::ceil(height + 2.0 * margin)};
}

void paintSignal(QPainter& painter, const QPointF& topLeft, const SignalLegend& legend, const QFont& font) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box(topLeft, signalSize(legend, font));
  painter.setPen(QPen(QColor(0, 0, 0, 28), 1.0));
  painter.setBrush(QColor(250, 250, 250, 215));
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), backgroundCornerRadius, backgroundCornerRadius);

  const QFont titleFont = boldOf(font);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF metrics(font);
  const double x = box.left() + margin;
  double y = box.top() + margin;
  painter.setPen(QColor(28, 28, 30));
  painter.setFont(titleFont);
  painter.drawText(QPointF(x, y + titleMetrics.ascent()), legend.title);
  y += titleMetrics.height() + rowSpacing;

  const QRectF bar(x, y, rampWidth, rampHeight);
  if (!legend.stops.empty()) {
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    for (const SignalLegend::Stop& stop : legend.stops) {
      gradient.setColorAt(stop.position, stop.color);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(bar, swatchCornerRadius, swatchCornerRadius);
  }
  painter.setFont(font);
  for (const SignalLegend::Stop& stop : legend.stops) {
    const double tickX = bar.left() + stop.position * bar.width();
    painter.setPen(QPen(QColor(28, 28, 30), 1.0));
    painter.drawLine(QPointF(tickX, bar.bottom()), QPointF(tickX, bar.bottom() + rampTickLength));
    // The end labels stay inside the box; the others are centred on their tick.
    const double labelWidth = metrics.horizontalAdvance(stop.label);
    const double left = std::clamp(tickX - labelWidth / 2.0, bar.left(), bar.right() - labelWidth);
    painter.drawText(QPointF(left, bar.bottom() + rampTickLength + metrics.ascent()), stop.label);
  }
  paintNote(painter, legend.note, x, bar.bottom() + rampTickLength + metrics.height(), metrics);
  painter.restore();
}

namespace {
QRectF noteRect(const QFontMetricsF& metrics, const QString& note, double textWidth) {
  return metrics.boundingRect(QRectF(0.0, 0.0, textWidth, 1e6), Qt::TextWordWrap, note);
}
}  // namespace

QSizeF notesSize(const std::vector<QString>& notes, const QFont& font, double width) {
  const QFontMetricsF metrics(font);
  double height = 0.0;
  for (const QString& note : notes) {
    height += (height > 0.0 ? rowSpacing : 0.0) + noteRect(metrics, note, width - 2.0 * margin).height();
  }
  return {std::ceil(width), std::ceil(height + 2.0 * margin)};
}

void paintNotes(QPainter& painter, const QPointF& topLeft, const std::vector<QString>& notes, const QFont& font,
                double width) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  paintBackground(painter, QRectF(topLeft, notesSize(notes, font, width)));
  const QFontMetricsF metrics(font);
  painter.setPen(textColor);
  painter.setFont(font);
  double y = topLeft.y() + margin;
  for (const QString& note : notes) {
    const double height = noteRect(metrics, note, width - 2.0 * margin).height();
    painter.drawText(QRectF(topLeft.x() + margin, y, width - 2.0 * margin, height), Qt::TextWordWrap, note);
    y += height + rowSpacing;
  }
  painter.restore();
}

QSizeF collapsedSize(const QFont& font) {
  const QFontMetricsF titleMetrics(boldOf(font));
  const double width =
      titleMetrics.horizontalAdvance(QString::fromUtf8(title)) + disclosureSpacing + disclosureWidth(titleMetrics);
  return {std::ceil(width + 2.0 * margin), std::ceil(titleMetrics.height() + 2.0 * margin)};
}

void paintCollapsed(QPainter& painter, const QPointF& topLeft, const QFont& font) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box(topLeft, collapsedSize(font));
  paintBackground(painter, box);
  const QFont titleFont = boldOf(font);
  const QFontMetricsF titleMetrics(titleFont);
  const double x = box.left() + margin;
  const double y = box.top() + margin;
  painter.setPen(textColor);
  painter.setFont(titleFont);
  painter.drawText(QPointF(x, y + titleMetrics.ascent()), QString::fromUtf8(title));
  const double left = x + titleMetrics.horizontalAdvance(QString::fromUtf8(title)) + disclosureSpacing;
  const double width = disclosureWidth(titleMetrics);
  const double middle = y + titleMetrics.height() / 2.0;
  QPainterPath triangle;
  triangle.moveTo(left, middle - width);
  triangle.lineTo(left + width, middle);
  triangle.lineTo(left, middle + width);
  triangle.closeSubpath();
  painter.fillPath(triangle, textColor);
  painter.restore();
}

}  // namespace vantorel::ColorLegend
