#include "ui/widgets/panel/LongleyRiceGroup.h"

#include <variant>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

#include "core/engine/itm/LongleyRice.h"
#include "ui/state/CoverageInputs.h"
#include "ui/widgets/panel/CaseIndex.h"
#include "ui/widgets/panel/NumericField.h"
#include "ui/widgets/panel/PanelForms.h"

namespace vantorel {

namespace {

template <class Enum>
QComboBox* picker(const char* objectName, const QString& accessibleName, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(objectName));
  box->setAccessibleName(accessibleName);
  // Long item texts must not widen the sidebar; the open list shows them whole.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(8);
  for (const Enum value : allCases<Enum>()) {
    box->addItem(PanelForms::text(displayName(value)));
  }
  return box;
}

constexpr int customGroundIndex = static_cast<int>(allCases<GroundPreset>().size());
// The statistics picker's two items, in the order of the settings' variant.
constexpr int timeLocationSituationIndex = 0;
constexpr int reliabilityConfidenceIndex = 1;

// The percentages in the other form, for a switch of the statistics: reliability
// stands for time and location together, confidence for the situations.
TimeLocationSituation asTimeLocationSituation(const ReliabilityConfidence& rc) {
  return {rc.reliabilityPercent, rc.reliabilityPercent, rc.confidencePercent};
}
ReliabilityConfidence asReliabilityConfidence(const TimeLocationSituation& tls) {
  return {tls.timePercent, tls.situationPercent};
}

TimeLocationSituation& timeLocationSituation(LongleyRiceSettings& s) {
  if (auto* rc = std::get_if<ReliabilityConfidence>(&s.percentages)) {
    s.percentages = asTimeLocationSituation(*rc);
  }
  return std::get<TimeLocationSituation>(s.percentages);
}
ReliabilityConfidence& reliabilityConfidence(LongleyRiceSettings& s) {
  if (auto* tls = std::get_if<TimeLocationSituation>(&s.percentages)) {
    s.percentages = asReliabilityConfidence(*tls);
  }
  return std::get<ReliabilityConfidence>(s.percentages);
}
// Read through a copy: a field of the other form shows what a switch would give.
TimeLocationSituation shownTimeLocationSituation(LongleyRiceSettings s) { return timeLocationSituation(s); }
ReliabilityConfidence shownReliabilityConfidence(LongleyRiceSettings s) { return reliabilityConfidence(s); }

}  // namespace

