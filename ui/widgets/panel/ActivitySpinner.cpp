#include "ui/widgets/panel/ActivitySpinner.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace vantorel {

namespace {
constexpr int ticks = 12;
constexpr int frameMilliseconds = 80;
constexpr int sidePixels = 32;
}  // namespace

ActivitySpinner::ActivitySpinner(QObject* parent) : QObject(parent) {
  timer_.setInterval(frameMilliseconds);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % ticks;
    emit frameChanged();
  });
}

void ActivitySpinner::start() {
  step_ = 0;
  timer_.start();
  emit frameChanged();
}

void ActivitySpinner::stop() { timer_.stop(); }

QIcon ActivitySpinner::frame() const {
  QPixmap pixmap(sidePixels, sidePixels);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(sidePixels / 2.0, sidePixels / 2.0);
  const QColor base = QApplication::palette().color(QPalette::ButtonText);
  for (int i = 0; i < ticks; ++i) {
    QColor color = base;
    // The newest tick is brightest; the trail fades behind it.
    const int age = (step_ - i + ticks) % ticks;
    color.setAlphaF(static_cast<float>(1.0 - 0.85 * age / ticks));
    painter.setPen(QPen(color, 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, -sidePixels * 0.22), QPointF(0, -sidePixels * 0.42));
    painter.rotate(360.0 / ticks);
  }
  return QIcon(pixmap);
}

}  // namespace vantorel
