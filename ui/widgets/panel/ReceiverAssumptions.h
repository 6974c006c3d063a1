#pragma once

#include <QWidget>

#include "core/run/RunRefusals.h"

class QLabel;
class QToolButton;

namespace vantorel {

class CoverageInputs;
class NumericField;

// The receiving station the coverage is scored for, folded away under "Receiver
// assumptions" in the Analysis section: its antenna's height above ground and gain.
class ReceiverAssumptions final : public QWidget {
  Q_OBJECT

 public:
  explicit ReceiverAssumptions(CoverageInputs& inputs, QWidget* parent = nullptr);

  // The field a failure about `input` is shown on; none for an input not in here.
  QWidget* fieldFor(RunInput input) const;
  // Unfolds the fields (a field at fault is shown, even while folded away).
  void expand();

 private:
  void refreshUnits();

  CoverageInputs& inputs_;
  QToolButton* disclosure_ = nullptr;
  QLabel* heightLabel_ = nullptr;
  NumericField* heightField_ = nullptr;
  NumericField* gainField_ = nullptr;
};

}  // namespace vantorel
