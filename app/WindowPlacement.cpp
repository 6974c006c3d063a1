#include "app/WindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace vantorel::WindowPlacement {

namespace {
int share(int length) { return std::max(1, static_cast<int>(std::floor(length * largestShareOfScreen))); }
}  // namespace

QSize fitted(QSize wanted, const QRect& available) {
  return {std::clamp(wanted.width(), 1, share(available.width())),
          std::clamp(wanted.height(), 1, share(available.height()))};
}

QRect firstGeometry(QSize ideal, const QRect& available) {
  QRect geometry(QPoint(0, 0), fitted(ideal, available));
  geometry.moveCenter(available.center());
  return geometry;
}

QRect keptInside(const QRect& geometry, const QRect& available) {
  QRect kept(geometry.topLeft(), fitted(geometry.size(), available));
  kept.moveLeft(std::clamp(kept.left(), available.left(), available.right() - kept.width() + 1));
  kept.moveTop(std::clamp(kept.top(), available.top(), available.bottom() - kept.height() + 1));
  return kept;
}

}  // namespace vantorel::WindowPlacement
