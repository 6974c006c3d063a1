/*
 * Binds two number fields to the coverage inputs and folds them away under a toggle button. The
 * button's checked state decides the folding: a click and expand() both go through its toggled
 * signal, which sets the arrow and the group's visibility together. The fields' values travel
 * through the getter, setter and change signal given to bindNumber, while the height's unit text
 * is refreshed here. A caller showing a failure can get the field from fieldFor and unfold it with
 * expand().
 */
#include "ui/widgets/panel/ReceiverAssumptions.h"

#include <QFormLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/units/DisplayPrecision.h"
#include "core/units/UnitSystem.h"
#include "ui/state/CoverageInputs.h"
#include "ui/widgets/panel/PanelForms.h"

namespace vantorel {

using PanelStyle::TextStyle;
using PanelStyle::Tint;

ReceiverAssumptions::ReceiverAssumptions(CoverageInputs& inputs, QWidget* parent)
    : QWidget(parent), inputs_(inputs) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  disclosure_ = new QToolButton(this);
  disclosure_->setObjectName(QStringLiteral("receiverDisclosure"));
  disclosure_->setText(QStringLiteral("Receiver assumptions"));
  disclosure_->setCheckable(true);
  // Unchecked, right arrow and hidden group are each set by hand and must agree, since toggled
  // fires only on a later change.
  disclosure_->setChecked(false);
  disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure_->setArrowType(Qt::RightArrow);
  disclosure_->setAutoRaise(true);
  layout->addWidget(disclosure_, 0, Qt::AlignLeft);
  auto* group = new QWidget(this);
  group->setObjectName(QStringLiteral("receiverGroup"));
  auto* groupBox = new QVBoxLayout(group);
  groupBox->setContentsMargins(16, 0, 0, 0);
  QFormLayout* fields = PanelForms::makeFormLayout();
  groupBox->addLayout(fields);
  heightLabel_ = new QLabel(group);
  heightLabel_->setObjectName(QStringLiteral("receiverHeightLabel"));
  // The unit text is left empty because refreshUnits fills in the placeholder.
  heightField_ = PanelForms::bindNumber("receiverHeightField", QString(), inputs_,
                                        &CoverageInputs::receiverHeightDisplay,
                                        &CoverageInputs::setReceiverHeightDisplay,
                                        &CoverageInputs::receiverHeightDisplayChanged, group);
  heightField_->setDecimals(DisplayPrecision::lengthDecimals);  // converted between unit systems
  // A label passed to addRow as a widget gets no buddy by itself, unlike one made from a string.
  heightLabel_->setBuddy(heightField_);
  fields->addRow(heightLabel_, heightField_);
  gainField_ = PanelForms::bindNumber("receiverGainField", QStringLiteral("dBi"), inputs_,
                                      &CoverageInputs::receiverAntennaGainDbi,
                                      &CoverageInputs::setReceiverAntennaGainDbi,
                                      &CoverageInputs::receiverAntennaGainDbiChanged, group);
  fields->addRow(QStringLiteral("Receiver antenna gain (dBi)"), gainField_);
  groupBox->addWidget(PanelForms::makeLabel(
      QStringLiteral("Defaults represent a typical mobile/handheld station. Not modeled: feedline/connector loss."),
      TextStyle::smallCaption, Tint::secondary, group));
  group->setVisible(false);
  layout->addWidget(group);

  connect(disclosure_, &QToolButton::toggled, this, [this, group](bool expanded) {
    disclosure_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    group->setVisible(expanded);
  });
  connect(&inputs_, &CoverageInputs::unitSystemChanged, this, &ReceiverAssumptions::refreshUnits);
  refreshUnits();
}

QWidget* ReceiverAssumptions::fieldFor(RunInput input) const {
  switch (input) {
    case RunInput::receiverHeight:
      return heightField_;
    case RunInput::receiverAntennaGain:
      return gainField_;
    default:
      return nullptr;
  }
}

// Does nothing when already unfolded, as toggled is emitted only on a change.
void ReceiverAssumptions::expand() { disclosure_->setChecked(true); }

void ReceiverAssumptions::refreshUnits() {
  // One unit text serves both label and placeholder: "m" would give "Receiver height (m AGL)" and
  // the placeholder "m".
  const QString height = PanelForms::text(heightUnitLabel(inputs_.unitSystem()));
  heightLabel_->setText(QStringLiteral("Receiver height (%1 AGL)").arg(height));
  heightField_->setPlaceholderText(height);
}

}  // namespace vantorel
