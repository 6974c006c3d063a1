#pragma once

#include <functional>

#include <QLineEdit>

namespace vantorel {

// A single-line field bound to a 64-bit float through the user's locale (QLocale(),
// so its decimal mark and grouping follow QLocale::setDefault and the system).
// The number is written when an edit is committed (Return or leaving the field);
// text that does not parse leaves the value as it was and shows it again.
class NumericField final : public QLineEdit {
  Q_OBJECT

 public:
  NumericField(QString title, std::function<double()> read, std::function<void(double)> write,
               QWidget* parent = nullptr);

  // Shows the bound value again (call when the property changed).
  void refresh();
  // The text a value is shown as.
  static QString format(double value);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void commit();

  std::function<double()> read_;
  std::function<void(double)> write_;
};

}  // namespace vantorel
