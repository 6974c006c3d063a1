#pragma once

#include <vector>

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "core/engine/CoverageBand.h"
#include "core/engine/CoverageResult.h"
#include "core/engine/SignalGrid.h"

class QPainter;

namespace vantorel {

// One row of the colour legend.
struct ColorLegendRow {
  QString bandId;
  QString label;
  QColor swatch;  // the band's colour at opacity min(1, alpha + 0.4)
};

// The signal map's legend: the continuous ramp as a bar from the weakest band's
// threshold (left) to the strongest's (right), a tick under each threshold, and the
// quantity with its unit as the title.
struct SignalLegend {
  struct Stop {
    double position = 0.0;  // 0 at the left end of the bar, 1 at the right
    QColor color;           // the band's colour at opacity min(1, alpha + 0.4), as its swatch
    QString label;          // the threshold without the unit: "-95"
  };
  QString title;  // "Talk-out level (dBm)", "Both ways level (dBm)", "Talk-in Fresnel clearance (%)"
  std::vector<Stop> stops;  // ascending threshold
  QString note;   // a line under the ramp (calibrationNote); empty: none
};

// The colour legend without a widget: its rows (or the signal map's ramp), its size
// and its painting, so the map widget's legend box and an offscreen picture of the map
// look the same. Sizes are in logical pixels.
namespace ColorLegend {

inline constexpr double margin = 10.0;
inline constexpr double rowSpacing = 6.0;
inline constexpr double swatchSize = 16.0;
inline constexpr double swatchCornerRadius = 3.0;
inline constexpr double swatchLabelSpacing = 8.0;
inline constexpr double backgroundCornerRadius = 8.0;
inline constexpr const char* title = "Coverage Legend";

// Strongest band first; bands of equal strength keep their order.
std::vector<ColorLegendRow> rows(const std::vector<CoverageBand>& bands);

// The caption font the legend uses (regular; the title is its bold variant).
QFont captionFont();

// The line under the title that names the direction of the link the bands are of
// ("Talk-in: where the repeater hears a station"); under the line-of-sight model,
// whose clearance is the same every way, it says that instead.
QString directionCaption(const CoverageResult& result);
// The line under the rows or the ramp that says the levels carry a calibration
// offset: "Calibration offset: +3.0 dB"; empty when they carry none
// (appliedCalibrationOffsetDb).
QString calibrationNote(const CoverageResult& result);

// The box of the rows, with `caption` under the title and `note` under the rows
// (none when empty); the title is `boxTitle`: "Coverage Legend" for the bands, a
// network layer's name for its rows (sites or classes).
QSizeF size(const std::vector<ColorLegendRow>& rows, const QFont& font, const QString& caption = {},
            const QString& note = {}, const QString& boxTitle = QString::fromUtf8(title));
// Paints the box with its top-left corner at `topLeft`.
void paint(QPainter& painter, const QPointF& topLeft, const std::vector<ColorLegendRow>& rows, const QFont& font,
           const QString& caption = {}, const QString& note = {}, const QString& boxTitle = QString::fromUtf8(title));

inline constexpr double rampWidth = 168.0;
inline constexpr double rampHeight = 14.0;
inline constexpr double rampTickLength = 4.0;

// The ramp of SignalColorRamp for `bands`, titled with the direction and `unit`; no
// stops without bands.
SignalLegend signalLegend(const std::vector<CoverageBand>& bands, SignalUnit unit, LinkDirection direction);
QSizeF signalSize(const SignalLegend& legend, const QFont& font);
void paintSignal(QPainter& painter, const QPointF& topLeft, const SignalLegend& legend, const QFont& font);
// A box of notes that go with a legend in a picture (what the terrain lacked, what
// the lines mean), one paragraph each, wrapped to `width` (the box's outer width).
QSizeF notesSize(const std::vector<QString>& notes, const QFont& font, double width);
void paintNotes(QPainter& painter, const QPointF& topLeft, const std::vector<QString>& notes, const QFont& font,
                double width);

// The legend folded away where it would hide the coverage: the same box with the
// title alone, followed by a small right-pointing triangle that says it opens.
QSizeF collapsedSize(const QFont& font);
void paintCollapsed(QPainter& painter, const QPointF& topLeft, const QFont& font);

}  // namespace ColorLegend
}  // namespace vantorel
