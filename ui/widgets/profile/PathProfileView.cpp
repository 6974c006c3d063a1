#include "ui/widgets/profile/PathProfileView.h"

#include <algorithm>
#include <utility>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "render/profile/PathProfileRenderer.h"

namespace vantorel {

namespace {
constexpr std::size_t shiftStep = 10;
}  // namespace

PathProfileView::PathProfileView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Path profile chart"));
}

void PathProfileView::setProfile(std::optional<PathProfile> profile) {
  profile_ = std::move(profile);
  setHovered(std::nullopt);
  setAccessibleDescription(profile_ ? PathProfileRenderer::resultText(*profile_, units_) : QString());
  update();
}

void PathProfileView::setUnitSystem(UnitSystem units) {
  units_ = units;
  if (profile_) {
    setAccessibleDescription(PathProfileRenderer::resultText(*profile_, units_));
  }
  update();
}

void PathProfileView::setHovered(std::optional<std::size_t> point) {
  if (point != hovered_) {
    hovered_ = point;
    update();
    emit hoveredPointChanged();
  }
}

void PathProfileView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!profile_) {
    painter.fillRect(rect(), PathProfileRenderer::backgroundColor);
    return;
  }
  PathProfileRenderer::paint(painter, QRectF(rect()), *profile_, units_);
  if (hovered_) {
    const auto layout = PathProfileChartLayout::of(QRectF(rect()), *profile_);
    const PathProfilePoint& p = profile_->points[*hovered_];
    const double x = layout.toPixel(p.distanceMeters, 0.0).x();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(PathProfileRenderer::axisColor, 1.0, Qt::DotLine));
    painter.drawLine(QPointF(x, layout.plot.top()), QPointF(x, layout.plot.bottom()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(PathProfileRenderer::lineColor);
    painter.drawEllipse(layout.toPixel(p.distanceMeters, p.lineHeightMeters), 3.5, 3.5);
    painter.setBrush(PathProfileRenderer::groundColor.darker(140));
    painter.drawEllipse(layout.toPixel(p.distanceMeters, p.groundElevationMeters + p.earthBulgeMeters), 3.5, 3.5);
  }
}

void PathProfileView::mouseMoveEvent(QMouseEvent* event) {
  if (profile_) {
    setHovered(PathProfileRenderer::pointAt(PathProfileChartLayout::of(QRectF(rect()), *profile_), *profile_,
                                            event->position().x()));
  }
  QWidget::mouseMoveEvent(event);
}

void PathProfileView::leaveEvent(QEvent* event) {
  setHovered(std::nullopt);
  QWidget::leaveEvent(event);
}

void PathProfileView::keyPressEvent(QKeyEvent* event) {
  const bool left = event->key() == Qt::Key_Left;
  if (!profile_ || profile_->points.empty() || (!left && event->key() != Qt::Key_Right)) {
    QWidget::keyPressEvent(event);
    return;
  }
  const std::size_t last = profile_->points.size() - 1;
  const std::size_t step = event->modifiers() & Qt::ShiftModifier ? shiftStep : 1;
  std::size_t point = hovered_.value_or(left ? last : 0);
  if (hovered_) {
    point = left ? (point > step ? point - step : 0) : std::min(last, point + step);
  }
  setHovered(point);
  event->accept();
}

}  // namespace vantorel
