#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/engine/itm/LongleyRiceResult.h"

namespace vantorel {

// One knife edge the diffraction search charged for, as it was found.
struct DiffractionEdge {
  std::int64_t pointIndex = 0;        // the edge's point in the profile
  std::int64_t lowIndex = 0;          // the ends of the (sub-)path it was found in
  std::int64_t highIndex = 0;
  std::int64_t level = 0;             // 0: the main edge of the whole path, 1 and 2: of its sub-paths
  double heightAboveLineMeters = 0.0;  // bulged ground above the line between lowIndex and highIndex
  double diffractionParameter = 0.0;  // v of the knife-edge formula
  double lossDb = 0.0;                // J(v), the loss this edge adds
};

// What sets a SimpleLOSModel score: the interior point of least clearance, or none
// when no point was tested and the score is the fixed 100.
struct LineOfSightDiagnostics {
  std::optional<std::int64_t> limitingPointIndex;
};

// What sets a TerrainDiffractionModel score: the edges it charged for, in the order
// the search found them (each edge before those of its left, then its right
// sub-path); empty when the path needs no search.
struct DiffractionDiagnostics {
  std::vector<DiffractionEdge> edges;
};

// What sets a LongleyRiceModel score: the model's whole prediction for the path, its
// propagation mode, reference attenuation, horizons, Δh and warnings beside the
// basic transmission loss the score is made from.
struct LongleyRiceDiagnostics {
  LongleyRiceResult prediction;
};

// What a model reports about one path beside its score, one alternative per kind of
// model. std::monostate: a model that explains nothing beyond the score (or a path
// too short for a model to say anything of). A new model brings its own alternative
// here, and every std::visit over this type then asks its reader to show it.
using ModelDiagnostics =
    std::variant<std::monostate, LineOfSightDiagnostics, DiffractionDiagnostics, LongleyRiceDiagnostics>;

// A score together with what sets it, from one pass over the path.
struct ModelEvaluation {
  double score = 0.0;
  ModelDiagnostics diagnostics;
};

// A path's loss (PropagationModel::pathLoss) together with what sets it, from one
// pass over the path.
struct PathEvaluation {
  double pathLoss = 0.0;
  ModelDiagnostics diagnostics;
};

}  // namespace vantorel
