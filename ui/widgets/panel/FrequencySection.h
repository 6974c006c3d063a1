#pragma once

#include <QGroupBox>

class QComboBox;
class QLabel;

namespace vantorel {

class CoverageInputs;
class NumericField;

// The panel's "Frequency" section: the band preset, its note, and the frequency.
class FrequencySection final : public QGroupBox {
  Q_OBJECT

 public:
  explicit FrequencySection(CoverageInputs& inputs, QWidget* parent = nullptr);

  // The field a failure about the frequency is shown on.
  QWidget* frequencyField() const;

 private:
  void onBandPresetChanged();
  void refreshPresetNote();

  CoverageInputs& inputs_;
  QComboBox* bandPresetPicker_ = nullptr;
  QLabel* presetNote_ = nullptr;
  NumericField* frequencyField_ = nullptr;
};

}  // namespace vantorel
