#include "ui/widgets/profile/PathProfileKey.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include "render/profile/PathProfileRenderer.h"

namespace vantorel {

namespace {
constexpr int columns = 3;
constexpr int swatchSide = 14;

QPixmap swatch(const PathProfileRenderer::KeyEntry& entry, double pixelRatio) {
  QPixmap pixmap(QSize(swatchSide, swatchSide) * pixelRatio);
  pixmap.setDevicePixelRatio(pixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box(1.0, 1.0, swatchSide - 2.0, swatchSide - 2.0);
  const QPointF middle = box.center();
  using Shape = PathProfileRenderer::KeyEntry::Shape;
  switch (entry.shape) {
    case Shape::area:
      painter.fillRect(box, entry.color);
      break;
    case Shape::dashedArea:
      painter.setBrush(PathProfileRenderer::fresnelFillColor);
      painter.setPen(QPen(entry.color, 1.0, Qt::DashLine));
      painter.drawRect(box);
      break;
    case Shape::line:
      painter.setPen(QPen(entry.color, 2.0));
      painter.drawLine(QPointF(box.left(), middle.y()), QPointF(box.right(), middle.y()));
      break;
    case Shape::triangle:
      painter.setPen(Qt::NoPen);
      painter.setBrush(entry.color);
      painter.drawPolygon(QPolygonF({QPointF(middle.x(), box.bottom()), box.topLeft(), box.topRight()}));
      break;
    case Shape::circle:
      painter.setPen(Qt::NoPen);
      painter.setBrush(entry.color);
      painter.drawEllipse(middle, 5.0, 5.0);
      break;
    case Shape::square:
      painter.fillRect(box.adjusted(1.5, 1.5, -1.5, -1.5), entry.color);
      break;
  }
  return pixmap;
}
}  // namespace

PathProfileKey::PathProfileKey(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
  setObjectName(QStringLiteral("profileKey"));
  setAccessibleName(QStringLiteral("Key"));
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(2);
}

void PathProfileKey::setProfile(const PathProfile& profile) {
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  int index = 0;
  for (const PathProfileRenderer::KeyEntry& entry : PathProfileRenderer::key(profile)) {
    auto* cell = new QWidget(this);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* picture = new QLabel(cell);
    picture->setPixmap(swatch(entry, devicePixelRatioF()));
    auto* name = new QLabel(entry.text, cell);
    name->setObjectName(QStringLiteral("keyEntry"));
    row->addWidget(picture);
    row->addWidget(name);
    row->addStretch(1);
    grid_->addWidget(cell, index / columns, index % columns);
    ++index;
  }
}

QStringList PathProfileKey::entries() const {
  QStringList names;
  for (int i = 0; i < grid_->count(); ++i) {
    if (auto* name = grid_->itemAt(i)->widget()->findChild<QLabel*>(QStringLiteral("keyEntry"))) {
      names << name->text();
    }
  }
  return names;
}

}  // namespace vantorel
