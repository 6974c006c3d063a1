/*
 * Keeps the pattern and tilt last handed to setPattern and has AntennaPatternPicture draw them at
 * each repaint.
 */
#include "ui/widgets/panel/AntennaPatternView.h"

#include <utility>

#include <QPainter>

#include "render/antenna/AntennaPatternPicture.h"
#include "ui/state/LocalNumberText.h"

namespace vantorel {

AntennaPatternView::AntennaPatternView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("antennaPatternView"));
  setAccessibleName(QStringLiteral("Antenna pattern, horizontal and vertical"));
  // The width takes what the layout gives; the height stays at the 140 of sizeHint.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Smaller, the rings and the lobes run into one another.
  setMinimumHeight(120);
}

void AntennaPatternView::setPattern(std::shared_ptr<const AntennaPattern> pattern, double downtiltDegrees) {
  pattern_ = std::move(pattern);
  downtiltDegrees_ = downtiltDegrees;
  // A null pattern hides the view and, below, empties its description.
  setVisible(pattern_ != nullptr);
  setAccessibleDescription(
      !pattern_ ? QString()
      : pattern_->verticalLossDb
          ? QStringLiteral("The horizontal cut, and the vertical cut tilted %1 degrees.")
                .arg(LocalNumberText::fixed(downtiltDegrees_, 1))
          : QStringLiteral("The horizontal cut; the file has no vertical cut."));
  // Replacing one pattern by another leaves the visibility as it was, so the repaint has to be
  // asked for.
  update();
}

QSize AntennaPatternView::sizeHint() const { return {260, 140}; }

void AntennaPatternView::paintEvent(QPaintEvent* /*event*/) {
  // The constructor does not hide the view, so it can be painted before setPattern was called.
  if (!pattern_) {
    return;
  }
  QPainter painter(this);
  // Read from the palette at each paint, so the picture follows a change of colours.
  AntennaPatternPicture::Colors colors;
  colors.text = palette().color(QPalette::WindowText);
  colors.trace = palette().color(QPalette::Highlight);
  AntennaPatternPicture::paint(painter, QRectF(rect()).adjusted(2, 2, -2, -2), *pattern_, downtiltDegrees_, colors);
}

}  // namespace vantorel
