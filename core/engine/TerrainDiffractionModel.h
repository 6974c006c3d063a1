#pragma once

#include <cstdint>
#include <vector>

#include "core/engine/PropagationModel.h"

namespace vantorel {

// The path loss in dB: free-space loss + knife-edge diffraction loss over up to
// seven terrain edges (Deygout-style recursion, main edge chosen by its height above
// the line), from the frequency and antenna heights of the profile; a path of fewer
// than two points or not longer than 1 m is not searched and loses nothing. Its
// diagnostics are DiffractionDiagnostics: the edges charged for.
class TerrainDiffractionModel final : public PropagationModel {
 public:
  TerrainDiffractionModel() = default;
  SignalUnit unit() const override { return SignalUnit::dBm; }
  double pathLoss(const TerrainProfileView& profile) const override;
  PathEvaluation pathLossWithDiagnostics(const TerrainProfileView& profile) const override;
  // All prefixes at once: the sub-paths that do not reach the receiving point are
  // searched once for all the prefixes that share them, and blocks of points that
  // cannot hold an edge are skipped (scan/PrefixScans.h).
  void pathLossOfEveryPrefix(const TerrainProfileView& profile, std::span<double> losses,
                             const tasks::CancellationToken& cancellation) const override;

  // The diffraction loss between points lo and hi, splitting the path at its main
  // edge while depth > 0. Exposed for tests of the recursion; the model always
  // starts at depth maxRecursionDepth(). Precondition: 0 <= lo and lo, hi < size.
  static double diffractionLossDb(const TerrainProfileView& profile, std::int64_t lowIndex, std::int64_t highIndex,
                                  std::int64_t depth);

  std::int64_t maxRecursionDepth() const { return maxRecursionDepth_; }

 private:
  // The one pass behind both operations; appends each charged edge to `edges` when
  // given (pathLoss() passes none and so allocates nothing).
  double lossDb(const TerrainProfileView& profile, std::vector<DiffractionEdge>* edges) const;
  // The loss search. `level` counts down from the top.
  static double searchLossDb(const TerrainProfileView& profile, std::int64_t lowIndex, std::int64_t highIndex,
                             std::int64_t depth, std::int64_t level, std::vector<DiffractionEdge>* edges);

  std::int64_t maxRecursionDepth_ = 2;
};

}  // namespace vantorel
