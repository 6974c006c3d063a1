#include "core/engine/PropagationModel.h"

#include <utility>

#include "core/link/LinkBudget.h"
#include "core/support/Precondition.h"

namespace vantorel {

void PropagationModel::pathLossOfEveryPrefix(const TerrainProfileView& profile, std::span<double> losses,
                                             const tasks::CancellationToken& cancellation) const {
  VANTOREL_PRECONDITION(losses.size() + 1 == profile.points.size(), "one loss per point after the site");
  for (std::size_t k = 1; k < profile.points.size(); ++k) {
    // One flag read per prefix costs nothing beside an evaluation over k points.
    cancellation.throwIfCancelled();
    losses[k - 1] = pathLoss(profile.truncated(static_cast<std::int64_t>(k)));
  }
}

double PropagationModel::evaluate(const TerrainProfileView& profile, const SiteParameters& parameters) const {
  return LinkBudget(parameters, unit()).talkOut(pathLoss(profile), parameters.antennaGainDbi);
}

ModelEvaluation PropagationModel::evaluateWithDiagnostics(const TerrainProfileView& profile,
                                                          const SiteParameters& parameters) const {
  PathEvaluation path = pathLossWithDiagnostics(profile);
  return {LinkBudget(parameters, unit()).talkOut(path.pathLoss, parameters.antennaGainDbi),
          std::move(path.diagnostics)};
}

}  // namespace vantorel
