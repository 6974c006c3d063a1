#pragma once

#include <memory>
#include <span>

#include "core/engine/PropagationModel.h"

namespace vantorel {

// A model of received levels with a fixed number of dB added to every score, as the
// calibration offset of ModelSettings asks: the inner model's score, then + offset,
// in every operation, so a run, its signal map and a path profile carry the same
// corrected level and the bands are met by it. PropagationModelFactory wraps a dBm
// model in one only for an offset other than 0, so an uncalibrated run is the plain
// model's to the last bit.
//
// Thread safety: immutable, as its inner model.
class CalibratedModel final : public PropagationModel {
 public:
  CalibratedModel(std::shared_ptr<const PropagationModel> inner, double offsetDb)
      : inner_(std::move(inner)), offsetDb_(offsetDb) {}

  double evaluate(const TerrainProfileView& profile, const SiteParameters& parameters) const override {
    return inner_->evaluate(profile, parameters) + offsetDb_;
  }
  ModelEvaluation evaluateWithDiagnostics(const TerrainProfileView& profile,
                                          const SiteParameters& parameters) const override {
    ModelEvaluation evaluation = inner_->evaluateWithDiagnostics(profile, parameters);
    evaluation.score += offsetDb_;
    return evaluation;
  }
  void scoreEveryPrefix(const TerrainProfileView& profile, const SiteParameters& parameters, std::span<double> scores,
                        const tasks::CancellationToken& cancellation) const override {
    inner_->scoreEveryPrefix(profile, parameters, scores, cancellation);
    for (double& score : scores) {
      score += offsetDb_;
    }
  }

  const PropagationModel& inner() const { return *inner_; }
  double offsetDb() const { return offsetDb_; }

 private:
  std::shared_ptr<const PropagationModel> inner_;
  double offsetDb_;
};

}  // namespace vantorel
