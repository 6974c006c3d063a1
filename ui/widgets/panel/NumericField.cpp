#include "ui/widgets/panel/NumericField.h"

#include <cmath>
#include <utility>

#include <QEvent>
#include <QLocale>

namespace vantorel {

NumericField::NumericField(QString title, std::function<double()> read, std::function<void(double)> write,
                           QWidget* parent)
    : QLineEdit(parent), read_(std::move(read)), write_(std::move(write)) {
  setPlaceholderText(title);
  setAccessibleName(title);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(this, &QLineEdit::editingFinished, this, &NumericField::commit);
  refresh();
}

QString NumericField::format(double value) {
  // Six decimals are plenty for any of the panel's quantities; the stored value is
  // never rounded, only its display.
  const double shown = std::isfinite(value) ? std::round(value * 1e6) / 1e6 : value;
  return QLocale().toString(shown == 0.0 ? 0.0 : shown, 'f', QLocale::FloatingPointShortest);
}

void NumericField::refresh() {
  setText(format(read_()));
  setModified(false);
}

void NumericField::commit() {
  // Leaving an untouched field must not write back its rounded display.
  if (!isModified()) {
    return;
  }
  bool ok = false;
  const double value = QLocale().toDouble(text().trimmed(), &ok);
  if (ok) {
    write_(value);
  }
  refresh();
}

void NumericField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) {
    refresh();
  }
  QLineEdit::changeEvent(event);
}

}  // namespace vantorel
