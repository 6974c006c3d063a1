#pragma once

#include <memory>

#include "core/engine/PropagationModel.h"
#include "core/engine/PropagationModelType.h"

namespace vantorel::PropagationModelFactory {

// simpleLineOfSight → SimpleLOSModel; terrainDiffraction → TerrainDiffractionModel
// (recursion depth 2).
std::shared_ptr<const PropagationModel> make(PropagationModelType type);

}  // namespace vantorel::PropagationModelFactory
