#include "ui/widgets/panel/UnreadInputGuard.h"

#include <QWidget>

#include "ui/state/UserMessages.h"
#include "ui/widgets/panel/NumericField.h"

namespace vantorel {

UnreadInputGuard::UnreadInputGuard(UserMessages& messages, QObject* parent) : QObject(parent), messages_(messages) {}

void UnreadInputGuard::watch(QWidget* form) {
  form_ = form;
  for (NumericField* field : form->findChildren<NumericField*>()) {
    connect(field, &NumericField::unreadTextChanged, this, [this, field] {
      if (field->hasUnreadText()) {
        fieldProblem_ = field->problem();
        messages_.setErrorMessage(fieldProblem_);
      } else if (!fieldProblem_.isEmpty() && messages_.errorMessage() == fieldProblem_) {
        fieldProblem_.clear();
        messages_.clearError();
      }
    });
  }
}

bool UnreadInputGuard::refuse() {
  if (!form_) {
    return false;
  }
  for (NumericField* field : form_->findChildren<NumericField*>()) {
    if (field->hasUnreadText()) {
      // Acting on the value the field no longer shows would surprise the user.
      fieldProblem_ = field->problem();
      messages_.setErrorMessage(fieldProblem_);
      field->setFocus();
      return true;
    }
  }
  return false;
}

}  // namespace vantorel
