#include "core/engine/CoverageCalculator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/engine/PropagationModelFactory.h"
#include "core/link/LinkBudget.h"
#include "core/support/Precondition.h"
#include "platform/tasks/ConcurrentTaskGroup.h"

namespace vantorel {

std::vector<std::optional<StationCorrection>> applyStationCorrections(
    const StationSurroundings& surroundings, const PropagationModel& model, const TerrainProfile& profile,
    std::span<const GeoCoordinate> coordinates, std::span<double> losses, const tasks::CancellationToken& cancellation) {
  VANTOREL_PRECONDITION(coordinates.size() == profile.points.size() && losses.size() + 1 == coordinates.size(),
                        "a coordinate per point and a loss per point after the site");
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
  std::vector<double> raisedLosses(losses.size());
  for (const double height : heights) {
    TerrainProfileView raised = profile.view();
    raised.receiverAntennaHeightAGL = height;
    model.pathLossOfEveryPrefix(raised, raisedLosses, cancellation);
    for (std::size_t k = 1; k < corrections.size(); ++k) {
      if (corrections[k] && corrections[k]->antennaHeightAGL == height) {
        const double cluttered = raisedLosses[k - 1] + corrections[k]->lossDb;
        if (clutterApplies(cluttered, losses[k - 1])) {
          losses[k - 1] = cluttered;
        } else {
          corrections[k].reset();
        }
      }
    }
  }
  return corrections;
}

namespace {

// The vertical pattern's loss toward point k, at [k − 1], to take off its levels:
// toward the raised antenna of a point in clutter (`corrections`, empty or one per
// point).
std::vector<double> verticalLossesOf(const TerrainProfileView& profile, double bearingDegrees,
                                     const AntennaOffsets::VerticalLossFunction& verticalLossDb,
                                     std::span<const std::optional<StationCorrection>> corrections) {
  std::vector<double> losses(profile.points.size() - 1);
  for (std::size_t k = 1; k < profile.points.size(); ++k) {
    TerrainProfileView toPoint = profile;
    if (!corrections.empty() && corrections[k]) {
      toPoint.receiverAntennaHeightAGL = corrections[k]->antennaHeightAGL;
    }
    losses[k - 1] = verticalLossDb(bearingDegrees, toPoint.receiverDepressionDegrees(k));
  }
  return losses;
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
  // The directions computed: the one asked for, or all three for both ways, which
  // is the weaker of the other two and so costs nothing more to keep beside them.
  const std::vector<LinkDirection> computed =
      direction == LinkDirection::bothWays ? std::vector<LinkDirection>(allCases<LinkDirection>().begin(),
                                                                        allCases<LinkDirection>().end())
                                           : std::vector<LinkDirection>{direction};
  std::vector<std::shared_ptr<SignalGrid>> grids;
  for (const LinkDirection d : computed) {
    grids.push_back(keepsGrid ? std::make_shared<SignalGrid>(parameters.location, rangeMeters, bearingTotal,
                                                             samplesPerBearing, model.unit(), d)
                              : nullptr);
  }
  // Each sample's loss, found once, becomes its level in every direction through the
  // link budget: the loss is the same from either end of the path.
  const LinkBudget budget(parameters, model.unit());
  // A clearance is no level, so the vertical pattern has nothing to lower there (nor
  // has the gain offset, which the line-of-sight model ignores).
  const bool takesVerticalLoss = antenna.verticalLossDb && model.unit() == SignalUnit::dBm;

  const StationSurroundings* surroundings = model.unit() == SignalUnit::dBm ? stationSurroundings.get() : nullptr;

  // Every bearing is sampled at the same distances: their great-circle terms once.
  const SampleDistances distances = SampleDistances::evenlySpaced(rangeMeters, samplesPerBearing);

  const auto computeBearing = [&](std::size_t index) {
    // A bearing not begun before the run was cancelled is not begun at all; the
    // throw fails the group, which then starts no others.
    cancellation.throwIfCancelled();
    const double bearing = static_cast<double>(index) * step;
    std::vector<GeoCoordinate> coordinates;
    const TerrainProfile profile = sampler.sampleProfile(
        parameters.location, bearing, distances, parameters.antennaHeightAboveGroundMeters,
        parameters.receiverHeightAboveGroundMeters, parameters.frequencyMHz,
        surroundings != nullptr ? &coordinates : nullptr);

    // The repeater antenna's gain on this bearing, toward the point and toward the
    // station alike: the pattern's offset, then the peak.
    const double repeaterGainDbi =
        (antenna.gainOffsetDbForBearing ? antenna.gainOffsetDbForBearing(bearing) : 0.0) + parameters.antennaGainDbi;

    std::vector<double> losses(profile.points.size() - 1);
    // Long bearings (many samples) take a while: the model stops between prefixes
    // once the run is cancelled.
    model.pathLossOfEveryPrefix(profile.view(), losses, cancellation);
    // Where the station stands in clutter, the loss to its raised antenna and the
    // clutter's own, the same in both directions.
    std::vector<std::optional<StationCorrection>> corrections;
    if (surroundings != nullptr) {
      corrections = applyStationCorrections(*surroundings, model, profile, coordinates, losses, cancellation);
    }
    // The vertical pattern's loss toward each point, which the one antenna has in
    // both directions; none without a vertical pattern.
    std::vector<double> verticalLosses;
    if (takesVerticalLoss) {
      verticalLosses = verticalLossesOf(profile.view(), bearing, antenna.verticalLossDb, corrections);
    }

    std::vector<BearingSample> samples(computed.size());
    // Reach per band, in sortedBands order; turned into the keyed map at the end so
    // the scoring loop does no lookups or allocations.
    std::vector<double> reach(bands.size());
    for (std::size_t j = 0; j < computed.size(); ++j) {
      const LinkDirection d = computed[j];
      std::fill(reach.begin(), reach.end(), 0.0);
      // The signal map keeps the very scores the bands are tested on; each bearing
      // task writes its own row only.
      const std::span<float> row =
          grids[j] ? grids[j]->bearingScores(static_cast<std::int64_t>(index)) : std::span<float>();
      for (std::size_t k = 1; k < profile.points.size(); ++k) {
        double score = budget.level(d, losses[k - 1], repeaterGainDbi);
        if (takesVerticalLoss) {
          score -= verticalLosses[k - 1];
        }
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
      BearingSample& sample = samples[j];
      sample.bearingDegrees = bearing;
      for (std::size_t b = 0; b < bands.size(); ++b) {
        // Bands sharing an id share one entry: the farthest reach of either.
        double& boundary = sample.bandBoundaries[bands[b].id];
        boundary = std::max(boundary, reach[b]);
      }
    }
    return samples;
  };

  std::vector<DirectionCoverage> directions(computed.size());
  for (std::size_t j = 0; j < computed.size(); ++j) {
    directions[j].direction = computed[j];
    directions[j].bearingSamples.resize(static_cast<std::size_t>(bearingTotal));
    directions[j].signalGrid = grids[j];
  }
  std::int64_t completed = 0;
  tasks::runConcurrently(static_cast<std::size_t>(bearingTotal), computeBearing,
                         [&](std::size_t index, std::vector<BearingSample> samples) {
                           for (std::size_t j = 0; j < samples.size(); ++j) {
                             directions[j].bearingSamples[index] = std::move(samples[j]);
                           }
                           ++completed;
                           if (progress) {
                             progress(static_cast<double>(completed) / static_cast<double>(bearingTotal));
                           }
                         });

  CoverageResult result{parameters, std::move(bands), {}};
  result.direction = direction;
  for (const DirectionCoverage& kept : directions) {
    if (kept.direction == direction) {
      result.bearingSamples = kept.bearingSamples;
      result.signalGrid = kept.signalGrid;
    }
  }
  result.directions = std::move(directions);
  if (surroundings != nullptr) {
    result.clutter = surroundings->note();
  }
  return result;
}

}  // namespace vantorel
