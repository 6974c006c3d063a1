/*
 * Lets the user set the propagation model, the analysis radius, the detail and the calibration
 * offset, which live in the inputs. A choice in a picker goes to the inputs, and their change
 * signal then runs a refresh that sets the picker from what they hold; the number fields are bound
 * through PanelForms. Picker rows follow the order of allCases, so caseAt and indexOf turn a row
 * into a case and back. The chosen model also decides the summary text and whether the
 * Longley-Rice settings are shown.
 */
#include "ui/widgets/panel/AnalysisSection.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/engine/PropagationModelType.h"
#include "core/units/DisplayPrecision.h"
#include "core/units/UnitSystem.h"
#include "ui/state/CoverageInputs.h"
#include "ui/widgets/panel/CaseIndex.h"
#include "ui/widgets/panel/LongleyRiceGroup.h"
#include "ui/widgets/panel/PanelForms.h"

namespace vantorel {

using PanelForms::text;
using PanelStyle::TextStyle;
using PanelStyle::Tint;

AnalysisSection::AnalysisSection(CoverageInputs& inputs, QWidget* parent)
    : QGroupBox(QStringLiteral("Analysis"), parent), inputs_(inputs) {
  setObjectName(title());
  auto* layout = new QVBoxLayout(this);
  modelPicker_ = new QComboBox(this);
  modelPicker_->setObjectName(QStringLiteral("modelPicker"));
  modelPicker_->setAccessibleName(QStringLiteral("Propagation model"));
  // The width hint comes from the twelve characters set next rather than from the longest model
  // name, which would otherwise widen the whole section.
  modelPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  modelPicker_->setMinimumContentsLength(12);
  // Nothing may be inserted, sorted or left out here: the handler of activated takes the row
  // number as the position of the case.
  for (PropagationModelType model : allCases<PropagationModelType>()) {
    modelPicker_->addItem(text(displayName(model)));
  }
  // The picker under its label, across the whole section: beside the label the
  // models' names would be cut off at the narrowest sidebar.
  auto* modelLabel = new QLabel(QStringLiteral("Propagation model"), this);
  modelLabel->setBuddy(modelPicker_);
  layout->addWidget(modelLabel);
  layout->addWidget(modelPicker_);
  modelSummary_ = PanelForms::makeLabel(QString(), TextStyle::caption, Tint::secondary, this);
  modelSummary_->setObjectName(QStringLiteral("modelSummary"));
  layout->addWidget(modelSummary_);
  // Shown while its model is chosen (refreshModelSummary).
  longleyRiceGroup_ = new LongleyRiceGroup(inputs_, this);
  layout->addWidget(longleyRiceGroup_);
  // Made without text, because the text names the distance unit and refreshUnits writes it.
  radiusLabel_ = new QLabel(this);
  radiusLabel_->setObjectName(QStringLiteral("radiusLabel"));
  // Bound to the display form of the range, in the unit of the chosen unit system, so the field
  // itself converts nothing.
  radiusField_ = PanelForms::bindNumber("radiusField", QString(), inputs_, &CoverageInputs::maxAnalysisRangeDisplay,
                                        &CoverageInputs::setMaxAnalysisRangeDisplay,
                                        &CoverageInputs::maxAnalysisRangeDisplayChanged, this);
  radiusField_->setDecimals(DisplayPrecision::lengthDecimals);  // converted between unit systems
  radiusLabel_->setBuddy(radiusField_);
  QFormLayout* radiusRow = PanelForms::makeFormLayout();
  radiusRow->addRow(radiusLabel_, radiusField_);
  radiusRow->addRow(QStringLiteral("Detail"), buildDetailPicker());
  // Decibels do not depend on the unit system, so refreshUnits leaves this row alone.
  calibrationField_ = PanelForms::bindNumber("calibrationOffsetField", QStringLiteral("dB"), inputs_,
                                             &CoverageInputs::calibrationOffsetDb,
                                             &CoverageInputs::setCalibrationOffsetDb,
                                             &CoverageInputs::calibrationOffsetDbChanged, this);
  calibrationField_->setToolTip(QStringLiteral(
      "dB added to every predicted level in dBm (not to a line-of-sight clearance), from -100 to 100: the "
      "correction measured reports fit (Reports, \"Apply Offset\"). 0: none."));
  radiusRow->addRow(QStringLiteral("Calibration (dB)"), calibrationField_);
  layout->addLayout(radiusRow);

  // activated is emitted for the user's choice and not for setCurrentIndex, so refreshModelSummary
  // can set the row without writing to the inputs again.
  connect(modelPicker_, &QComboBox::activated, this,
          [this](int index) { inputs_.setPropagationModel(caseAt<PropagationModelType>(index)); });
  connect(&inputs_, &CoverageInputs::propagationModelChanged, this, &AnalysisSection::refreshModelSummary);
  connect(&inputs_, &CoverageInputs::unitSystemChanged, this, &AnalysisSection::refreshUnits);
  // The first fill: the signals connected above tell of later changes only.
  refreshModelSummary();
  refreshUnits();
}

// An input that gets a field in this section needs a case here as well; otherwise it falls to the
// default and a failure about it finds no field to mark.
QWidget* AnalysisSection::fieldFor(RunInput input) const {
  switch (input) {
    case RunInput::maxAnalysisRange:
      return radiusField_;
    case RunInput::calibrationOffset:
      return calibrationField_;
    default:
      return nullptr;
  }
}

QWidget* AnalysisSection::markModelSettings(bool refused) { return longleyRiceGroup_->markRefusedField(refused); }

// Standard, Fine, Terrain, each with its fan: how finely a run samples, and so how
// long it takes.
QComboBox* AnalysisSection::buildDetailPicker() {
  detailPicker_ = new QComboBox(this);
  detailPicker_->setObjectName(QStringLiteral("detailPicker"));
  detailPicker_->setAccessibleName(QStringLiteral("Detail"));
  for (const AnalysisDetail detail : allCases<AnalysisDetail>()) {
    // The numbers are asked of the detail and not written out, so the text follows them. A detail
    // with 360 bearings and 200 samples on each would end in "(360 × 200)".
    detailPicker_->addItem(QStringLiteral("%1 (%2 × %3)")
                               .arg(text(displayName(detail)))
                               .arg(bearingCount(detail))
                               .arg(samplesPerBearing(detail)));
  }
  detailPicker_->setToolTip(QStringLiteral("Bearings around the site × terrain points on each. Finer detail "
                                           "shows narrower shadows and takes longer."));
  // Works as the model picker does: the row is the position of the case, and setting the row in
  // code does not come back here.
  connect(detailPicker_, &QComboBox::activated, this,
          [this](int index) { inputs_.setAnalysisDetail(caseAt<AnalysisDetail>(index)); });
  // Connected here and not in the constructor, so this method is to be called once; a second call
  // would make another picker and connect the refresh twice.
  connect(&inputs_, &CoverageInputs::analysisDetailChanged, this, &AnalysisSection::refreshDetailPicker);
  refreshDetailPicker();
  return detailPicker_;
}

// Runs after the user's own choice too, where the row is already right and nothing changes.
void AnalysisSection::refreshDetailPicker() { detailPicker_->setCurrentIndex(indexOf(inputs_.analysisDetail())); }

// Reads the model from the inputs and not from the picker, so picker, summary and settings agree
// also when the model was changed elsewhere.
void AnalysisSection::refreshModelSummary() {
  const PropagationModelType model = inputs_.propagationModel();
  modelPicker_->setCurrentIndex(indexOf(model));
  modelSummary_->setText(text(summary(model)));
  // Hidden and not destroyed: the group gives up its room in the layout but stays there for
  // markModelSettings to call.
  longleyRiceGroup_->setVisible(model == PropagationModelType::longleyRice);
}

// Writes just the unit's name, in the label and in the empty field; the number comes through the
// field's own binding. With a unit label of "km" the row reads "Analysis radius (km)".
void AnalysisSection::refreshUnits() {
  const QString distance = text(distanceUnitLabel(inputs_.unitSystem()));
  radiusLabel_->setText(QStringLiteral("Analysis radius (%1)").arg(distance));
  radiusField_->setPlaceholderText(distance);
}

}  // namespace vantorel
