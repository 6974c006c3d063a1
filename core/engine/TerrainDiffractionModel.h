#pragma once

#include <cstdint>

#include "core/engine/PropagationModel.h"

namespace vantorel {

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

 private:
  std::int64_t maxRecursionDepth_ = 2;
};

}  // namespace vantorel
