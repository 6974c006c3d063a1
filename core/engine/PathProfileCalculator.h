#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/engine/CoverageCalculator.h"
#include "core/engine/PathProfile.h"
#include "core/engine/TerrainProfileSampler.h"

namespace vantorel {

// A destination the path profile cannot be drawn to. what() is the user-facing text.
class PathProfileError : public std::runtime_error {
 public:
  enum class Kind {
    destinationIsSite,      // the destination is (within a millimetre) the site itself
    destinationOutOfReach,  // more than maximumSampleCount samples would be needed
    invalidDestination,     // a latitude beyond ±90, a longitude beyond ±180, or NaN
    invalidRange,           // the analysis range gives no positive sample spacing
  };

  PathProfileError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// The profile of the path from a site to one point: the ground sampled at (or just
// under) the spacing of a coverage run (maxAnalysisRangeKm over samplesPerBearing − 1), scored
// by the same sampler and model code, so what it shows agrees with the wedges.
//
// The path runs along the initial great-circle bearing towards the destination in
// ceil(distance / run spacing) even intervals that end exactly at the destination
// (its sampleSpacingMeters is their length, at most the run's): every model, and
// Longley-Rice above all, which reads a profile as evenly spaced, then sees the
// ground where it is. A destination within a millimetre of a multiple of the run's
// spacing, and a bearing within a nanodegree of one of the run's bearingCount
// bearings, are taken as exactly that sample and that bearing: the profile to a point
// a run sampled is then the very path (and score) the run had there.
//
// A destination beyond the analysis range is sampled the same way, further out, and
// marked beyondAnalysisRange; one needing more than maximumSampleCount samples is
// refused, as is the site itself.
//
// Thread safety: not changed by a computation; several may share one calculator.
struct PathProfileCalculator {
  static constexpr std::int64_t maximumSampleCount = 20000;
  static constexpr double snapToleranceMeters = 0.001;
  static constexpr double bearingSnapToleranceDegrees = 1e-9;

  TerrainProfileSampler sampler;
  // The run's, for the snapping of bearings only.
  std::int64_t bearingCount = CoverageCalculator::defaultBearingCount;
  // The run's; sets the spacing.
  std::int64_t samplesPerBearing = CoverageCalculator::defaultSamplesPerBearing;
  // The direction of the link the score and the band are of; both levels are given
  // whatever it is.
  LinkDirection direction = LinkDirection::talkOut;
  // The run's (CoverageCalculator::stationSurroundings): the destination is scored as
  // a run scores that point, its correction applied.
  std::shared_ptr<const StationSurroundings> stationSurroundings;

  explicit PathProfileCalculator(std::shared_ptr<ElevationProviding> elevationProvider);

  // The path to `destination`, scored with the model and bands of
  // parameters.propagationModel (bands held by ascending strength) through the link
  // budget, as a run scores it. The antenna's offsets are taken as a run takes them
  // (empty: omnidirectional): the gain offset called once with the path's own
  // bearing and added to antennaGainDbi, the vertical loss toward the destination
  // taken off each level, so a path to a point a run sampled gets that point's
  // score to the last bit. Blocks until
  // the heights are in; throws PathProfileError for a destination it cannot serve
  // and the elevation lookups' errors unchanged.
  // The model is made with `modelSettings`, as a run makes it.
  // Precondition: samplesPerBearing >= 2, bearingCount >= 0.
  PathProfile computeProfile(const SiteParameters& parameters, const ModelSettings& modelSettings,
                             const GeoCoordinate& destination, const AntennaOffsets& antenna = {}) const;
  // The same with every model's default settings.
  PathProfile computeProfile(const SiteParameters& parameters, const GeoCoordinate& destination,
                             const AntennaOffsets& antenna = {}) const;

  // The points computeProfile samples on the path to `destination`, site first, with
  // no height read: what a caller fetches the tiles of before the profile. Throws
  // PathProfileError as computeProfile does.
  std::vector<GeoCoordinate> pathCoordinates(const SiteParameters& parameters, const GeoCoordinate& destination) const;

 private:
  struct PathPlan {
    double bearingDegrees;
    double runSpacingMeters;  // the run's
    double spacingMeters;     // the path's own: the run's, or just under it
    std::vector<double> distancesMeters;
  };
  // The path's bearing and the distances of its samples; the refusals.
  PathPlan plan(const SiteParameters& parameters, const GeoCoordinate& destination) const;
};

}  // namespace vantorel
