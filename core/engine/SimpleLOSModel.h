#pragma once

#include <cstdint>
#include <optional>

#include "core/engine/PropagationModel.h"

namespace vantorel {

// Scores the worst-case clearance of the first Fresnel zone along the path, in
// percent of the zone radius, over the 4/3-refracted terrain: 100 for a path with no
// intermediate sample (or a length not above 0), 60 or more for full clearance, 0
// or more when the direct line clears every obstacle, negative when the terrain cuts
// it. No power or gain plays a part, so the clearance is its "loss" and its score in
// every direction alike (unit() is clearancePercent). Its diagnostics are
// LineOfSightDiagnostics: the point of least clearance.
class SimpleLOSModel final : public PropagationModel {
 public:
  SimpleLOSModel() = default;
  SignalUnit unit() const override { return SignalUnit::clearancePercent; }
  double pathLoss(const TerrainProfileView& profile) const override;
  PathEvaluation pathLossWithDiagnostics(const TerrainProfileView& profile) const override;
  // All prefixes at once: blocks of points that cannot hold the least clearance are
  // skipped (scan/PrefixScans.h).
  void pathLossOfEveryPrefix(const TerrainProfileView& profile, std::span<double> losses,
                             const tasks::CancellationToken& cancellation) const override;

 private:
  struct Clearance {
    double scorePercent = 100.0;
    std::optional<std::int64_t> limitingPointIndex;
  };
  // The one pass behind both operations.
  static Clearance worstClearance(const TerrainProfileView& profile);
};

}  // namespace vantorel
