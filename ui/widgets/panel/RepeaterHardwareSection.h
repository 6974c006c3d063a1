#pragma once

#include <QGroupBox>

#include "core/run/RunRefusals.h"

class QLabel;
class QPushButton;

namespace vantorel {

class AntennaPatternView;
class CoverageViewModel;
class NumericField;
struct PanelEnvironment;

// The panel's "Repeater Hardware" section: the repeater antenna's gain, height,
// pattern file (with a picture of its two cuts), azimuth and downtilt, the
// transmit power and the loss of the feed line and duplexer between the two.
class RepeaterHardwareSection final : public QGroupBox {
  Q_OBJECT

 public:
  RepeaterHardwareSection(CoverageViewModel& viewModel, const PanelEnvironment& environment,
                          QWidget* parent = nullptr);

  // The field a failure about `input` is shown on; none for an input not in here.
  QWidget* fieldFor(RunInput input) const;

 private:
  void refreshUnits();
  void refreshAntennaPattern();
  void chooseAntennaPattern();

  CoverageViewModel& viewModel_;
  const PanelEnvironment& environment_;
  NumericField* antennaGainField_ = nullptr;
  QLabel* antennaHeightLabel_ = nullptr;
  NumericField* antennaHeightField_ = nullptr;
  NumericField* transmitPowerField_ = nullptr;
  NumericField* feedLineLossField_ = nullptr;
  QLabel* antennaPatternName_ = nullptr;
  QPushButton* chooseAntennaPatternButton_ = nullptr;
  QPushButton* clearAntennaPatternButton_ = nullptr;
  AntennaPatternView* antennaPatternView_ = nullptr;
  NumericField* antennaAzimuthField_ = nullptr;
  NumericField* antennaDowntiltField_ = nullptr;
};

}  // namespace vantorel
