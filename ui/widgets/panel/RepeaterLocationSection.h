#pragma once

#include <QGroupBox>

class QLineEdit;
class QPushButton;

namespace vantorel {

class ActivitySpinner;
class CoverageInputs;
class DeviceLocationService;
class IconLabel;

// The panel's "Repeater Location" section: the site from the device's position (a
// request the user may cancel) or from typed coordinates, and the line that says
// which site is set.
class RepeaterLocationSection final : public QGroupBox {
  Q_OBJECT

 public:
  RepeaterLocationSection(CoverageInputs& inputs, DeviceLocationService& location, QWidget* parent = nullptr);

  // The field a failure about the site is shown on.
  QWidget* coordinateField() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refreshLocationRow();
  void refreshCoordinateField();
  void refreshSiteLine();

  CoverageInputs& inputs_;
  DeviceLocationService& location_;
  QPushButton* locationButton_ = nullptr;
  QPushButton* cancelLocationButton_ = nullptr;
  ActivitySpinner* spinner_ = nullptr;
  IconLabel* locationStatus_ = nullptr;
  QLineEdit* coordinateField_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  IconLabel* siteLine_ = nullptr;
};

}  // namespace vantorel
