#pragma once

#include <optional>

#include "core/engine/PropagationModelType.h"
#include "core/engine/itm/LongleyRiceSettings.h"

namespace vantorel {

// What the models need beyond SiteParameters, one member for each model that needs
// anything. Kept beside SiteParameters rather than in it: its keys are what stored
// files rely on, and a model's settings are stored for that model only. A model
// reads its own member only; the defaults are each model's own.
struct ModelSettings {
  LongleyRiceSettings longleyRice;
  // dB added to every received level a model predicts in dBm (terrainDiffraction,
  // longleyRice), in both directions of the link: taken off the model's loss
  // (CalibratedModel), the correction fitted from measured signal reports
  // (core/reports). A clearance in % is never changed. 0, the default, leaves the
  // models exactly as they are.
  double calibrationOffsetDb = 0.0;

  friend bool operator==(const ModelSettings&, const ModelSettings&) = default;
};

// The calibration offset the scores of `model` carry: none for no offset, and none
// under the line-of-sight model, whose clearance it does not change. What outputs,
// the legend and the summary show, so an uncalibrated result reads as it always did.
inline std::optional<double> appliedCalibrationOffsetDb(PropagationModelType model, const ModelSettings& settings) {
  if (model == PropagationModelType::simpleLineOfSight || settings.calibrationOffsetDb == 0.0) {
    return std::nullopt;
  }
  return settings.calibrationOffsetDb;
}

}  // namespace vantorel
