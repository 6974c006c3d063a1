#pragma once

#include <QGroupBox>

#include "core/run/RunRefusals.h"

class QComboBox;
class QLabel;

namespace vantorel {

class CoverageInputs;
class LongleyRiceGroup;
class NumericField;

// The panel's "Analysis" section: the propagation model with its summary and, for
// Longley-Rice, its settings; the analysis radius, the detail and the calibration
// offset. (The station the coverage is scored for is a section of its own,
// StationSection.)
class AnalysisSection final : public QGroupBox {
  Q_OBJECT

 public:
  explicit AnalysisSection(CoverageInputs& inputs, QWidget* parent = nullptr);

  // The field a failure about `input` is shown on; none for an input not in here
  // or for the model's settings, whose one field at fault markModelSettings marks
  // and returns.
  QWidget* fieldFor(RunInput input) const;
  QWidget* markModelSettings(bool refused);

 private:
  QComboBox* buildDetailPicker();
  void refreshModelSummary();
  void refreshDetailPicker();
  void refreshUnits();

  CoverageInputs& inputs_;
  QComboBox* modelPicker_ = nullptr;
  QLabel* modelSummary_ = nullptr;
  LongleyRiceGroup* longleyRiceGroup_ = nullptr;
  QLabel* radiusLabel_ = nullptr;
  NumericField* radiusField_ = nullptr;
  QComboBox* detailPicker_ = nullptr;
  NumericField* calibrationField_ = nullptr;
};

}  // namespace vantorel
