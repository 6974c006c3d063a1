#pragma once

#include <string_view>

#include <QObject>
#include <QString>

#include "ui/widgets/panel/NumericField.h"
#include "ui/widgets/panel/PanelStyle.h"

class QFormLayout;
class QLabel;
class QWidget;

// The pieces every section of the parameters panel builds its form from.
namespace vantorel::PanelForms {

inline QString text(std::string_view view) {
  return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// A word-wrapped plain-text label in a panel text style.
QLabel* makeLabel(const QString& content, PanelStyle::TextStyle style, PanelStyle::Tint tint, QWidget* parent);

// Rows of a label and a field. A label that wraps goes beside such rows in a box
// layout, never into a row of its own: QFormLayout keeps the height a wrapping row
// had before its text changed, and cuts the new text's first and last lines.
QFormLayout* makeFormLayout(QWidget* section = nullptr);

// A numeric field bound to one number of `model`: shows `read`, commits through
// `write`, and shows the number again when `changed` says it changed.
template <class Model>
NumericField* bindNumber(const char* objectName, const QString& title, Model& model, double (Model::*read)() const,
                         void (Model::*write)(double), void (Model::*changed)(), QWidget* parent) {
  auto* field = new NumericField(
      title, [&model, read] { return (model.*read)(); }, [&model, write](double value) { (model.*write)(value); },
      parent);
  field->setObjectName(QString::fromLatin1(objectName));
  QObject::connect(&model, changed, field, &NumericField::refresh);
  return field;
}

// Scrolls the form `line` is in so that the line, which has just appeared or
// changed, is seen; with `also`, so that `also` is seen too, or (when the two do
// not fit together) at least `also`.
void bringIntoView(QWidget* line, QWidget* also = nullptr);

}  // namespace vantorel::PanelForms
