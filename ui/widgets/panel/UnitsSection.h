#pragma once

#include <QGroupBox>

class QButtonGroup;

namespace vantorel {

class CoverageInputs;

// The panel's "Units" section: the unit system as a segmented control.
class UnitsSection final : public QGroupBox {
  Q_OBJECT

 public:
  explicit UnitsSection(CoverageInputs& inputs, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  CoverageInputs& inputs_;
  QWidget* segments_ = nullptr;
  QButtonGroup* group_ = nullptr;
};

}  // namespace vantorel
