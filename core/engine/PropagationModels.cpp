#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>
#include <utility>

#include "core/engine/CalibratedModel.h"
#include "core/engine/LongleyRiceModel.h"
#include "core/engine/PropagationModelFactory.h"
#include "core/engine/RadioFormulas.h"
#include "core/engine/SimpleLOSModel.h"
#include "core/engine/TerrainDiffractionModel.h"
#include "core/engine/scan/PathScans.h"
#include "core/engine/scan/PrefixScans.h"
#include "core/geodesy/GeoMath.h"
#include "core/support/Precondition.h"

// Both models are written from the formulas of RadioFormulas.h and GeoMath, in the
// order of operations the reference values were produced with: the bulge is
// GeoMath::earthBulgeMeters(d1, d2) added to the ground, the free-space loss is
// evaluated as its functions do, and the diffraction model's loss is the knife
// edges' plus the free-space loss, which the link budget then takes from the EIRP
// (LinkBudget). Their per-point loops are the scans of scan/PathScans.h, and a run's
// losses of every prefix come from scan/PrefixScans.h, both giving what the plain
// loops give.

namespace vantorel {

namespace {

// The diffraction model searches a path of at least two points longer than 1 m;
// shorter ones lose nothing.
bool isSearched(std::size_t pointCount, double totalDistanceMeters) {
  return pointCount >= 2 && totalDistanceMeters > 1.0;
}
double searchedLossDb(double totalDistanceMeters, double frequencyTermDb, double diffractionDb) {
  return diffractionDb + FreeSpacePathLoss::lossDbAt(totalDistanceMeters, frequencyTermDb);
}

// The line-of-sight score of a scan: 100 when no point was tested.
double clearanceScore(const scan::ClearanceScan& clearance) {
  return clearance.index < 0 ? 100.0 : clearance.worstPercent;
}

}  // namespace

double SimpleLOSModel::pathLoss(const TerrainProfileView& profile) const {
  return worstClearance(profile).scorePercent;
}

PathEvaluation SimpleLOSModel::pathLossWithDiagnostics(const TerrainProfileView& profile) const {
  const Clearance clearance = worstClearance(profile);
  return {clearance.scorePercent, LineOfSightDiagnostics{clearance.limitingPointIndex}};
}

void SimpleLOSModel::pathLossOfEveryPrefix(const TerrainProfileView& profile, std::span<double> losses,
                                           const tasks::CancellationToken& cancellation) const {
  VANTOREL_PRECONDITION(losses.size() + 1 == profile.points.size(), "one loss per point after the site");
  cancellation.throwIfCancelled();
  std::vector<scan::ClearanceScan> clearances(profile.points.size());
  scan::scanClearanceOfEveryPrefix(profile, clearances);
  for (std::size_t k = 1; k < clearances.size(); ++k) {
    losses[k - 1] = clearanceScore(clearances[k]);
  }
}

SimpleLOSModel::Clearance SimpleLOSModel::worstClearance(const TerrainProfileView& profile) {
  const auto& points = profile.points;
  const std::size_t n = points.size();
  if (n < 3) {
    return {};
  }
  const double totalDistance = points[n - 1].distanceMeters;
  if (!(totalDistance > 0.0)) {
    return {};
  }
  const scan::ClearanceLine line{totalDistance,
                                 profile.transmitterAntennaHeightAGL + points[0].groundElevationMeters,
                                 profile.receiverAntennaHeightAGL + points[n - 1].groundElevationMeters,
                                 FreeSpacePathLoss::wavelengthMeters(profile.frequencyMHz)};
  // The interior points; a non-number never counts, and no tested point leaves the
  // fixed score.
  const scan::ClearanceScan clearance = scan::scanClearance(points, 1, static_cast<std::int64_t>(n) - 1, line);
  if (clearance.index < 0) {
    return {};
  }
  return {clearance.worstPercent, clearance.index};
}

double TerrainDiffractionModel::pathLoss(const TerrainProfileView& profile) const {
  return lossDb(profile, nullptr);
}

PathEvaluation TerrainDiffractionModel::pathLossWithDiagnostics(const TerrainProfileView& profile) const {
  DiffractionDiagnostics diagnostics;
  const double loss = lossDb(profile, &diagnostics.edges);
  return {loss, std::move(diagnostics)};
}

double TerrainDiffractionModel::lossDb(const TerrainProfileView& profile,
                                       std::vector<DiffractionEdge>* edges) const {
  const std::size_t n = profile.points.size();
  const double totalDistance = profile.totalDistanceMeters();
  if (!isSearched(n, totalDistance)) {
    return 0.0;
  }
  const double diffraction =
      searchLossDb(profile, 0, static_cast<std::int64_t>(n) - 1, maxRecursionDepth_, 0, edges);
  return searchedLossDb(totalDistance, FreeSpacePathLoss::frequencyTermDb(profile.frequencyMHz), diffraction);
}

void TerrainDiffractionModel::pathLossOfEveryPrefix(const TerrainProfileView& profile, std::span<double> losses,
                                                    const tasks::CancellationToken& cancellation) const {
  VANTOREL_PRECONDITION(losses.size() + 1 == profile.points.size(), "one loss per point after the site");
  cancellation.throwIfCancelled();
  std::vector<double> diffractionDb(profile.points.size());
  scan::diffractionLossOfEveryPrefix(profile, maxRecursionDepth_, diffractionDb);
  // The frequency's term once for all the prefixes.
  const double frequencyTerm = FreeSpacePathLoss::frequencyTermDb(profile.frequencyMHz);
  for (std::size_t k = 1; k < diffractionDb.size(); ++k) {
    const double totalDistance = profile.points[k].distanceMeters;
    losses[k - 1] =
        isSearched(k + 1, totalDistance) ? searchedLossDb(totalDistance, frequencyTerm, diffractionDb[k]) : 0.0;
  }
}

double TerrainDiffractionModel::diffractionLossDb(const TerrainProfileView& profile, std::int64_t lo,
                                                  std::int64_t hi, std::int64_t depth) {
  return searchLossDb(profile, lo, hi, depth, 0, nullptr);
}

double TerrainDiffractionModel::searchLossDb(const TerrainProfileView& profile, std::int64_t lo, std::int64_t hi,
                                             std::int64_t depth, std::int64_t level,
                                             std::vector<DiffractionEdge>* edges) {
  if (hi - lo < 2) {
    return 0.0;
  }
  const auto& points = profile.points;
  const auto count = static_cast<std::int64_t>(points.size());
  VANTOREL_PRECONDITION(lo >= 0 && lo < count && hi < count,
                        "diffraction loss needs end indices inside the profile");

  const double dLo = points[static_cast<std::size_t>(lo)].distanceMeters;
  const double dHi = points[static_cast<std::size_t>(hi)].distanceMeters;
  const double span = dHi - dLo;
  if (!(span > 0.0)) {
    return 0.0;
  }
  // An end of the whole path carries its antenna; an intermediate edge used as an
  // end of a sub-path stands at bare ground level.
  const auto endpointHeightASL = [&](std::int64_t k) {
    const double ground = points[static_cast<std::size_t>(k)].groundElevationMeters;
    if (k == 0) return ground + profile.transmitterAntennaHeightAGL;
    if (k == count - 1) return ground + profile.receiverAntennaHeightAGL;
    return ground;
  };
  const double hLo = endpointHeightASL(lo);
  const double hHi = endpointHeightASL(hi);

  const scan::EdgeScan edge = scan::scanEdge(points, lo + 1, hi, scan::EdgeLine{dLo, dHi, hLo, hHi});
  const double best = edge.heightAboveLineMeters;
  const std::int64_t bestIndex = edge.index;
  // An edge that does not reach the line costs nothing, even inside the Fresnel zone.
  if (bestIndex < 0 || !(best > 0.0)) {
    return 0.0;
  }
  // The distances the scan measured the edge at.
  const double edgeDistance = points[static_cast<std::size_t>(bestIndex)].distanceMeters;
  const double bestD1 = edgeDistance - dLo;
  const double bestD2 = dHi - edgeDistance;
  const double lambda = FreeSpacePathLoss::wavelengthMeters(profile.frequencyMHz);
  const double v = KnifeEdgeDiffraction::diffractionParameter(best, bestD1, bestD2, lambda);
  const double loss = KnifeEdgeDiffraction::diffractionLossDb(v);
  if (edges != nullptr) {
    edges->push_back(DiffractionEdge{bestIndex, lo, hi, level, best, v, loss});
  }
  if (depth <= 0) {
    return loss;
  }
  return loss + searchLossDb(profile, lo, bestIndex, depth - 1, level + 1, edges) +
         searchLossDb(profile, bestIndex, hi, depth - 1, level + 1, edges);
}

namespace {

std::shared_ptr<const PropagationModel> levelModel(std::shared_ptr<const PropagationModel> model,
                                                   double calibrationOffsetDb) {
  if (calibrationOffsetDb == 0.0) {
    return model;
  }
  return std::make_shared<const CalibratedModel>(std::move(model), calibrationOffsetDb);
}

}  // namespace

std::shared_ptr<const PropagationModel> PropagationModelFactory::make(PropagationModelType type,
                                                                      const ModelSettings& settings) {
  switch (type) {
    case PropagationModelType::simpleLineOfSight:
      // A clearance is no level: the offset has nothing to correct.
      return std::make_shared<const SimpleLOSModel>();
    case PropagationModelType::terrainDiffraction:
      return levelModel(std::make_shared<const TerrainDiffractionModel>(), settings.calibrationOffsetDb);
    case PropagationModelType::longleyRice:
      return levelModel(std::make_shared<const LongleyRiceModel>(settings.longleyRice), settings.calibrationOffsetDb);
  }
  return levelModel(std::make_shared<const TerrainDiffractionModel>(), settings.calibrationOffsetDb);
}

}  // namespace vantorel
