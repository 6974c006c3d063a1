#pragma once

#include "core/engine/PropagationModel.h"
#include "core/engine/itm/LongleyRiceSettings.h"

namespace vantorel {

// Scores the received level in dBm from the Longley-Rice model (ITM, point to point,
// core/engine/itm): EIRP − basic transmission loss + receiving antenna gain. Powers
// and gains come from the parameters; the frequency and antenna heights from the
// profile, the ground, climate and statistics from the settings it was made with.
// Its diagnostics are LongleyRiceDiagnostics: the model's whole prediction.
//
// The model takes the points as evenly spaced over the path's length, as a run
// samples them; a path profile to a point between two samples, whose last interval
// is shorter, is read as spread evenly over its length.
//
// Like every model it checks nothing per point: the settings, the frequency and the
// antenna heights must be ones LongleyRice::check accepts (a run's refusals see to
// that, RunRefusals). A path of fewer than two points or not longer than 1 m scores
// the EIRP plus the receiving gain, with no loss, as the diffraction model does.
class LongleyRiceModel final : public PropagationModel {
 public:
  explicit LongleyRiceModel(const LongleyRiceSettings& settings = {}) : settings_(settings) {}
  double evaluate(const TerrainProfileView& profile, const SiteParameters& parameters) const override;
  ModelEvaluation evaluateWithDiagnostics(const TerrainProfileView& profile,
                                          const SiteParameters& parameters) const override;
  // Every prefix in one sweep (LongleyRice::PrefixSweep), each score evaluate()'s to
  // the last bit; the token is looked at every few dozen prefixes.
  void scoreEveryPrefix(const TerrainProfileView& profile, const SiteParameters& parameters, std::span<double> scores,
                        const tasks::CancellationToken& cancellation) const override;

  const LongleyRiceSettings& settings() const { return settings_; }

 private:
  LongleyRiceSettings settings_;
};

}  // namespace vantorel
