#pragma once

#include "core/engine/SiteParameters.h"
#include "core/engine/TerrainProfile.h"

namespace vantorel {

// Scores the receiving point at the end of a terrain profile. Synchronous, cannot
// fail, allocates nothing. Implementations are immutable and shared by all the
// concurrent tasks of a calculation, so evaluate() must be safe to call from many
// threads at once.
class PropagationModel {
 public:
  virtual ~PropagationModel() = default;
  virtual double evaluate(const TerrainProfileView& profile, const SiteParameters& parameters) const = 0;
};

}  // namespace vantorel
