#include "core/engine/PathProfileCalculator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <variant>

#include "core/engine/PropagationModelFactory.h"
#include "core/engine/PropagationModelType.h"
#include "core/engine/RadioFormulas.h"
#include "core/engine/SignalGrid.h"
#include "core/geodesy/GeoMath.h"
#include "core/link/LinkBudget.h"
#include "core/support/Precondition.h"

namespace vantorel {

namespace {

// The run's bearing i × (360 / count) when `bearing` lies within the tolerance of
// it, so a destination on a wedge's own bearing is sampled where the run sampled.
double snappedBearing(double bearing, std::int64_t bearingCount) {
  if (bearingCount <= 0) {
    return bearing;
  }
  const double step = 360.0 / static_cast<double>(bearingCount);
  const double nearest = std::round(bearing / step);
  const double runBearing = nearest * step;
  if (!(std::fabs(bearing - runBearing) <= PathProfileCalculator::bearingSnapToleranceDegrees)) {
    return bearing;
  }
  const auto index = static_cast<std::int64_t>(nearest);
  // Just below 360 is bearing 0 of the run.
  return index >= bearingCount ? 0.0 : static_cast<double>(index) * step;
}

template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};
// Written out for clang 14 (the fuzz build), which does not deduce an aggregate's
// template arguments by itself.
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

std::string kilometresText(double meters) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", meters / 1000.0);
  return text;
}

}  // namespace

PathProfileCalculator::PathProfileCalculator(std::shared_ptr<ElevationProviding> elevationProvider)
    : sampler(std::move(elevationProvider)) {}

PathProfile PathProfileCalculator::computeProfile(const SiteParameters& parameters, const GeoCoordinate& destination,
                                                  const AntennaOffsets& antenna) const {
  return computeProfile(parameters, ModelSettings{}, destination, antenna);
}

PathProfileCalculator::PathPlan PathProfileCalculator::plan(const SiteParameters& parameters,
                                                            const GeoCoordinate& destination) const {
  if (!isValidCoordinate(destination)) {
    throw PathProfileError(PathProfileError::Kind::invalidDestination,
                           "The destination is not a valid coordinate (latitude -90 to 90, longitude -180 to 180).");
  }
  const GeoCoordinate& site = parameters.location;
  const double bearingDegrees = snappedBearing(GeoMath::initialBearingDegrees(site, destination), bearingCount);
  const double distanceMeters = GeoMath::distanceMeters(site, destination);
  VANTOREL_PRECONDITION(samplesPerBearing >= 2, "a bearing needs at least 2 samples");
  VANTOREL_PRECONDITION(bearingCount >= 0, "the bearing count must not be negative");

  // The run's spacing, computed as the sampler computes it for a run.
  const double rangeMeters = parameters.maxAnalysisRangeKm * 1000.0;
  const double spacing = rangeMeters / static_cast<double>(samplesPerBearing - 1);
  if (!(spacing > 0.0) || !std::isfinite(spacing)) {
    throw PathProfileError(PathProfileError::Kind::invalidRange,
                           "The analysis range must be a positive number for a path profile.");
  }
  if (std::isnan(distanceMeters) || std::isnan(bearingDegrees)) {
    throw PathProfileError(PathProfileError::Kind::invalidDestination, "The destination is not a valid coordinate.");
  }
  if (!(distanceMeters > snapToleranceMeters)) {
    throw PathProfileError(PathProfileError::Kind::destinationIsSite,
                           "The destination is the site itself; a path profile needs another point.");
  }
  if (!(distanceMeters / spacing + 2.0 <= static_cast<double>(maximumSampleCount))) {
    throw PathProfileError(PathProfileError::Kind::destinationOutOfReach,
                           "The destination is too far away for a path profile: at most " +
                               kilometresText(static_cast<double>(maximumSampleCount - 2) * spacing) +
                               " km at this sample spacing.");
  }

  // Even intervals that end exactly at the destination: the run's spacing, or just
  // under it, as many times as the path needs. A short last interval would not do:
  // Longley-Rice takes the spacing of its profile as its length over its intervals,
  // so one short interval would move every other sample (and every ridge) nearer.
  // A destination within a millimetre of a run's sample is that sample, at the run's
  // own distances, so its path and score are the very ones the run had there.
  double pathLength = distanceMeters;
  double pathSpacing = spacing;
  std::size_t intervalCount = 0;
  const double nearestSample = std::round(distanceMeters / spacing);
  if (std::fabs(distanceMeters - nearestSample * spacing) <= snapToleranceMeters) {
    pathLength = nearestSample * spacing;
    intervalCount = static_cast<std::size_t>(nearestSample);
  } else {
    intervalCount = static_cast<std::size_t>(std::ceil(distanceMeters / spacing));
    pathSpacing = distanceMeters / static_cast<double>(intervalCount);
  }
  std::vector<double> distances;
  distances.reserve(intervalCount + 1);
  for (std::size_t i = 0; i < intervalCount; ++i) {
    distances.push_back(static_cast<double>(i) * pathSpacing);  // as the sampler places a run's points
  }
  distances.push_back(pathLength);
  return PathPlan{bearingDegrees, spacing, pathSpacing, std::move(distances)};
}

