#pragma once

#include <functional>

#include <QGroupBox>

#include "core/engine/itm/LongleyRiceError.h"
#include "core/engine/itm/LongleyRiceSettings.h"

class QCheckBox;
class QComboBox;
class QFormLayout;

namespace vantorel {

class CoverageInputs;
class NumericField;

// The "ITM" group of the panel's Analysis section: every setting of the Longley-Rice
// model, bound to the window's inputs. Climate, ground (a preset, or its permittivity
// and conductivity when custom), polarization, the surface refractivity N0, the
// variability mode with its two options, and the statistics: either the time,
// location and situation percentages or reliability and confidence, as the settings
// hold them (a profile may bring either). The panel shows it while that model is
// chosen.
class LongleyRiceGroup final : public QGroupBox {
  Q_OBJECT

 public:
  explicit LongleyRiceGroup(CoverageInputs& inputs, QWidget* parent = nullptr);

  // Marks the one field of the group the model refuses now (LongleyRice's first
  // refusal of the inputs) and returns it, or takes every mark of the group away.
  QWidget* markRefusedField(bool refused);
  // The field that shows `input`; none for the inputs that are not the group's (the
  // frequency and the two heights).
  QWidget* fieldFor(LongleyRiceInput input) const;

 private:
  void refresh();
  // Applies `edit` to a copy of the inputs' settings and stores it.
  void change(const std::function<void(LongleyRiceSettings&)>& edit);
  void chooseGround(int index);
  void chooseStatistics(int index);
  NumericField* number(const char* objectName, const QString& title, double (*read)(const LongleyRiceSettings&),
                       void (*write)(LongleyRiceSettings&, double));

  CoverageInputs& inputs_;
  QFormLayout* layout_ = nullptr;
  QComboBox* climatePicker_ = nullptr;
  QComboBox* groundPicker_ = nullptr;
  NumericField* permittivityField_ = nullptr;
  NumericField* conductivityField_ = nullptr;
  QComboBox* polarizationPicker_ = nullptr;
  NumericField* refractivityField_ = nullptr;
  QComboBox* variabilityPicker_ = nullptr;
  QCheckBox* noLocationBox_ = nullptr;
  QCheckBox* noSituationBox_ = nullptr;
  QComboBox* statisticsPicker_ = nullptr;
  NumericField* timeField_ = nullptr;
  NumericField* locationField_ = nullptr;
  NumericField* situationField_ = nullptr;
  NumericField* reliabilityField_ = nullptr;
  NumericField* confidenceField_ = nullptr;
  // The user picked "Custom": the fields stay open even while the constants happen
  // to be a preset's.
  bool customGround_ = false;
};

}  // namespace vantorel
