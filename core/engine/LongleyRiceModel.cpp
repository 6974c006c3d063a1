#include "core/engine/LongleyRiceModel.h"

#include "core/engine/itm/LongleyRice.h"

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

}  // namespace vantorel
