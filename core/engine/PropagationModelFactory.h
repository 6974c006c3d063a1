#pragma once

#include <memory>

#include "core/engine/ModelSettings.h"
#include "core/engine/PropagationModel.h"
#include "core/engine/PropagationModelType.h"

namespace vantorel::PropagationModelFactory {

// simpleLineOfSight → SimpleLOSModel; terrainDiffraction → TerrainDiffractionModel
// (recursion depth 2); longleyRice → LongleyRiceModel with settings.longleyRice.
// The other models read no settings. The two level models are wrapped in a
// CalibratedModel when settings.calibrationOffsetDb is not 0; the line-of-sight
// model never is.
std::shared_ptr<const PropagationModel> make(PropagationModelType type, const ModelSettings& settings = {});

}  // namespace vantorel::PropagationModelFactory
