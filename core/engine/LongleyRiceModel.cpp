#include "core/engine/LongleyRiceModel.h"

#include "core/engine/itm/LongleyRice.h"
#include "core/engine/itm/LongleyRicePrefixes.h"
#include "core/support/Precondition.h"

namespace vantorel {

namespace {

// Shorter paths are scored as the diffraction model scores them: no loss at all.
bool hasLength(const TerrainProfileView& profile) {
  return profile.points.size() >= 2 && profile.totalDistanceMeters() > 1.0;
}

// In the diffraction model's order of operations, so that the two models' levels
// differ by their losses alone.
double receivedLevelDbm(const SiteParameters& parameters, double basicTransmissionLossDb) {
  return (parameters.eirpDbm() - basicTransmissionLossDb) + parameters.receiverAntennaGainDbi;
}

}  // namespace

double LongleyRiceModel::evaluate(const TerrainProfileView& profile, const SiteParameters& parameters) const {
  if (!hasLength(profile)) {
    return receivedLevelDbm(parameters, 0.0);
  }
  return receivedLevelDbm(parameters, LongleyRice::pointToPoint(settings_, profile).basicTransmissionLossDb);
}

ModelEvaluation LongleyRiceModel::evaluateWithDiagnostics(const TerrainProfileView& profile,
                                                          const SiteParameters& parameters) const {
  if (!hasLength(profile)) {
    return {receivedLevelDbm(parameters, 0.0), std::monostate{}};
  }
  const LongleyRiceResult prediction = LongleyRice::pointToPoint(settings_, profile);
  return {receivedLevelDbm(parameters, prediction.basicTransmissionLossDb), LongleyRiceDiagnostics{prediction}};
}

void LongleyRiceModel::scoreEveryPrefix(const TerrainProfileView& profile, const SiteParameters& parameters,
                                        std::span<double> scores,
                                        const tasks::CancellationToken& cancellation) const {
  VANTOREL_PRECONDITION(scores.size() + 1 == profile.points.size(), "one score per point after the site");
  // A prefix costs about a microsecond: looking at the token every 32 of them costs
  // nothing and stops a long bearing within a few dozen microseconds.
  constexpr std::size_t prefixesBetweenLooks = 32;
  LongleyRice::PrefixSweep sweep(settings_, profile);
  for (std::size_t k = 1; k < profile.points.size(); ++k) {
    if (k % prefixesBetweenLooks == 1) {
      cancellation.throwIfCancelled();
    }
    const TerrainProfileView prefix = profile.truncated(static_cast<std::int64_t>(k));
    scores[k - 1] = hasLength(prefix)
                        ? receivedLevelDbm(parameters, sweep.prefix(static_cast<std::int64_t>(k)).basicTransmissionLossDb)
                        : receivedLevelDbm(parameters, 0.0);
  }
}

}  // namespace vantorel
