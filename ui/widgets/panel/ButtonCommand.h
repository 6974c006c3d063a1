#pragma once

#include <QAction>

class QPushButton;

namespace vantorel {

// A panel button as a command for a window's menus and shortcuts: triggering it
// does what clicking the button does (committing an edit in progress first), and it
// is enabled exactly while the button is shown and enabled.
class ButtonCommand final : public QAction {
  Q_OBJECT

 public:
  ButtonCommand(QPushButton* button, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  QPushButton* button_;
};

}  // namespace vantorel
