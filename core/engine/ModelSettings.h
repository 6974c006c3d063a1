#pragma once

#include "core/engine/itm/LongleyRiceSettings.h"

namespace vantorel {

// What the models need beyond SiteParameters, one member for each model that needs
// anything. Kept beside SiteParameters rather than in it: its keys are what stored
// files rely on, and a model's settings are stored for that model only. A model
// reads its own member only; the defaults are each model's own.
struct ModelSettings {
  LongleyRiceSettings longleyRice;

  friend bool operator==(const ModelSettings&, const ModelSettings&) = default;
};

}  // namespace vantorel