std::vector<GeoCoordinate> PathProfileCalculator::pathCoordinates(const SiteParameters& parameters,
                                                                  const GeoCoordinate& destination) const {
  const PathPlan path = plan(parameters, destination);
  return TerrainProfileSampler::coordinatesAlong(parameters.location, path.bearingDegrees, path.distancesMeters);
}

PathProfile PathProfileCalculator::computeProfile(const SiteParameters& parameters,
                                                  const ModelSettings& modelSettings,
                                                  const GeoCoordinate& destination,
                                                  const AntennaOffsets& antenna) const {
  const PathPlan path = plan(parameters, destination);
  const double bearingDegrees = path.bearingDegrees;
  const double spacing = path.runSpacingMeters;
  const double pathSpacing = path.spacingMeters;
  const std::vector<double>& distances = path.distancesMeters;

  const StationSurroundings* surroundings =
      signalUnit(parameters.propagationModel) == SignalUnit::dBm ? stationSurroundings.get() : nullptr;
  std::vector<GeoCoordinate> coordinates;
  TerrainProfile terrain =
      sampler.sampleProfile(parameters.location, bearingDegrees, distances, parameters.antennaHeightAboveGroundMeters,
                            parameters.receiverHeightAboveGroundMeters, parameters.frequencyMHz,
                            surroundings != nullptr ? &coordinates : nullptr);
  // The destination's surroundings as a run corrects that point
  // (applyStationCorrections): the path to the raised antenna, less the loss.
  std::optional<StationCorrection> correction;
  if (surroundings != nullptr) {
    surroundings->corrections(std::span(coordinates).last(1), terrain.receiverAntennaHeightAGL, terrain.frequencyMHz,
                              std::span(&correction, 1));
  }
  // The loss and the geometry behind it from one model, the one a run uses.
  const auto model = PropagationModelFactory::make(parameters.propagationModel, modelSettings);
  PathEvaluation evaluation = model->pathLossWithDiagnostics(terrain.view());
  if (correction) {
    // As a run: the path to the raised antenna and the clutter's loss, unless open
    // ground would lose more.
    TerrainProfileView raised = terrain.view();
    raised.receiverAntennaHeightAGL = correction->antennaHeightAGL;
    PathEvaluation cluttered = model->pathLossWithDiagnostics(raised);
    if (clutterApplies(cluttered.pathLoss + correction->lossDb, evaluation.pathLoss)) {
      terrain.receiverAntennaHeightAGL = correction->antennaHeightAGL;
      evaluation = std::move(cluttered);
    } else {
      correction.reset();
    }
  }
  const TerrainProfileView view = terrain.view();

  // As a run: called once, after the sampling, on the path's bearing; the offset
  // first, then the gain, in that order of addition.
  const double repeaterGainDbi =
      (antenna.gainOffsetDbForBearing ? antenna.gainOffsetDbForBearing(bearingDegrees) : 0.0) +
      parameters.antennaGainDbi;

  PathProfile profile;
  profile.siteParameters = parameters;
  profile.modelSettings = modelSettings;
  profile.destination = destination;
  profile.bearingDegrees = bearingDegrees;
  profile.distanceMeters = view.totalDistanceMeters();
  profile.sampleSpacingMeters = pathSpacing;
  profile.beyondAnalysisRange = profile.distanceMeters > static_cast<double>(samplesPerBearing - 1) * spacing;
  // The levels of the loss through the run's link budget. As a run: in clutter, the
  // loss to the raised antenna and the clutter's own.
  const double pathLoss = correction ? evaluation.pathLoss + correction->lossDb : evaluation.pathLoss;
  const LinkBudget budget(parameters, model->unit());
  profile.direction = direction;
  profile.pathLoss = pathLoss;
  profile.score = budget.level(direction, pathLoss, repeaterGainDbi);
  if (model->unit() == SignalUnit::dBm) {
    profile.talkOutLevelDbm = budget.talkOut(pathLoss, repeaterGainDbi);
    profile.talkInLevelDbm = budget.talkIn(pathLoss, repeaterGainDbi);
  }
  if (surroundings != nullptr) {
    profile.clutter = surroundings->note();
    profile.stationCorrection = correction;
  }
  if (antenna.verticalLossDb) {
    // As a run: the angle of the receiving point (at its raised antenna, in
    // clutter), the loss toward it off each level (the one antenna's pattern works
    // both ways).
    const double depression = view.receiverDepressionDegrees(view.points.size() - 1);
    profile.verticalPattern = VerticalPatternLoss{depression, antenna.verticalLossDb(bearingDegrees, depression)};
    if (model->unit() == SignalUnit::dBm) {
      profile.score -= profile.verticalPattern->lossDb;
      *profile.talkOutLevelDbm -= profile.verticalPattern->lossDb;
      *profile.talkInLevelDbm -= profile.verticalPattern->lossDb;
    }
  }
  // One case per kind of diagnostics and no catch-all, so a model that brings a new
  // kind cannot be added without deciding here what the profile shows of it.
  std::visit(Overloaded{
                 [](std::monostate) {},
                 [&](LineOfSightDiagnostics& lineOfSight) {
                   profile.limitingPointIndex = lineOfSight.limitingPointIndex;
                 },
                 [&](DiffractionDiagnostics& diffraction) { profile.diffractionEdges = std::move(diffraction.edges); },
                 [&](LongleyRiceDiagnostics& longleyRice) { profile.longleyRice = longleyRice.prediction; },
             },
             evaluation.diagnostics);

  std::vector<CoverageBand> bands = vantorel::bands(parameters.propagationModel);
  std::stable_sort(bands.begin(), bands.end(),
                   [](const CoverageBand& a, const CoverageBand& b) { return a.strength < b.strength; });
  for (const CoverageBand& band : bands) {
    // The run's rule: a score at or above the threshold meets the band; NaN meets none.
    if (profile.score >= band.minimumScore) {
      profile.band = band;
    }
  }
  profile.bands = std::move(bands);

  // The line-of-sight model's geometry, in its own order of operations.
  const auto& points = terrain.points;
  const double total = profile.distanceMeters;
  const double hTx = terrain.transmitterAntennaHeightAGL + points.front().groundElevationMeters;
  const double hRx = terrain.receiverAntennaHeightAGL + points.back().groundElevationMeters;
  profile.transmitterHeightASL = hTx;
  profile.receiverHeightASL = hRx;
  profile.points.reserve(points.size());
  for (const TerrainProfilePoint& point : points) {
    const double d1 = point.distanceMeters;
    const double d2 = total - d1;
    PathProfilePoint sample;
    sample.distanceMeters = d1;
    sample.coordinate = d1 == 0.0 ? parameters.location : GeoMath::destination(parameters.location, bearingDegrees, d1);
    sample.groundElevationMeters = point.groundElevationMeters;
    sample.earthBulgeMeters = GeoMath::earthBulgeMeters(d1, d2);
    sample.lineHeightMeters = (d1 / total) * (hRx - hTx) + hTx;
    sample.firstFresnelRadiusMeters = FresnelZone::firstZoneRadiusMeters(d1, d2, parameters.frequencyMHz);
    profile.points.push_back(sample);
  }
  profile.points.back().lineHeightMeters = hRx;  // exactly the antenna, not (D / D) × Δh + hTx
  return profile;
}

}  // namespace vantorel
