#pragma once

#include <optional>
#include <string_view>

#include <QObject>
#include <QString>

#include "core/run/RunRefusals.h"

namespace vantorel {

// Text from the engine, a file or the system (an error's description, a file name)
// as a message: UTF-8, with every byte that is not part of it shown as "\xFF" rather
// than as U+FFFD, which would hide what was there.
QString messageText(std::string_view text);

// Why a file the window would read on its main thread is refused unopened:
// "it is a named pipe or a device, not a file" (files::isPipeOrDevice). A named pipe
// nobody writes would hold the opening, and the window, for good.
QString pipeOrDeviceReason();

// The two lines a window shows its user, shared by every part of its state. Nothing
// is ever thrown to the user interface: every operation ends here.
// - errorMessage: the latest failure. An operation that succeeds clears it, one that
//   fails replaces it. errorInput names the input the failure is about (the site for
//   a coordinate that does not read, the field a run refused), so the window can
//   mark that field; none for a failure of no one input (a download, a save).
// - statusMessage: the latest success notice. Never cleared, only replaced, so it may
//   be shown together with a later failure. statusTopic says what it is about (the
//   run, or the files and mail), so the window can show it beside its controls.
//
// Each signal is emitted after its value changed, never for an equal write.
// Thread safety: main thread only.
class UserMessages final : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
  Q_PROPERTY(std::optional<QString> statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)

 public:
  using QObject::QObject;

  const std::optional<QString>& errorMessage() const { return errorMessage_; }  // none
  const std::optional<RunInput>& errorInput() const { return errorInput_; }    // none
  // errorMessageChanged follows a change of either.
  void setErrorMessage(std::optional<QString> message, std::optional<RunInput> about = std::nullopt);
  enum class StatusTopic { general, run };
  const std::optional<QString>& statusMessage() const { return statusMessage_; }  // none
  StatusTopic statusTopic() const { return statusTopic_; }                        // general
  // statusMessageChanged follows a change of either.
  void setStatusMessage(std::optional<QString> message, StatusTopic topic = StatusTopic::general);

  // A success with its notice: the notice replaces the last one, the failure goes.
  void reportSuccess(const QString& notice);
  void clearError() { setErrorMessage(std::nullopt); }

 signals:
  void errorMessageChanged();
  void statusMessageChanged();

 private:
  std::optional<QString> errorMessage_;
  std::optional<RunInput> errorInput_;
  std::optional<QString> statusMessage_;
  StatusTopic statusTopic_ = StatusTopic::general;
};

}  // namespace vantorel
