#pragma once

#include "core/engine/PropagationModel.h"

namespace vantorel {

// Scores the worst-case clearance of the first Fresnel zone along the path, in
// percent of the zone radius, over the 4/3-refracted terrain: 100 for a path with no
// intermediate sample (or a length not above 0), 60 or more for full clearance, 0
// or more when the direct line clears every obstacle, negative when the terrain cuts
// it. The parameters are not read.
class SimpleLOSModel final : public PropagationModel {
 public:
  SimpleLOSModel() = default;
  double evaluate(const TerrainProfileView& profile, const SiteParameters& parameters) const override;
};

}  // namespace vantorel
