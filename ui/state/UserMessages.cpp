#include "ui/state/UserMessages.h"

#include <utility>

#include "core/support/UTF8Text.h"
#include "ui/state/StoredValue.h"

namespace vantorel {

QString messageText(std::string_view text) { return QString::fromStdString(UTF8Text::escapingInvalid(text)); }

QString pipeOrDeviceReason() { return QStringLiteral("it is a named pipe or a device, not a file"); }

void UserMessages::setErrorMessage(std::optional<QString> message, std::optional<RunInput> about) {
  if (!message) {
    about.reset();  // no failure is about anything
  }
  const bool messageChanged = storeIfChanged(errorMessage_, std::move(message));
  const bool inputChanged = storeIfChanged(errorInput_, about);
  if (messageChanged || inputChanged) {
    emit errorMessageChanged();
  }
}

void UserMessages::setStatusMessage(std::optional<QString> message, StatusTopic topic) {
  const bool messageChanged = storeIfChanged(statusMessage_, std::move(message));
  if (storeIfChanged(statusTopic_, topic) || messageChanged) {
    emit statusMessageChanged();
  }
}

void UserMessages::reportSuccess(const QString& notice) {
  setStatusMessage(notice);
  setErrorMessage(std::nullopt);
}

}  // namespace vantorel
