#pragma once

#include <QGroupBox>

#include "core/link/StationPreset.h"
#include "core/run/RunRefusals.h"
#include "core/units/UnitSystem.h"

class QComboBox;
class QLabel;

namespace vantorel {

class CoverageInputs;
class NumericField;

// The panel's "Station" section: the user's radio, which hears the repeater
// (talk-out) and talks back to it (talk-in). A preset picker (Handheld, Mobile,
// Base, each with its typical values, or Custom) sets the station's transmit power,
// antenna gain and antenna height at once; each of the three fields changes one,
// and the picker then names the preset the three still are, or Custom.
class StationSection final : public QGroupBox {
  Q_OBJECT

 public:
  explicit StationSection(CoverageInputs& inputs, QWidget* parent = nullptr);

  // The field a failure about `input` is shown on; none for an input not in here.
  QWidget* fieldFor(RunInput input) const;

  // "Handheld (5 W, 0 dBi, 4.9 ft)" in the unit system shown: the picker's item.
  static QString presetItemText(StationPreset preset, UnitSystem unitSystem);

 private:
  void refreshPresetPicker();
  void refreshUnits();

  CoverageInputs& inputs_;
  QComboBox* presetPicker_ = nullptr;
  NumericField* powerField_ = nullptr;
  NumericField* gainField_ = nullptr;
  QLabel* heightLabel_ = nullptr;
  NumericField* heightField_ = nullptr;
};

}  // namespace vantorel