LongleyRiceGroup::LongleyRiceGroup(CoverageInputs& inputs, QWidget* parent)
    : QGroupBox(QStringLiteral("ITM"), parent), inputs_(inputs) {
  setObjectName(QStringLiteral("longleyRiceGroup"));
  layout_ = PanelForms::makeFormLayout(this);

  climatePicker_ = picker<RadioClimate>("climatePicker", QStringLiteral("Climate"), this);
  layout_->addRow(QStringLiteral("Climate"), climatePicker_);
  groundPicker_ = picker<GroundPreset>("groundPicker", QStringLiteral("Ground"), this);
  groundPicker_->addItem(QStringLiteral("Custom"));
  layout_->addRow(QStringLiteral("Ground"), groundPicker_);
  permittivityField_ = number(
      "groundPermittivityField", QStringLiteral("εr"),
      [](const LongleyRiceSettings& s) { return s.ground.relativePermittivity; },
      [](LongleyRiceSettings& s, double value) { s.ground.relativePermittivity = value; });
  layout_->addRow(QStringLiteral("Permittivity"), permittivityField_);
  conductivityField_ = number(
      "groundConductivityField", QStringLiteral("S/m"),
      [](const LongleyRiceSettings& s) { return s.ground.conductivitySiemensPerMeter; },
      [](LongleyRiceSettings& s, double value) { s.ground.conductivitySiemensPerMeter = value; });
  layout_->addRow(QStringLiteral("Conductivity (S/m)"), conductivityField_);
  polarizationPicker_ = picker<Polarization>("polarizationPicker", QStringLiteral("Polarization"), this);
  layout_->addRow(QStringLiteral("Polarization"), polarizationPicker_);
  refractivityField_ = number(
      "surfaceRefractivityField", QStringLiteral("N-units"),
      [](const LongleyRiceSettings& s) { return s.surfaceRefractivityNUnits; },
      [](LongleyRiceSettings& s, double value) { s.surfaceRefractivityNUnits = value; });
  refractivityField_->setToolTip(QStringLiteral("Surface refractivity N0, %1 to %2 N-units (301 for a temperate "
                                                "climate)")
                                     .arg(LongleyRice::minimumSurfaceRefractivityNUnits)
                                     .arg(LongleyRice::maximumSurfaceRefractivityNUnits));
  layout_->addRow(QStringLiteral("Refractivity N0"), refractivityField_);

  variabilityPicker_ = picker<VariabilityMode>("variabilityModePicker", QStringLiteral("Variability mode"), this);
  layout_->addRow(QStringLiteral("Variability"), variabilityPicker_);
  noLocationBox_ = new QCheckBox(QStringLiteral("Leave out location variability"), this);
  noLocationBox_->setObjectName(QStringLiteral("noLocationVariabilityBox"));
  layout_->addRow(noLocationBox_);
  noSituationBox_ = new QCheckBox(QStringLiteral("Leave out situation variability"), this);
  noSituationBox_->setObjectName(QStringLiteral("noSituationVariabilityBox"));
  layout_->addRow(noSituationBox_);

  statisticsPicker_ = new QComboBox(this);
  statisticsPicker_->setObjectName(QStringLiteral("statisticsPicker"));
  statisticsPicker_->setAccessibleName(QStringLiteral("Statistics"));
  statisticsPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  statisticsPicker_->setMinimumContentsLength(8);
  statisticsPicker_->insertItem(timeLocationSituationIndex, QStringLiteral("Time, location, situation"));
  statisticsPicker_->insertItem(reliabilityConfidenceIndex, QStringLiteral("Reliability, confidence"));
  layout_->addRow(QStringLiteral("Statistics"), statisticsPicker_);
  timeField_ = number(
      "timePercentField", QStringLiteral("%"),
      [](const LongleyRiceSettings& s) { return shownTimeLocationSituation(s).timePercent; },
      [](LongleyRiceSettings& s, double value) { timeLocationSituation(s).timePercent = value; });
  layout_->addRow(QStringLiteral("Time (%)"), timeField_);
  locationField_ = number(
      "locationPercentField", QStringLiteral("%"),
      [](const LongleyRiceSettings& s) { return shownTimeLocationSituation(s).locationPercent; },
      [](LongleyRiceSettings& s, double value) { timeLocationSituation(s).locationPercent = value; });
  layout_->addRow(QStringLiteral("Location (%)"), locationField_);
  situationField_ = number(
      "situationPercentField", QStringLiteral("%"),
      [](const LongleyRiceSettings& s) { return shownTimeLocationSituation(s).situationPercent; },
      [](LongleyRiceSettings& s, double value) { timeLocationSituation(s).situationPercent = value; });
  layout_->addRow(QStringLiteral("Situation (%)"), situationField_);
  reliabilityField_ = number(
      "reliabilityPercentField", QStringLiteral("%"),
      [](const LongleyRiceSettings& s) { return shownReliabilityConfidence(s).reliabilityPercent; },
      [](LongleyRiceSettings& s, double value) { reliabilityConfidence(s).reliabilityPercent = value; });
  layout_->addRow(QStringLiteral("Reliability (%)"), reliabilityField_);
  confidenceField_ = number(
      "confidencePercentField", QStringLiteral("%"),
      [](const LongleyRiceSettings& s) { return shownReliabilityConfidence(s).confidencePercent; },
      [](LongleyRiceSettings& s, double value) { reliabilityConfidence(s).confidencePercent = value; });
  layout_->addRow(QStringLiteral("Confidence (%)"), confidenceField_);

  connect(climatePicker_, &QComboBox::activated, this, [this](int index) {
    change([index](LongleyRiceSettings& s) { s.climate = caseAt<RadioClimate>(index); });
  });
  connect(polarizationPicker_, &QComboBox::activated, this, [this](int index) {
    change([index](LongleyRiceSettings& s) { s.polarization = caseAt<Polarization>(index); });
  });
  connect(variabilityPicker_, &QComboBox::activated, this, [this](int index) {
    change([index](LongleyRiceSettings& s) { s.variabilityMode = caseAt<VariabilityMode>(index); });
  });
  connect(noLocationBox_, &QCheckBox::clicked, this,
          [this](bool checked) { change([checked](LongleyRiceSettings& s) { s.noLocationVariability = checked; }); });
  connect(noSituationBox_, &QCheckBox::clicked, this,
          [this](bool checked) { change([checked](LongleyRiceSettings& s) { s.noSituationVariability = checked; }); });
  connect(groundPicker_, &QComboBox::activated, this, &LongleyRiceGroup::chooseGround);
  connect(statisticsPicker_, &QComboBox::activated, this, &LongleyRiceGroup::chooseStatistics);
  connect(&inputs_, &CoverageInputs::longleyRiceSettingsChanged, this, &LongleyRiceGroup::refresh);
  refresh();
}

