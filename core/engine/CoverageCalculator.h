#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/engine/AntennaOffsets.h"
#include "core/engine/CoverageResult.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/PropagationModel.h"
#include "core/engine/StationSurroundings.h"
#include "core/engine/TerrainProfileSampler.h"
#include "core/link/LinkDirection.h"
#include "platform/tasks/Cancellation.h"

namespace vantorel {

// Drives a coverage run: casts `bearingCount` evenly spaced bearings from the site,
// samples `samplesPerBearing` terrain points on each, finds every point's path loss
// with the model once, scores it in `direction` of the link (LinkBudget) and keeps,
// per band and bearing, the distance of the farthest qualifying point. All bearings
// run as concurrent child tasks.
//
// Thread safety: a calculator is not changed by a run; several runs may share one.
struct CoverageCalculator {
  // Called with the completed fraction k/N after each finished bearing, exactly N
  // times with rising values, one call at a time, on a worker thread.
  using ProgressCallback = std::function<void(double fractionCompleted)>;
  // Gain correction in dB added to antennaGainDbi on a bearing (the horizontal
  // pattern of a directional antenna). Called from several threads at once.
  using GainOffsetFunction = AntennaOffsets::GainOffsetFunction;

  // One bearing every 5 degrees, 120 points on each, the site included.
  static constexpr std::int64_t defaultBearingCount = 72;
  static constexpr std::int64_t defaultSamplesPerBearing = 120;

  TerrainProfileSampler sampler;
  std::int64_t bearingCount = defaultBearingCount;
  std::int64_t samplesPerBearing = defaultSamplesPerBearing;
  // Whether a run keeps every sample's score in CoverageResult::signalGrid (4 bytes a
  // sample, each direction), for the signal map; a caller that wants the reaches
  // alone saves the memory.
  bool keepsSignalGrid = true;
  // The direction of the link the result's reaches and scores are of. Both ways keeps
  // talk-out and talk-in beside it (CoverageResult::directions): the three come from
  // the same losses, so they cost hardly more than one.
  LinkDirection direction = LinkDirection::talkOut;
  // What stands around the receiving station (land cover): where it gives a point a
  // correction, that point's path loss is the loss to the station's antenna at the
  // corrected height plus the correction's loss, in both directions, under the models
  // in dBm. None: bare
  // ground everywhere.
  std::shared_ptr<const StationSurroundings> stationSurroundings;

  explicit CoverageCalculator(std::shared_ptr<ElevationProviding> elevationProvider);

  // A run as the window and the command line make it: the model and bands of
  // parameters.propagationModel, the model made with `modelSettings` (only
  // longleyRice reads any), the directional antenna's offsets when given (empty:
  // omnidirectional). Blocks until done; throws the first elevation lookup
  // failure unchanged. Once `cancellation` is cancelled no further bearing starts,
  // the bearings under way stop at their next sample point, and the call throws
  // tasks::OperationCancelled when they have ended (a lookup already waiting for
  // the provider finishes its wait first).
  CoverageResult computeCoverage(const SiteParameters& parameters, const ModelSettings& modelSettings,
                                 const AntennaOffsets& antenna = {},
                                 const ProgressCallback& progress = {},
                                 const tasks::CancellationToken& cancellation = {}) const;
  // The same with every model's default settings.
  CoverageResult computeCoverage(const SiteParameters& parameters, const AntennaOffsets& antenna = {},
                                 const ProgressCallback& progress = {},
                                 const tasks::CancellationToken& cancellation = {}) const;

  // Any model and bands (in any order; the result holds them sorted by ascending
  // strength, stably). The antenna's gain offset is called once per bearing, after
  // its profile is sampled, and added to antennaGainDbi; its vertical loss, under a
  // model that scores a level (signalUnit dBm), once per sample point k ≥ 1 with the
  // point's depression below the transmitting antenna (GeoMath::
  // depressionAngleDegrees of the antenna's and the receiver's heights above sea
  // level and the point's distance), and taken off the score the bands and the
  // signal map see. An empty function means no offset, and the scores are then the
  // model's to the last bit.
  // Preconditions: bearingCount >= 0, samplesPerBearing >= 2.
  CoverageResult computeCoverage(const SiteParameters& parameters, const PropagationModel& model,
                                 std::vector<CoverageBand> bands, const AntennaOffsets& antenna,
                                 const ProgressCallback& progress,
                                 const tasks::CancellationToken& cancellation = {}) const;
};

// Whether a station's clutter correction is taken: the loss of the path to its
// raised antenna plus the clutter's loss (`clutteredLossDb`), against the loss of
// the path to its antenna on open ground (`openLossDb`). Trees and buildings never
// make a point better than open ground, yet the raised antenna can clear a ridge
// that shades the real one by more than the clutter costs: then open ground's loss
// stands. A loss that is no number (open ground's) takes the cluttered one.
inline bool clutterApplies(double clutteredLossDb, double openLossDb) { return !(clutteredLossDb < openLossDb); }

// Corrects the path losses of one profile (losses[k − 1] is point k's, as
// PropagationModel::pathLossOfEveryPrefix gives them) for what stands around the
// receiving station at each point: a point with a correction gets the loss of the
// path to it with the station's antenna at the corrected height, plus the
// correction's loss, where that is no less than its own (clutterApplies); the others
// keep theirs. The calculators' one rule for it. Returns every point's correction
// taken (none for the site, for points without and for those open ground's loss
// stands for).
// Precondition: a coordinate for every point of the profile, a loss for every point
// after the site.
std::vector<std::optional<StationCorrection>> applyStationCorrections(
    const StationSurroundings& surroundings, const PropagationModel& model, const TerrainProfile& profile,
    std::span<const GeoCoordinate> coordinates, std::span<double> losses,
    const tasks::CancellationToken& cancellation = {});

}  // namespace vantorel
