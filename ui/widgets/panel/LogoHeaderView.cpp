#include "ui/widgets/panel/LogoHeaderView.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include "ui/widgets/panel/SystemIcons.h"

namespace vantorel {

LogoHeaderView::LogoHeaderView(double height, QWidget* parent)
    : QWidget(parent), logo_(new QLabel(this)), heightPixels_(static_cast<int>(std::lround(height))) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 6);
  logo_->setObjectName(QStringLiteral("logo"));
  logo_->setAccessibleName(QStringLiteral("Quillmere logo"));
  logo_->setAccessibleDescription(QStringLiteral("Quillmere, repeater coverage"));
  layout->addWidget(logo_);
  layout->addStretch(1);
  refreshLogo();
}

QSize LogoHeaderView::logoSize() const { return logo_->size(); }

void LogoHeaderView::refreshLogo() {
  // Drawn for the screen the window is on and for the palette's window colour, so it
  // is sharp at 2x and its lettering readable on a dark palette.
  const double ratio = devicePixelRatioF();
  if (!logo_->pixmap().isNull() && logo_->pixmap().devicePixelRatio() == ratio && drawnFor_ == palette().cacheKey()) {
    return;
  }
  drawnFor_ = palette().cacheKey();
  const QImage image = SystemIcons::logo(heightPixels_, ratio, palette());
  logo_->setPixmap(QPixmap::fromImage(image));
  logo_->setFixedSize((QSizeF(image.size()) / ratio).toSize());
}

bool LogoHeaderView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      // Moved to a screen of another pixel ratio, the window says so.
      if (QWindow* window = this->window()->windowHandle()) {
        connect(window, &QWindow::screenChanged, this, &LogoHeaderView::refreshLogo, Qt::UniqueConnection);
      }
      refreshLogo();
      break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
      refreshLogo();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace vantorel