NumericField* LongleyRiceGroup::number(const char* objectName, const QString& title,
                                       double (*read)(const LongleyRiceSettings&),
                                       void (*write)(LongleyRiceSettings&, double)) {
  auto* field = new NumericField(
      title, [this, read] { return read(inputs_.longleyRiceSettings()); },
      [this, write](double value) { change([write, value](LongleyRiceSettings& s) { write(s, value); }); }, this);
  field->setObjectName(QString::fromLatin1(objectName));
  connect(&inputs_, &CoverageInputs::longleyRiceSettingsChanged, field, &NumericField::refresh);
  return field;
}

void LongleyRiceGroup::change(const std::function<void(LongleyRiceSettings&)>& edit) {
  LongleyRiceSettings settings = inputs_.longleyRiceSettings();
  edit(settings);
  inputs_.setLongleyRiceSettings(settings);
}

void LongleyRiceGroup::chooseGround(int index) {
  customGround_ = index == customGroundIndex;
  if (!customGround_) {
    change([index](LongleyRiceSettings& s) { s.ground = groundConstants(caseAt<GroundPreset>(index)); });
  }
  refresh();
}

void LongleyRiceGroup::chooseStatistics(int index) {
  change([index](LongleyRiceSettings& s) {
    if (index == reliabilityConfidenceIndex) {
      reliabilityConfidence(s);
    } else {
      timeLocationSituation(s);
    }
  });
}

void LongleyRiceGroup::refresh() {
  const LongleyRiceSettings& settings = inputs_.longleyRiceSettings();
  climatePicker_->setCurrentIndex(indexOf(settings.climate));
  polarizationPicker_->setCurrentIndex(indexOf(settings.polarization));
  variabilityPicker_->setCurrentIndex(indexOf(settings.variabilityMode));
  noLocationBox_->setChecked(settings.noLocationVariability);
  noSituationBox_->setChecked(settings.noSituationVariability);
  const auto preset = groundPresetMatching(settings.ground);
  const bool custom = customGround_ || !preset;
  groundPicker_->setCurrentIndex(custom ? customGroundIndex : indexOf(*preset));
  layout_->setRowVisible(permittivityField_, custom);
  layout_->setRowVisible(conductivityField_, custom);
  const bool reliability = std::holds_alternative<ReliabilityConfidence>(settings.percentages);
  statisticsPicker_->setCurrentIndex(reliability ? reliabilityConfidenceIndex : timeLocationSituationIndex);
  for (QWidget* field : {static_cast<QWidget*>(timeField_), static_cast<QWidget*>(locationField_),
                         static_cast<QWidget*>(situationField_)}) {
    layout_->setRowVisible(field, !reliability);
  }
  layout_->setRowVisible(reliabilityField_, reliability);
  layout_->setRowVisible(confidenceField_, reliability);
}

QWidget* LongleyRiceGroup::fieldFor(LongleyRiceInput input) const {
  switch (input) {
    case LongleyRiceInput::surfaceRefractivity:
      return refractivityField_;
    case LongleyRiceInput::groundPermittivity:
      return permittivityField_;
    case LongleyRiceInput::groundConductivity:
      return conductivityField_;
    case LongleyRiceInput::timePercent:
      return timeField_;
    case LongleyRiceInput::locationPercent:
      return locationField_;
    case LongleyRiceInput::situationPercent:
      return situationField_;
    case LongleyRiceInput::reliabilityPercent:
      return reliabilityField_;
    case LongleyRiceInput::confidencePercent:
      return confidenceField_;
    case LongleyRiceInput::variabilityMode:
      return variabilityPicker_;
    case LongleyRiceInput::frequency:
    case LongleyRiceInput::transmitterHeight:
    case LongleyRiceInput::receiverHeight:
      break;
  }
  return nullptr;
}

QWidget* LongleyRiceGroup::markRefusedField(bool refused) {
  QWidget* refusedField = nullptr;
  if (refused) {
    const auto refusal = LongleyRice::firstRefusal(inputs_.longleyRiceSettings(), inputs_.frequencyMHz(),
                                                   inputs_.antennaHeightMeters(), inputs_.receiverHeightMeters());
    refusedField = refusal ? fieldFor(refusal->input()) : nullptr;
  }
  for (const LongleyRiceInput input : allCases<LongleyRiceInput>()) {
    if (QWidget* field = fieldFor(input)) {
      PanelStyle::markInvalid(field, field == refusedField);
    }
  }
  return refusedField;
}

}  // namespace vantorel
