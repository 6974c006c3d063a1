#include "ui/widgets/ColorLegendView.h"

#include <cmath>
#include <utility>

#include <QEvent>
#include <QPainter>

namespace vantorel {

ColorLegendView::ColorLegendView(std::vector<CoverageBand> bands, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setBands(std::move(bands));
}

void ColorLegendView::setBands(std::vector<CoverageBand> bands) {
  rows_ = ColorLegend::rows(bands);
  updateGeometry();
  resize(sizeHint());
  update();
}

QSize ColorLegendView::sizeHint() const {
  const QSizeF size = ColorLegend::size(rows_, ColorLegend::captionFont());
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void ColorLegendView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  ColorLegend::paint(painter, QPointF(0.0, 0.0), rows_, ColorLegend::captionFont());
}

void ColorLegendView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
    updateGeometry();
    resize(sizeHint());
  }
  QWidget::changeEvent(event);
}

}  // namespace vantorel
