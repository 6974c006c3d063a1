#include "core/engine/LongleyRiceModel.h"

#include "core/engine/itm/LongleyRice.h"
#include "core/engine/itm/LongleyRicePrefixes.h"
#include "core/support/Precondition.h"

namespace vantorel {

namespace {

// Shorter paths lose nothing, as under the diffraction model.
bool hasLength(const TerrainProfileView& profile) {
  return profile.points.size() >= 2 && profile.totalDistanceMeters() > 1.0;
}

}  // namespace

double LongleyRiceModel::pathLoss(const TerrainProfileView& profile) const {
  if (!hasLength(profile)) {
    return 0.0;
  }
  return LongleyRice::reciprocalPointToPoint(settings_, profile).basicTransmissionLossDb;
}

PathEvaluation LongleyRiceModel::pathLossWithDiagnostics(const TerrainProfileView& profile) const {
  if (!hasLength(profile)) {
    return {0.0, std::monostate{}};
  }
  const LongleyRiceResult prediction = LongleyRice::reciprocalPointToPoint(settings_, profile);
  return {prediction.basicTransmissionLossDb, LongleyRiceDiagnostics{prediction}};
}

void LongleyRiceModel::pathLossOfEveryPrefix(const TerrainProfileView& profile, std::span<double> losses,
                                             const tasks::CancellationToken& cancellation) const {
  VANTOREL_PRECONDITION(losses.size() + 1 == profile.points.size(), "one loss per point after the site");
  // A receiver standing higher than the site's antenna has every prefix walked from
  // its far end, which shares nothing with the next prefix's walk.
  if (profile.receiverAntennaHeightAGL > profile.transmitterAntennaHeightAGL) {
    PropagationModel::pathLossOfEveryPrefix(profile, losses, cancellation);
    return;
  }
  // Between equal antennas, the ground decides for each prefix on its own.
  const bool eachPrefixDecides = profile.receiverAntennaHeightAGL == profile.transmitterAntennaHeightAGL;
  // A prefix costs about a microsecond: looking at the token every 32 of them costs
  // nothing and stops a long bearing within a few dozen microseconds.
  constexpr std::size_t prefixesBetweenLooks = 32;
  LongleyRice::PrefixSweep sweep(settings_, profile);
  for (std::size_t k = 1; k < profile.points.size(); ++k) {
    if (k % prefixesBetweenLooks == 1) {
      cancellation.throwIfCancelled();
    }
    const TerrainProfileView prefix = profile.truncated(static_cast<std::int64_t>(k));
    if (!hasLength(prefix)) {
      losses[k - 1] = 0.0;
    } else if (eachPrefixDecides && LongleyRice::walksFromLastPoint(prefix)) {
      losses[k - 1] = LongleyRice::reciprocalPointToPoint(settings_, prefix).basicTransmissionLossDb;
    } else {
      losses[k - 1] = sweep.prefix(static_cast<std::int64_t>(k)).basicTransmissionLossDb;
    }
  }
}

}  // namespace vantorel
