#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// The panel's text styles and colours: caption and small caption sizes, secondary,
// orange and red foregrounds.
namespace vantorel::PanelStyle {

enum class TextStyle { body, caption, smallCaption };
enum class Tint { primary, secondary, orange, red };

QFont font(TextStyle style, bool bold = false);
QColor color(Tint tint);
// Applies a style and tint to a label-like widget.
void apply(QWidget* widget, TextStyle style, Tint tint);

}  // namespace vantorel::PanelStyle
