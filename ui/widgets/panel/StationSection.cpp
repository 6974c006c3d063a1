#include "ui/widgets/panel/StationSection.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/link/StationPreset.h"
#include "core/units/DisplayPrecision.h"
#include "core/units/UnitSystem.h"
#include "ui/state/CoverageInputs.h"
#include "ui/state/LocalNumberText.h"
#include "ui/widgets/panel/CaseIndex.h"
#include "ui/widgets/panel/PanelForms.h"

namespace vantorel {

using PanelForms::bindNumber;
using PanelForms::text;
using PanelStyle::TextStyle;
using PanelStyle::Tint;

namespace {

// In the user's number format, as the fields below show the values.
QString shortest(double value) { return LocalNumberText::trimmed(value, 1, 0); }

}  // namespace

StationSection::StationSection(CoverageInputs& inputs, QWidget* parent)
    : QGroupBox(QStringLiteral("Station"), parent), inputs_(inputs) {
  setObjectName(title());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PanelForms::makeLabel(
      QStringLiteral("The radio a user works the repeater with: it hears the repeater (talk-out) and the "
                     "repeater hears it (talk-in). A preset sets its power, gain and height together."),
      TextStyle::caption, Tint::secondary, this));

  presetPicker_ = new QComboBox(this);
  presetPicker_->setObjectName(QStringLiteral("stationPresetPicker"));
  presetPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  presetPicker_->setMinimumContentsLength(12);
  // The picker under its label, across the whole section: beside the label the
  // presets' values would be cut off at the narrowest sidebar.
  auto* presetLabel = new QLabel(QStringLiteral("Station Preset"), this);
  presetLabel->setBuddy(presetPicker_);
  layout->addWidget(presetLabel);
  layout->addWidget(presetPicker_);
  QFormLayout* fields = PanelForms::makeFormLayout();
  powerField_ = bindNumber("stationPowerField", QStringLiteral("watts"), inputs_,
                           &CoverageInputs::stationTransmitPowerWatts, &CoverageInputs::setStationTransmitPowerWatts,
                           &CoverageInputs::stationTransmitPowerWattsChanged, this);
  fields->addRow(QStringLiteral("Station Power (W)"), powerField_);
  gainField_ = bindNumber("receiverGainField", QStringLiteral("dBi"), inputs_, &CoverageInputs::receiverAntennaGainDbi,
                          &CoverageInputs::setReceiverAntennaGainDbi, &CoverageInputs::receiverAntennaGainDbiChanged,
                          this);
  fields->addRow(QStringLiteral("Station Gain (dBi)"), gainField_);
  heightLabel_ = new QLabel(this);
  heightLabel_->setObjectName(QStringLiteral("receiverHeightLabel"));
  heightField_ = bindNumber("receiverHeightField", QString(), inputs_, &CoverageInputs::receiverHeightDisplay,
                            &CoverageInputs::setReceiverHeightDisplay, &CoverageInputs::receiverHeightDisplayChanged,
                            this);
  heightField_->setDecimals(DisplayPrecision::lengthDecimals);  // converted between unit systems
  heightLabel_->setBuddy(heightField_);
  fields->addRow(heightLabel_, heightField_);
  layout->addLayout(fields);

  // The picker's items are the presets in their order, then Custom, which is never
  // picked: it names a station of the user's own.
  connect(presetPicker_, &QComboBox::activated, this, [this](int index) {
    if (index < static_cast<int>(allCases<StationPreset>().size())) {
      inputs_.applyStationPreset(caseAt<StationPreset>(index));
    }
    refreshPresetPicker();
  });
  connect(&inputs_, &CoverageInputs::stationPresetChanged, this, &StationSection::refreshPresetPicker);
  connect(&inputs_, &CoverageInputs::unitSystemChanged, this, &StationSection::refreshUnits);
  refreshUnits();
}

QString StationSection::presetItemText(StationPreset preset, UnitSystem unitSystem) {
  const StationPresetValues values = presetValues(preset);
  return QStringLiteral("%1 (%2 W, %3 dBi, %4 %5)")
      .arg(text(displayName(preset)), shortest(values.transmitPowerWatts), shortest(values.antennaGainDbi),
           shortest(heightFromMeters(unitSystem, values.antennaHeightAboveGroundMeters)),
           text(heightUnitLabel(unitSystem)));
}

QWidget* StationSection::fieldFor(RunInput input) const {
  switch (input) {
    case RunInput::stationTransmitPower:
      return powerField_;
    case RunInput::receiverHeight:
      return heightField_;
    case RunInput::receiverAntennaGain:
      return gainField_;
    default:
      return nullptr;
  }
}

void StationSection::refreshPresetPicker() {
  const std::optional<StationPreset> preset = inputs_.stationPreset();
  presetPicker_->setCurrentIndex(preset ? indexOf(*preset) : static_cast<int>(allCases<StationPreset>().size()));
}

void StationSection::refreshUnits() {
  const UnitSystem system = inputs_.unitSystem();
  presetPicker_->clear();
  for (const StationPreset preset : allCases<StationPreset>()) {
    presetPicker_->addItem(presetItemText(preset, system));
  }
  presetPicker_->addItem(QStringLiteral("Custom"));
  refreshPresetPicker();
  const QString height = text(heightUnitLabel(system));
  heightLabel_->setText(QStringLiteral("Station Height (%1 AGL)").arg(height));
  heightField_->setPlaceholderText(height);
}

}  // namespace vantorel
