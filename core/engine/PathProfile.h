#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/engine/CoverageBand.h"
#include "core/engine/ModelDiagnostics.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/PropagationModelType.h"
#include "core/engine/SiteParameters.h"
#include "core/engine/StationSurroundings.h"
#include "core/geodesy/GeoCoordinate.h"
#include "core/link/LinkDirection.h"

namespace vantorel {

// One sample of the path from the site to a chosen point, with the geometry the
// line-of-sight model works with at that distance. Heights are metres above sea
// level, distances metres from the site.
struct PathProfilePoint {
  double distanceMeters = 0.0;
  GeoCoordinate coordinate;
  double groundElevationMeters = 0.0;
  // How far the 4/3-refracted earth rises above the chord of the whole path here
  // (GeoMath::earthBulgeMeters of the distances to both ends); 0 at both ends.
  double earthBulgeMeters = 0.0;
  // Height of the straight line from the transmitting to the receiving antenna.
  double lineHeightMeters = 0.0;
  // First Fresnel zone radius around that line; 0 at both ends.
  double firstFresnelRadiusMeters = 0.0;
};

// Where the destination lies in the transmitting antenna's vertical pattern.
struct VerticalPatternLoss {
  // Below the antenna's horizontal, degrees (negative above it):
  // TerrainProfileView::receiverDepressionDegrees of the destination.
  double depressionDegrees = 0.0;
  // The pattern's loss toward the destination, dB, its tilt included.
  double lossDb = 0.0;
};

// The path from a site to one point, sampled in even intervals of at most a coverage
// run's spacing, and the score the run's model gives that point.
struct PathProfile {
  SiteParameters siteParameters;  // as passed in
  ModelSettings modelSettings;    // as passed in
  GeoCoordinate destination;      // as passed in
  double bearingDegrees = 0.0;    // from the site towards the destination, [0, 360)
  double distanceMeters = 0.0;    // to the destination: the distance of the last point
  // Between neighbouring points: the run's spacing when the destination is one of a
  // run's samples, else distanceMeters over ceil(distanceMeters / run's spacing).
  double sampleSpacingMeters = 0.0;
  // The destination lies past the last sample of a run: no wedge reaches it, whatever
  // its score.
  bool beyondAnalysisRange = false;
  double transmitterHeightASL = 0.0;  // ground at the site + antenna height
  double receiverHeightASL = 0.0;     // ground at the destination + receiver height
  std::vector<PathProfilePoint> points;  // site first, destination last

  // The direction of the link `score` and `band` are of (PathProfileCalculator).
  LinkDirection direction = LinkDirection::talkOut;
  // The model's loss of the path (PropagationModel::pathLoss): dB under
  // terrainDiffraction and longleyRice, the clearance in percent under
  // simpleLineOfSight. The same from either end, so both directions share it.
  double pathLoss = 0.0;
  // The level at the receiving end each way, dBm: the station's receiver hearing the
  // repeater (talk-out), the repeater's receiver hearing the station (talk-in). None
  // under simpleLineOfSight, which scores clearance, the same in every direction.
  std::optional<double> talkOutLevelDbm;
  std::optional<double> talkInLevelDbm;
  // The destination's score in `direction`: clearance in percent under
  // simpleLineOfSight, the level in dBm at the receiving end (both ways: the weaker
  // of the two) under terrainDiffraction and longleyRice, the vertical pattern's
  // loss taken off a level, as a run takes it.
  double score = 0.0;
  // With a vertical pattern: the destination's angle and loss in it, whatever the
  // model (the line-of-sight score, a clearance, does not take the loss). None
  // without one.
  std::optional<VerticalPatternLoss> verticalPattern;
  // The model's bands, ascending strength, and the strongest one the score meets.
  std::vector<CoverageBand> bands;
  std::optional<CoverageBand> band;

  // terrainDiffraction: the knife edges charged for, main edge first. Empty under
  // simpleLineOfSight.
  std::vector<DiffractionEdge> diffractionEdges;
  // simpleLineOfSight: the point of least clearance, which sets the score; none
  // when no interior point was tested. None under terrainDiffraction.
  std::optional<std::int64_t> limitingPointIndex;
  // longleyRice: the model's prediction for the path (mode, reference attenuation,
  // horizons, Δh, warnings). None under the other models, and for a path of 1 m or
  // less, which the model scores without a loss.
  std::optional<LongleyRiceResult> longleyRice;
  // Where the receiving station's surroundings came from, when the calculator had
  // them and the model gives dBm; and the destination's correction, when it stands
  // in clutter above its antenna and open ground would not lose more
  // (clutterApplies): the path (receiverHeightASL, the line) then runs to the raised
  // antenna, and the score has the correction's loss taken off.
  std::optional<StationSurroundingsNote> clutter;
  std::optional<StationCorrection> stationCorrection;
};

// The unit of a model's score as shown after the number: "%" (clearance of the first
// Fresnel zone) or "dBm" (received level).
inline std::string_view scoreUnit(PropagationModelType model) {
  return model == PropagationModelType::simpleLineOfSight ? "%" : "dBm";
}

}  // namespace vantorel
