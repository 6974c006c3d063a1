#pragma once

#include <cstdint>
#include <vector>

#include "core/engine/PropagationModel.h"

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

// Scores the received level in dBm: EIRP − free-space loss − knife-edge diffraction
// loss over up to seven terrain edges (Deygout-style recursion, main edge chosen by
// its height above the line) + receiving antenna gain. Powers and gains come from
// the parameters; the frequency and antenna heights from the profile.
class TerrainDiffractionModel final : public PropagationModel {
 public:
  TerrainDiffractionModel() = default;
  double evaluate(const TerrainProfileView& profile, const SiteParameters& parameters) const override;

  // The diffraction loss between points lo and hi, splitting the path at its main
  // edge while depth > 0. Exposed for tests of the recursion; the model always
  // starts at depth maxRecursionDepth(). Precondition: 0 <= lo and lo, hi < size.
  static double diffractionLossDb(const TerrainProfileView& profile, std::int64_t lowIndex, std::int64_t highIndex,
                                  std::int64_t depth);

  std::int64_t maxRecursionDepth() const { return maxRecursionDepth_; }

  // The edges that evaluate() charges for on this profile, in the order the search
  // finds them (each edge before those of its left, then its right sub-path). The
  // same search as the score's, with a collector, so both always agree.
  std::vector<DiffractionEdge> diffractionEdges(const TerrainProfileView& profile) const;

 private:
  // The loss search; appends each charged edge to `edges` when given (the scoring
  // path passes none and so allocates nothing). `level` counts down from the top.
  static double searchLossDb(const TerrainProfileView& profile, std::int64_t lowIndex, std::int64_t highIndex,
                             std::int64_t depth, std::int64_t level, std::vector<DiffractionEdge>* edges);

  std::int64_t maxRecursionDepth_ = 2;
};

}  // namespace vantorel
