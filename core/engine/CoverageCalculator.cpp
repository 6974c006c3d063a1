#include "core/engine/CoverageCalculator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/engine/PropagationModelFactory.h"
#include "core/support/Precondition.h"
#include "platform/tasks/ConcurrentTaskGroup.h"

namespace vantorel {

std::vector<std::optional<StationCorrection>> applyStationCorrections(
    const StationSurroundings& surroundings, const PropagationModel& model, const TerrainProfile& profile,
    std::span<const GeoCoordinate> coordinates, const SiteParameters& parameters, std::span<double> scores,
    const tasks::CancellationToken& cancellation) {
  VANTOREL_PRECONDITION(coordinates.size() == profile.points.size() && scores.size() + 1 == coordinates.size(),
                        "a coordinate per point and a score per point after the site");
  std::vector<std::optional<StationCorrection>> corrections(coordinates.size());
  surroundings.corrections(coordinates.subspan(1), profile.receiverAntennaHeightAGL, profile.frequencyMHz,
                           std::span(corrections).subspan(1));
  // The points raised to one height share one sweep of every prefix at that height:
  // a handful of heights at most (one per kind of clutter).
  std::vector<double> heights;
  for (const auto& correction : corrections) {
    if (correction && std::find(heights.begin(), heights.end(), correction->antennaHeightAGL) == heights.end()) {
      heights.push_back(correction->antennaHeightAGL);
    }
  }
  std::vector<double> raisedScores(scores.size());
  for (const double height : heights) {
    TerrainProfileView raised = profile.view();
    raised.receiverAntennaHeightAGL = height;
    model.scoreEveryPrefix(raised, parameters, raisedScores, cancellation);
    for (std::size_t k = 1; k < corrections.size(); ++k) {
      if (corrections[k] && corrections[k]->antennaHeightAGL == height) {
        scores[k - 1] = raisedScores[k - 1] - corrections[k]->lossDb;
      }
    }
  }
  return corrections;
}

namespace {

// scores[k − 1], the level at point k, less the vertical pattern's loss toward it:
// toward the raised antenna of a point in clutter (`corrections`, empty or one per
// point).
void takeOffVerticalLoss(const TerrainProfileView& profile, double bearingDegrees,
                         const AntennaOffsets::VerticalLossFunction& verticalLossDb,
                         std::span<const std::optional<StationCorrection>> corrections, std::span<double> scores) {
  for (std::size_t k = 1; k < profile.points.size(); ++k) {
    TerrainProfileView toPoint = profile;
    if (!corrections.empty() && corrections[k]) {
      toPoint.receiverAntennaHeightAGL = corrections[k]->antennaHeightAGL;
    }
    scores[k - 1] -= verticalLossDb(bearingDegrees, toPoint.receiverDepressionDegrees(k));
  }
}

}  // namespace

CoverageCalculator::CoverageCalculator(std::shared_ptr<ElevationProviding> elevationProvider)
    : sampler(std::move(elevationProvider)) {}

CoverageResult CoverageCalculator::computeCoverage(const SiteParameters& parameters,
                                                   const ModelSettings& modelSettings,
                                                   const AntennaOffsets& antenna,
                                                   const ProgressCallback& progress,
                                                   const tasks::CancellationToken& cancellation) const {
  const auto model = PropagationModelFactory::make(parameters.propagationModel, modelSettings);
  CoverageResult result =
      computeCoverage(parameters, *model, bands(parameters.propagationModel), antenna, progress, cancellation);
  result.modelSettings = modelSettings;
  return result;
}

CoverageResult CoverageCalculator::computeCoverage(const SiteParameters& parameters, const AntennaOffsets& antenna,
                                                   const ProgressCallback& progress,
                                                   const tasks::CancellationToken& cancellation) const {
  return computeCoverage(parameters, ModelSettings{}, antenna, progress, cancellation);
}

CoverageResult CoverageCalculator::computeCoverage(const SiteParameters& parameters, const PropagationModel& model,
                                                   std::vector<CoverageBand> bands,
                                                   const AntennaOffsets& antenna,
                                                   const ProgressCallback& progress,
                                                   const tasks::CancellationToken& cancellation) const {
  VANTOREL_PRECONDITION(bearingCount >= 0, "the bearing count must not be negative");
  VANTOREL_PRECONDITION(samplesPerBearing >= 2, "a bearing needs at least 2 samples");

  std::stable_sort(bands.begin(), bands.end(),
                   [](const CoverageBand& a, const CoverageBand& b) { return a.strength < b.strength; });
  const std::int64_t bearingTotal = bearingCount;
  const double step = 360.0 / static_cast<double>(bearingTotal);
  const double rangeMeters = parameters.maxAnalysisRangeKm * 1000.0;
  // A radius no run accepts (RunRefusals) has no map to keep.
  const bool keepsGrid = keepsSignalGrid && std::isfinite(rangeMeters) && rangeMeters >= 0.0;
  const auto grid = keepsGrid ? std::make_shared<SignalGrid>(parameters.location, rangeMeters, bearingTotal,
                                                            samplesPerBearing, signalUnit(parameters.propagationModel))
                              : nullptr;
  // A clearance is no level, so the vertical pattern has nothing to lower there (nor
  // has the gain offset, which the line-of-sight model ignores).
  const bool takesVerticalLoss =
      antenna.verticalLossDb && signalUnit(parameters.propagationModel) == SignalUnit::dBm;

  const StationSurroundings* surroundings =
      signalUnit(parameters.propagationModel) == SignalUnit::dBm ? stationSurroundings.get() : nullptr;

  const auto computeBearing = [&](std::size_t index) {
    // A bearing not begun before the run was cancelled is not begun at all; the
    // throw fails the group, which then starts no others.
    cancellation.throwIfCancelled();
    const double bearing = static_cast<double>(index) * step;
    std::vector<GeoCoordinate> coordinates;
    const TerrainProfile profile = sampler.sampleProfile(
        parameters.location, bearing, rangeMeters, samplesPerBearing, parameters.antennaHeightAboveGroundMeters,
        parameters.receiverHeightAboveGroundMeters, parameters.frequencyMHz,
        surroundings != nullptr ? &coordinates : nullptr);

    SiteParameters bearingParameters = parameters;
    bearingParameters.antennaGainDbi =
        (antenna.gainOffsetDbForBearing ? antenna.gainOffsetDbForBearing(bearing) : 0.0) + parameters.antennaGainDbi;

    // Reach per band, in sortedBands order; turned into the keyed map at the end so
    // the scoring loop does no lookups or allocations.
    std::vector<double> reach(bands.size(), 0.0);
    std::vector<double> scores(profile.points.size() - 1);
    // Long bearings (many samples) take a while: the model stops between prefixes
    // once the run is cancelled.
    model.scoreEveryPrefix(profile.view(), bearingParameters, scores, cancellation);
    std::vector<std::optional<StationCorrection>> corrections;
    if (surroundings != nullptr) {
      corrections =
          applyStationCorrections(*surroundings, model, profile, coordinates, bearingParameters, scores, cancellation);
    }
    if (takesVerticalLoss) {
      takeOffVerticalLoss(profile.view(), bearing, antenna.verticalLossDb, corrections, scores);
    }
    // The signal map keeps the very scores the bands are tested on; each bearing task
    // writes its own row only.
    const std::span<float> row = grid ? grid->bearingScores(static_cast<std::int64_t>(index)) : std::span<float>();
    for (std::size_t k = 1; k < profile.points.size(); ++k) {
      const double score = scores[k - 1];
      const double distance = profile.points[k].distanceMeters;
      for (std::size_t b = 0; b < bands.size(); ++b) {
        // A NaN score meets no band.
        if (score >= bands[b].minimumScore && distance > reach[b]) {
          reach[b] = distance;
        }
      }
      if (!row.empty()) {
        row[k] = static_cast<float>(score);
      }
    }

    BearingSample sample;
    sample.bearingDegrees = bearing;
    for (std::size_t b = 0; b < bands.size(); ++b) {
      // Bands sharing an id share one entry: the farthest reach of either.
      double& boundary = sample.bandBoundaries[bands[b].id];
      boundary = std::max(boundary, reach[b]);
    }
    return sample;
  };

  std::vector<BearingSample> samples(static_cast<std::size_t>(bearingTotal));
  std::int64_t completed = 0;
  tasks::runConcurrently(static_cast<std::size_t>(bearingTotal), computeBearing,
                         [&](std::size_t index, BearingSample sample) {
                           samples[index] = std::move(sample);
                           ++completed;
                           if (progress) {
                             progress(static_cast<double>(completed) / static_cast<double>(bearingTotal));
                           }
                         });

  CoverageResult result{parameters, std::move(bands), std::move(samples)};
  result.signalGrid = grid;
  if (surroundings != nullptr) {
    result.clutter = surroundings->note();
  }
  return result;
}

}  // namespace vantorel
