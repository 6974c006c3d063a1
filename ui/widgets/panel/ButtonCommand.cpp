#include "ui/widgets/panel/ButtonCommand.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>

#include "ui/widgets/panel/NumericField.h"

namespace vantorel {

ButtonCommand::ButtonCommand(QPushButton* button, QObject* parent) : QAction(button->text(), parent), button_(button) {
  button->installEventFilter(this);
  refresh();
  connect(this, &QAction::triggered, button, [button] {
    // A shortcut leaves the focus where it is: an edit in progress counts as typed.
    if (auto* field = qobject_cast<NumericField*>(QApplication::focusWidget())) {
      field->commitEdit();
    }
    button->click();
  });
}

void ButtonCommand::refresh() {
  // A hidden button (Cancel between runs) offers nothing, enabled or not.
  setEnabled(button_->isEnabled() && !button_->isHidden());
}

bool ButtonCommand::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
      if (watched == button_) {
        refresh();
      }
      break;
    default:
      break;
  }
  return QAction::eventFilter(watched, event);
}

}  // namespace vantorel
