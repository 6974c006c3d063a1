#pragma once

#include <span>

#include "core/engine/ModelDiagnostics.h"
#include "core/engine/SignalGrid.h"
#include "core/engine/SiteParameters.h"
#include "core/engine/TerrainProfile.h"
#include "platform/tasks/Cancellation.h"

namespace vantorel {

// What a model says of a path by itself, before any radio at either end: its loss.
// A LinkBudget (core/link) turns the loss into the level of each direction, so one
// evaluation serves the repeater talking out and the station talking in.
//
// Every model gives the same loss from either end of a path: for a profile, and for
// the same profile reversed (distances from the other end) with its two antenna
// heights swapped, the losses agree to rounding. That is what lets a run compute a
// sample's loss once for both directions; the reciprocity tests check it over real
// terrain for every model.
//
// Implementations are immutable and shared by all the concurrent tasks of a
// calculation, so every operation must be safe to call from many threads at once.
class PropagationModel {
 public:
  virtual ~PropagationModel() = default;

  // What the loss is: SignalUnit::dBm for a model whose loss is the basic
  // transmission loss in dB between isotropic antennas (the link budget makes
  // levels in dBm of it); clearancePercent for the line-of-sight model, whose figure
  // is the clearance of the first Fresnel zone, the score itself in every direction.
  virtual SignalUnit unit() const = 0;

  // The loss between the profile's two antennas (frequency and antenna heights from
  // the profile). Synchronous, cannot fail, allocates nothing: a run calls it for
  // every sample of every bearing.
  virtual double pathLoss(const TerrainProfileView& profile) const = 0;

  // The same loss together with what sets it, for showing one path (the path
  // profile); may allocate. A model computes both in the same pass as pathLoss(),
  // so the loss is pathLoss()'s to the last bit and the diagnostics are the ones
  // behind it. This default explains nothing beyond the loss.
  virtual PathEvaluation pathLossWithDiagnostics(const TerrainProfileView& profile) const {
    return {pathLoss(profile), std::monostate{}};
  }

  // The losses of every receiving point of one profile, as a run asks for them:
  // losses[k − 1] is pathLoss(profile.truncated(k)) to the last bit, for k = 1 …
  // n − 1 (the site itself is never scored). May allocate, once per call. Throws
  // tasks::OperationCancelled once `cancellation` is cancelled. This default
  // evaluates the prefixes one by one and looks at the token before each; a model
  // whose prefixes share work does them in one sweep and looks before it (a sweep of
  // a long bearing takes about a millisecond).
  // Precondition: losses.size() + 1 == profile.points.size().
  virtual void pathLossOfEveryPrefix(const TerrainProfileView& profile, std::span<double> losses,
                                     const tasks::CancellationToken& cancellation) const;

  // The talk-out score of the path, the level (or clearance) a station there
  // receives: LinkBudget(parameters, unit()).talkOut(pathLoss(profile),
  // parameters.antennaGainDbi), what every model scored before the link had two
  // directions.
  double evaluate(const TerrainProfileView& profile, const SiteParameters& parameters) const;
  // The same score with the diagnostics behind it (pathLossWithDiagnostics).
  ModelEvaluation evaluateWithDiagnostics(const TerrainProfileView& profile, const SiteParameters& parameters) const;
};

}  // namespace vantorel
