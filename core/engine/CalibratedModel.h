#pragma once

#include <memory>
#include <span>

#include "core/engine/PropagationModel.h"

namespace vantorel {

// A model of levels with the calibration offset of ModelSettings: the inner model's
// loss less the offset, in every operation, so that every level the link budget
// makes of it, talk-out and talk-in alike, is the offset stronger, and a run, its
// signal map and a path profile carry the same corrected level (the bands are met
// by it). PropagationModelFactory wraps a dBm model in one only for an offset other
// than 0, so an uncalibrated run is the plain model's to the last bit.
//
// Thread safety: immutable, as its inner model.
class CalibratedModel final : public PropagationModel {
 public:
  CalibratedModel(std::shared_ptr<const PropagationModel> inner, double offsetDb)
      : inner_(std::move(inner)), offsetDb_(offsetDb) {}

  SignalUnit unit() const override { return inner_->unit(); }
  double pathLoss(const TerrainProfileView& profile) const override { return inner_->pathLoss(profile) - offsetDb_; }
  PathEvaluation pathLossWithDiagnostics(const TerrainProfileView& profile) const override {
    PathEvaluation evaluation = inner_->pathLossWithDiagnostics(profile);
    evaluation.pathLoss -= offsetDb_;
    return evaluation;
  }
  void pathLossOfEveryPrefix(const TerrainProfileView& profile, std::span<double> losses,
                             const tasks::CancellationToken& cancellation) const override {
    inner_->pathLossOfEveryPrefix(profile, losses, cancellation);
    for (double& loss : losses) {
      loss -= offsetDb_;
    }
  }

  const PropagationModel& inner() const { return *inner_; }
  double offsetDb() const { return offsetDb_; }

 private:
  std::shared_ptr<const PropagationModel> inner_;
  double offsetDb_;
};

}  // namespace vantorel
