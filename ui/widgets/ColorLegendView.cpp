#include "ui/widgets/ColorLegendView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

namespace vantorel {

namespace {
QSize wholePixels(const QSizeF& size) {
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}
}  // namespace

ColorLegendView::ColorLegendView(std::vector<CoverageBand> bands, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(QString::fromUtf8(ColorLegend::title));
  setBands(std::move(bands));
}

void ColorLegendView::setBands(std::vector<CoverageBand> bands, QString caption, QString note) {
  setRows(ColorLegend::rows(bands), QString::fromUtf8(ColorLegend::title));
  caption_ = std::move(caption);
  note_ = std::move(note);
  relayout();
}

void ColorLegendView::setRows(std::vector<ColorLegendRow> rows, QString title) {
  rows_ = std::move(rows);
  title_ = std::move(title);
  caption_.clear();
  note_.clear();
  signal_.reset();
  relayout();
}

void ColorLegendView::setSignalLegend(SignalLegend legend) {
  signal_ = std::move(legend);
  rows_.clear();
  note_.clear();
  caption_.clear();
  relayout();
}

void ColorLegendView::setReportScale(std::optional<SignalLegend> scale) {
  reportScale_ = std::move(scale);
  relayout();
}

void ColorLegendView::relayout() {
  refreshAccessibleText();
  updateGeometry();
  resize(sizeHint());
  update();
}

void ColorLegendView::setCollapsed(bool collapsed) {
  if (collapsed == collapsed_) {
    return;
  }
  collapsed_ = collapsed;
  updateGeometry();
  resize(sizeHint());
  update();
}

void ColorLegendView::setFoldable(bool foldable) {
  setAttribute(Qt::WA_TransparentForMouseEvents, !foldable);
  setCursor(foldable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

namespace {
// Between the coverage's box and the reports' one.
constexpr double scaleSpacing = 6.0;
}  // namespace

QSize ColorLegendView::expandedSize() const {
  const QFont font = ColorLegend::captionFont();
  QSizeF size = signal_ ? ColorLegend::signalSize(*signal_, font)
                        : ColorLegend::size(rows_, font, caption_, note_, title_);
  if (reportScale_) {
    const QSizeF scale = ColorLegend::signalSize(*reportScale_, font);
    size = QSizeF(std::max(size.width(), scale.width()), size.height() + scaleSpacing + scale.height());
  }
  return wholePixels(size);
}

QSize ColorLegendView::collapsedSize() const { return wholePixels(ColorLegend::collapsedSize(ColorLegend::captionFont())); }

QSize ColorLegendView::sizeHint() const { return collapsed_ ? collapsedSize() : expandedSize(); }

void ColorLegendView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (collapsed_) {
    ColorLegend::paintCollapsed(painter, QPointF(0.0, 0.0), ColorLegend::captionFont());
    return;
  }
  const QFont font = ColorLegend::captionFont();
  double below = 0.0;
  if (signal_) {
    ColorLegend::paintSignal(painter, QPointF(0.0, 0.0), *signal_, font);
    below = ColorLegend::signalSize(*signal_, font).height();
  } else {
    ColorLegend::paint(painter, QPointF(0.0, 0.0), rows_, font, caption_, note_, title_);
    below = ColorLegend::size(rows_, font, caption_, note_, title_).height();
  }
  if (reportScale_) {
    ColorLegend::paintSignal(painter, QPointF(0.0, std::ceil(below) + scaleSpacing), *reportScale_, font);
  }
}

void ColorLegendView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    setCollapsed(!collapsed_);
    emit collapsedByUser(collapsed_);
  }
}

void ColorLegendView::refreshAccessibleText() {
  // Folded or not, a screen reader hears every band, or the ramp's quantity and
  // thresholds.
  QStringList labels;
  if (!signal_ && title_ != QString::fromUtf8(ColorLegend::title)) {
    labels << title_;
  }
  if (!caption_.isEmpty()) {
    labels << caption_;
  }
  if (signal_) {
    labels << signal_->title;
    for (const SignalLegend::Stop& stop : signal_->stops) {
      labels << stop.label;
    }
  }
  for (const ColorLegendRow& row : rows_) {
    labels << row.label;
  }
  if (!note().isEmpty()) {
    labels << note();
  }
  if (reportScale_) {
    labels << reportScale_->title << reportScale_->note;
  }
  setAccessibleDescription(labels.join(QStringLiteral(", ")));
}

void ColorLegendView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
    updateGeometry();
    resize(sizeHint());
  }
  QWidget::changeEvent(event);
}

}  // namespace vantorel
