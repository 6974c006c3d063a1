#include "ui/widgets/panel/LongleyRiceGroup.h"

#include <algorithm>
#include <variant>

#include <QComboBox>
#include <QFormLayout>

#include "ui/state/CoverageInputs.h"
#include "ui/widgets/panel/CaseIndex.h"
#include "ui/widgets/panel/NumericField.h"

namespace vantorel {

namespace {

QString text(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

template <class Enum>
QComboBox* picker(const char* objectName, const QString& accessibleName, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(objectName));
  box->setAccessibleName(accessibleName);
  // Long item texts must not widen the sidebar; the open list shows them whole.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(8);
  for (const Enum value : allCases<Enum>()) {
    box->addItem(text(displayName(value)));
  }
  return box;
}

// The three percentages the settings amount to.
TimeLocationSituation shownPercentages(const LongleyRiceSettings& settings) {
  if (const auto* tls = std::get_if<TimeLocationSituation>(&settings.percentages)) {
    return *tls;
  }
  const auto& rc = std::get<ReliabilityConfidence>(settings.percentages);
  return {rc.reliabilityPercent, rc.reliabilityPercent, rc.confidencePercent};
}

constexpr int customGroundIndex = static_cast<int>(allCases<GroundPreset>().size());

}  // namespace

LongleyRiceGroup::LongleyRiceGroup(CoverageInputs& inputs, QWidget* parent)
    : QGroupBox(QStringLiteral("ITM"), parent), inputs_(inputs) {
  setObjectName(QStringLiteral("longleyRiceGroup"));
  layout_ = new QFormLayout(this);
  layout_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  layout_->setRowWrapPolicy(QFormLayout::DontWrapRows);
  layout_->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  climatePicker_ = picker<RadioClimate>("climatePicker", QStringLiteral("Climate"), this);
  layout_->addRow(QStringLiteral("Climate"), climatePicker_);
  groundPicker_ = picker<GroundPreset>("groundPicker", QStringLiteral("Ground"), this);
  groundPicker_->addItem(QStringLiteral("Custom"));
  layout_->addRow(QStringLiteral("Ground"), groundPicker_);

  const auto number = [this](const char* objectName, const QString& title, double (*read)(const LongleyRiceSettings&),
                             void (*write)(LongleyRiceSettings&, double)) {
    auto* field = new NumericField(
        title, [this, read] { return read(inputs_.longleyRiceSettings()); },
        [this, write](double value) { change([write, value](LongleyRiceSettings& s) { write(s, value); }); }, this);
    field->setObjectName(QString::fromLatin1(objectName));
    connect(&inputs_, &CoverageInputs::longleyRiceSettingsChanged, field, &NumericField::refresh);
    return field;
  };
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

  // Each writes the three percentages, the two others as shown.
  layout_->addRow(QStringLiteral("Time (%)"),
                  number(
                      "timePercentField", QStringLiteral("%"),
                      [](const LongleyRiceSettings& s) { return shownPercentages(s).timePercent; },
                      [](LongleyRiceSettings& s, double value) {
                        TimeLocationSituation percentages = shownPercentages(s);
                        percentages.timePercent = value;
                        s.percentages = percentages;
                      }));
  layout_->addRow(QStringLiteral("Location (%)"),
                  number(
                      "locationPercentField", QStringLiteral("%"),
                      [](const LongleyRiceSettings& s) { return shownPercentages(s).locationPercent; },
                      [](LongleyRiceSettings& s, double value) {
                        TimeLocationSituation percentages = shownPercentages(s);
                        percentages.locationPercent = value;
                        s.percentages = percentages;
                      }));
  layout_->addRow(QStringLiteral("Situation (%)"),
                  number(
                      "situationPercentField", QStringLiteral("%"),
                      [](const LongleyRiceSettings& s) { return shownPercentages(s).situationPercent; },
                      [](LongleyRiceSettings& s, double value) {
                        TimeLocationSituation percentages = shownPercentages(s);
                        percentages.situationPercent = value;
                        s.percentages = percentages;
                      }));

  connect(climatePicker_, &QComboBox::activated, this, [this](int index) {
    change([index](LongleyRiceSettings& s) { s.climate = caseAt<RadioClimate>(index); });
  });
  connect(polarizationPicker_, &QComboBox::activated, this, [this](int index) {
    change([index](LongleyRiceSettings& s) { s.polarization = caseAt<Polarization>(index); });
  });
  connect(groundPicker_, &QComboBox::activated, this, &LongleyRiceGroup::chooseGround);
  connect(&inputs_, &CoverageInputs::longleyRiceSettingsChanged, this, &LongleyRiceGroup::refresh);
  refresh();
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

void LongleyRiceGroup::refresh() {
  const LongleyRiceSettings& settings = inputs_.longleyRiceSettings();
  climatePicker_->setCurrentIndex(indexOf(settings.climate));
  polarizationPicker_->setCurrentIndex(indexOf(settings.polarization));
  const auto preset = groundPresetMatching(settings.ground);
  const bool custom = customGround_ || !preset;
  groundPicker_->setCurrentIndex(custom ? customGroundIndex : indexOf(*preset));
  layout_->setRowVisible(permittivityField_, custom);
  layout_->setRowVisible(conductivityField_, custom);
}

}  // namespace vantorel
