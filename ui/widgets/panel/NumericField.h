#pragma once

#include <functional>
#include <optional>

#include <QLineEdit>
#include <QLocale>

#include "core/units/DisplayPrecision.h"

class QAction;

namespace vantorel {

// A single-line field bound to a 64-bit float through the user's locale (QLocale(),
// so its decimal mark follows QLocale::setDefault and the system). It shows the
// number without group separators and reads none back: "1.000" under German
// settings is neither 1 nor 1000 to a user who may mean either.
//
// The number is written when an edit is committed (Return, leaving the field, or
// commitEdit()). Text that does not read as a number is kept as typed, and the field
// is marked (a red frame and an icon, its tooltip and accessible description saying
// what it expects) until it reads or the bound value is shown again; Escape puts the
// bound value back.
class NumericField final : public QLineEdit {
  Q_OBJECT

 public:
  NumericField(QString title, std::function<double()> read, std::function<void(double)> write,
               QWidget* parent = nullptr);

  // Shows the bound value again (call when the property changed).
  void refresh();
  // The most decimals the field shows (DisplayPrecision::typedDecimals unless set);
  // the bound value itself is never rounded.
  void setDecimals(int decimals);
  // Commits a pending edit now, as leaving the field would.
  void commitEdit();
  // Whether the field shows typed text that could not be read (the bound value is
  // then not what the user sees).
  bool hasUnreadText() const { return unread_; }
  // What is wrong with the text, naming the field by its label, and what it expects;
  // empty while the text reads.
  QString problem() const;

  // The locale's number format as the fields use it: no group separators.
  static QLocale fieldLocale();
  // The text a value is shown as, with at most `decimals` decimals.
  static QString format(double value, int decimals = DisplayPrecision::typedDecimals);
  // The value a text reads as in the field locale, or none.
  static std::optional<double> read(const QString& text);

 signals:
  // A commit found the text unreadable (again), or the text reads again.
  void unreadTextChanged();

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setUnread(bool unread);
  void showUnreadFrame();

  std::function<double()> read_;
  std::function<void(double)> write_;
  int decimals_ = DisplayPrecision::typedDecimals;
  bool unread_ = false;
  QAction* problemIcon_ = nullptr;
};

}  // namespace vantorel
