#pragma once

#include <QWidget>

class QLabel;

namespace vantorel {

// The header of the panel: the "QuillmereLogo" image at the leading edge, `height`
// pixels tall with its aspect kept, drawn anew for the screen's device pixel ratio
// and for the palette.
class LogoHeaderView final : public QWidget {
  Q_OBJECT

 public:
  explicit LogoHeaderView(double height, QWidget* parent = nullptr);
  QSize logoSize() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void refreshLogo();

  QLabel* logo_;
  int heightPixels_;
  qint64 drawnFor_ = 0;  // the palette the logo was drawn for
};

}  // namespace vantorel
