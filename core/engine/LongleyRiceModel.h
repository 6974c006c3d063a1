#pragma once

#include "core/engine/PropagationModel.h"
#include "core/engine/itm/LongleyRiceSettings.h"

namespace vantorel {

// The path loss in dB from the Longley-Rice model (ITM, point to point,
// core/engine/itm, walked from the same end whichever way round the profile is:
// LongleyRice::reciprocalPointToPoint): its basic transmission loss, from the
// frequency and antenna
// heights of the profile and the ground, climate and statistics of the settings it
// was made with. Its diagnostics are LongleyRiceDiagnostics: the model's whole
// prediction.
//
// The model takes the points as evenly spaced over the path's length, as a run
// samples them; a path profile to a point between two samples, whose last interval
// is shorter, is read as spread evenly over its length.
//
// Like every model it checks nothing per point: the settings, the frequency and the
// antenna heights must be ones LongleyRice::check accepts (a run's refusals see to
// that, RunRefusals). A path of fewer than two points or not longer than 1 m loses
// nothing, as under the diffraction model.
class LongleyRiceModel final : public PropagationModel {
 public:
  explicit LongleyRiceModel(const LongleyRiceSettings& settings = {}) : settings_(settings) {}
  SignalUnit unit() const override { return SignalUnit::dBm; }
  double pathLoss(const TerrainProfileView& profile) const override;
  PathEvaluation pathLossWithDiagnostics(const TerrainProfileView& profile) const override;
  // Every prefix's loss, each pathLoss()'s to the last bit: those walked from the
  // site (LongleyRice::walksFromLastPoint false) in one sweep
  // (LongleyRice::PrefixSweep), the others one by one. The token is looked at every
  // few dozen prefixes.
  void pathLossOfEveryPrefix(const TerrainProfileView& profile, std::span<double> losses,
                             const tasks::CancellationToken& cancellation) const override;

  const LongleyRiceSettings& settings() const { return settings_; }

 private:
  LongleyRiceSettings settings_;
};

}  // namespace vantorel
