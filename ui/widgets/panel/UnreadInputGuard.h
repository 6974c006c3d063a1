#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace vantorel {

class UserMessages;

// Keeps the panel from acting on a number the user no longer sees. A number field
// under `form` that cannot read what was typed says so in the error line, and the
// line goes once the field reads again (unless a later message replaced it).
class UnreadInputGuard final : public QObject {
  Q_OBJECT

 public:
  explicit UnreadInputGuard(UserMessages& messages, QObject* parent = nullptr);

  // Watches every number field under `form`; call once the form is built.
  void watch(QWidget* form);
  // True (and the field named in the error line, with the focus) while a watched
  // field holds text it could not read: the caller then does nothing.
  bool refuse();

 private:
  UserMessages& messages_;
  QWidget* form_ = nullptr;
  // The error line's text while it shows a number field's problem.
  QString fieldProblem_;
};

}  // namespace vantorel
