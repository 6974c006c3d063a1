#include "ui/widgets/panel/PanelStyle.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace vantorel::PanelStyle {

QFont font(TextStyle style, bool bold) {
  QFont result = QApplication::font();
  const double factor = style == TextStyle::caption ? 0.85 : style == TextStyle::smallCaption ? 0.77 : 1.0;
  if (result.pointSizeF() > 0) {
    result.setPointSizeF(result.pointSizeF() * factor);
  }
  result.setBold(bold);
  return result;
}

QColor color(Tint tint) {
  switch (tint) {
    case Tint::secondary: {
      QColor text = QApplication::palette().color(QPalette::WindowText);
      text.setAlphaF(0.6f);
      return text;
    }
    case Tint::orange:
      return QColor(201, 105, 0);
    case Tint::red:
      return QColor(208, 49, 45);
    case Tint::primary:
      break;
  }
  return QApplication::palette().color(QPalette::WindowText);
}

void apply(QWidget* widget, TextStyle style, Tint tint) {
  widget->setFont(font(style));
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color(tint));
  palette.setColor(QPalette::Text, color(tint));
  widget->setPalette(palette);
}

}  // namespace vantorel::PanelStyle
