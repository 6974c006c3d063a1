/*
 * Keeps a line edit and a bound number in step through two callbacks. Display runs from read_
 * through format() into the text; a finished edit runs from the text through read() to write_, and
 * then the bound value is shown again, so a value the setter adjusted appears as stored. Text that
 * fails to parse does not reach write_: it sets unread_, which drives the icon, tooltip,
 * accessible description and frame together. The line edit's modified flag tells typed text from
 * displayed text.
 */
#include "ui/widgets/panel/NumericField.h"

#include <cmath>
#include <optional>
#include <utility>

#include <QAccessible>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>

#include "ui/widgets/panel/PanelStyle.h"
#include "ui/widgets/panel/SystemIcons.h"

namespace vantorel {

NumericField::NumericField(QString title, std::function<double()> read, std::function<void(double)> write,
                           QWidget* parent)
    : QLineEdit(parent), read_(std::move(read)), write_(std::move(write)) {
  // The title is the hint inside the empty field; its accessible name is its row's
  // label (the label's buddy), which names the unit too.
  setPlaceholderText(title);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  problemIcon_ = addAction(SystemIcons::icon(QStringLiteral("xmark.octagon")), QLineEdit::LeadingPosition);
  problemIcon_->setVisible(false);
  connect(this, &QLineEdit::editingFinished, this, &NumericField::commitEdit);
  // The unread frame in the red of a new palette.
  PanelStyle::followPalette(this, [this] { showUnreadFrame(); });
  refresh();
}

QLocale NumericField::fieldLocale() {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return locale;
}

QString NumericField::format(double value, int decimals) {
  // The stored value is never rounded, only its display.
  const double scale = std::pow(10.0, decimals);
  // With 3 decimals, 2.34567 becomes 2345.67, rounds to 2346 and shows as 2.346; infinities and
  // NaN skip the arithmetic.
  const double shown = std::isfinite(value) ? std::round(value * scale) / scale : value;
  // A small negative such as -0.0004 rounds to negative zero at 3 decimals; the comparison turns
  // it into plain 0, so no "-0" appears.
  return fieldLocale().toString(shown == 0.0 ? 0.0 : shown, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> NumericField::read(const QString& text) {
  bool ok = false;
  const double value = fieldLocale().toDouble(text.trimmed(), &ok);
  return ok ? std::optional(value) : std::nullopt;
}

void NumericField::setDecimals(int decimals) {
  decimals_ = decimals;
  // Typed text is left alone; the new limit then applies at the next refresh.
  if (!isModified() && !unread_) {
    refresh();
  }
}

void NumericField::refresh() {
  setText(format(read_(), decimals_));
  setModified(false);
  setUnread(false);
}

void NumericField::commitEdit() {
  // Leaving an untouched field must not write back its rounded display.
  if (!isModified()) {
    return;
  }
  if (const std::optional<double> value = read(text())) {
    write_(*value);
    refresh();
  } else {
    // Kept as typed, so the user can see and mend it; the next commit tries again.
    setUnread(true);
  }
}

QString NumericField::problem() const {
  if (!unread_) {
    return {};
  }
  QString name;
  if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<NumericField*>(this))) {
    name = accessible->text(QAccessible::Name);
  }
  if (name.isEmpty()) {
    name = placeholderText();
  }
  const QString example = fieldLocale().toString(1234.5, 'f', 1);
  if (text().trimmed().isEmpty()) {
    return QStringLiteral("%1 needs a number, for example %2.").arg(name, example);
  }
  // The three-argument arg() substitutes in one pass, so a "%2" typed by the user stays literal.
  return QStringLiteral("Couldn't read \"%1\" as a number for %2. Enter it like %3, without thousands separators.")
      .arg(text(), name, example);
}

void NumericField::setUnread(bool unread) {
  const bool changed = unread != unread_;
  unread_ = unread;
  problemIcon_->setVisible(unread);
  // problem() depends on unread_, so the flag must be set before this call.
  const QString expectation = problem();
  setToolTip(expectation);
  setAccessibleDescription(expectation);
  problemIcon_->setToolTip(expectation);
  showUnreadFrame();
  // A repeated failure is announced too, as the message quotes text that may have changed;
  // refreshing a readable field stays silent.
  if (changed || unread) {
    emit unreadTextChanged();
  }
}

void NumericField::showUnreadFrame() {
  setStyleSheet(unread_ ? QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: 3px; }")
                              .arg(PanelStyle::color(PanelStyle::Tint::red).name())
                        : QString());
}

void NumericField::keyPressEvent(QKeyEvent* event) {
  // With nothing to discard, Escape goes on to the base class.
  if (event->key() == Qt::Key_Escape && (isModified() || unread_)) {
    refresh();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void NumericField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) {
    refresh();
  }
  QLineEdit::changeEvent(event);
}

}  // namespace vantorel
