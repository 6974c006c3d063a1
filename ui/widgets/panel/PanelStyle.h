#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

// The panel's text styles and colours: caption and small caption sizes, secondary,
// orange and red foregrounds, taken from the palette's roles (or adjusted to them)
// so that a dark palette stays as readable as a light one.
namespace vantorel::PanelStyle {

enum class TextStyle { body, caption, smallCaption };
enum class Tint { primary, secondary, orange, red };

// Text: WCAG's 4.5:1 for normal-sized text. Graphics (icons, the selected segment's
// fill against its neighbours): 3:1.
inline constexpr double minimumTextContrast = 4.5;
inline constexpr double minimumGraphicContrast = 3.0;

QFont font(TextStyle style, bool bold = false);
// The tint's colour on `palette`'s window background (the application's palette by
// default). Secondary is the window text at 60 % opacity.
QColor color(Tint tint);
QColor color(Tint tint, const QPalette& palette);
// Applies a style and tint to a label-like widget, again whenever the application's
// palette or font changes.
void apply(QWidget* widget, TextStyle style, Tint tint);

// The WCAG 2 contrast ratio of two colours (1 to 21); a translucent `foreground` is
// first composited over the opaque `background`.
double contrastRatio(const QColor& foreground, const QColor& background);
// `preferred` where it has at least `minimum` contrast on `background`, else the
// first mix of it toward black or white (whichever stands out more there, in 5 %
// steps) that has. Any minimum up to 4.58 can be met this way.
QColor readableOn(const QColor& preferred, const QColor& background, double minimum);

// The checked segment of a segmented control (the unit system): the palette's
// highlight, made to stand out 3:1 from an unchecked button, with its text 4.5:1 on it.
struct SegmentColors {
  QColor background;
  QColor text;
};
SegmentColors selectedSegmentColors(const QPalette& palette);
// The style sheet for a segment button that draws its checked state in those colours
// (the unchecked state keeps the platform's look).
QString segmentStyleSheet(const QPalette& palette);

// Calls `restyle` whenever the application's palette changes while `widget` lives
// (the desktop switched to a dark scheme). For what a widget draws in colours taken
// once: a style sheet keeps the palette it was first polished with (even its
// "palette(...)" colours), so a widget with one sets it again here.
void followPalette(QWidget* widget, std::function<void()> restyle);
// Sets `widget`'s style sheet again at every palette change (followPalette).
void keepStyleSheetCurrent(QWidget* widget);

// Marks a field (a red frame) or a label (red text) as the one the shown failure is
// about, or takes the mark away; the widget's own style sheet is kept under it. The
// mark's red follows the palette.
void markInvalid(QWidget* widget, bool invalid);
bool isMarkedInvalid(const QWidget* widget);

}  // namespace vantorel::PanelStyle
