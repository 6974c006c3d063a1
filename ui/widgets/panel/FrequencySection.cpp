#include "ui/widgets/panel/FrequencySection.h"

#include <algorithm>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/state/CoverageInputs.h"
#include "ui/widgets/panel/CaseIndex.h"
#include "ui/widgets/panel/PanelForms.h"

namespace vantorel {

using PanelStyle::TextStyle;
using PanelStyle::Tint;

FrequencySection::FrequencySection(CoverageInputs& inputs, QWidget* parent)
    : QGroupBox(QStringLiteral("Frequency"), parent), inputs_(inputs) {
  setObjectName(title());
  auto* layout = new QVBoxLayout(this);
  bandPresetPicker_ = new QComboBox(this);
  bandPresetPicker_->setObjectName(QStringLiteral("bandPresetPicker"));
  bandPresetPicker_->setAccessibleName(QStringLiteral("Band preset"));
  // Long item texts must not widen the sidebar; the open list shows them whole.
  bandPresetPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  bandPresetPicker_->setMinimumContentsLength(12);
  for (BandPreset preset : allCases<BandPreset>()) {
    bandPresetPicker_->addItem(PanelForms::text(rawValue(preset)));
  }
  // Two rows with the note between them; their labels share one width, so the
  // picker and the field line up as in one form.
  auto* presetLabel = new QLabel(QStringLiteral("Band preset"), this);
  auto* frequencyLabel = new QLabel(QStringLiteral("Frequency (MHz)"), this);
  const int labelWidth = std::max(presetLabel->sizeHint().width(), frequencyLabel->sizeHint().width());
  presetLabel->setMinimumWidth(labelWidth);
  frequencyLabel->setMinimumWidth(labelWidth);
  QFormLayout* presetRow = PanelForms::makeFormLayout();
  presetRow->addRow(presetLabel, bandPresetPicker_);
  layout->addLayout(presetRow);
  presetNote_ = PanelForms::makeLabel(QString(), TextStyle::smallCaption, Tint::secondary, this);
  presetNote_->setObjectName(QStringLiteral("presetNote"));
  layout->addWidget(presetNote_);
  frequencyField_ =
      PanelForms::bindNumber("frequencyField", QStringLiteral("MHz"), inputs_, &CoverageInputs::frequencyMHz,
                             &CoverageInputs::setFrequencyMHz, &CoverageInputs::frequencyMHzChanged, this);
  // The labels name their fields, as a form row's own label would.
  presetLabel->setBuddy(bandPresetPicker_);
  frequencyLabel->setBuddy(frequencyField_);
  QFormLayout* frequencyRow = PanelForms::makeFormLayout();
  frequencyRow->addRow(frequencyLabel, frequencyField_);
  layout->addLayout(frequencyRow);

  connect(bandPresetPicker_, &QComboBox::activated, this,
          [this](int index) { inputs_.setBandPreset(caseAt<BandPreset>(index)); });
  connect(&inputs_, &CoverageInputs::bandPresetChanged, this, &FrequencySection::onBandPresetChanged);
  refreshPresetNote();
}

QWidget* FrequencySection::frequencyField() const { return frequencyField_; }

void FrequencySection::onBandPresetChanged() {
  // Whoever chose the preset (the picker, a loaded profile), its frequency follows.
  refreshPresetNote();
  inputs_.applyBandPreset(inputs_.bandPreset());
}

void FrequencySection::refreshPresetNote() {
  const BandPreset preset = inputs_.bandPreset();
  bandPresetPicker_->setCurrentIndex(indexOf(preset));
  const auto presetNote = note(preset);
  presetNote_->setText(presetNote ? PanelForms::text(*presetNote) : QString());
  presetNote_->setVisible(presetNote.has_value());
}

}  // namespace vantorel
