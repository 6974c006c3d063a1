#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/PropagationModelType.h"
#include "core/geodesy/GeoCoordinate.h"
#include "core/link/LinkDirection.h"
#include "core/support/RawValueEnum.h"

namespace vantorel {

// What a model's score measures. The raw value is the unit as files and legends
// print it.
enum class SignalUnit {
  dBm,               // received level at the receiving antenna's terminals
  clearancePercent,  // worst clearance of the first Fresnel zone, % of its radius
};

template <>
struct EnumCases<SignalUnit> {
  static constexpr std::array all{SignalUnit::dBm, SignalUnit::clearancePercent};
};

// "dBm", "%".
std::string_view rawValue(SignalUnit unit);
// The quantity in words, without the unit: "Received level", "Fresnel clearance".
std::string_view quantityName(SignalUnit unit);
// The same of one direction of the link: "Talk-out level", "Talk-in level", "Both
// ways level"; "Talk-out Fresnel clearance" and so on, the line-of-sight model's
// clearance being the same in every direction.
std::string quantityName(SignalUnit unit, LinkDirection direction);

// The unit of the scores `type` gives.
SignalUnit signalUnit(PropagationModelType type);

// Every sample's score of one run in one direction of the link, in polar form: bearing b (clockwise from true
// north, b × bearingStepDegrees()) by sample k (k × sampleSpacingMeters() from the
// site along that bearing), the same fan the calculator casts. Sample k of bearing b
// holds the model's score of the path from the site to that point, so sample
// samplesPerBearing − 1 lies on the circle of radius radiusMeters.
//
// NaN where the model gives no score. Sample 0, the site itself, is always NaN: the
// calculator never scores it (a path of no length has no loss and no clearance, and
// the models' stand-in values for it, the bare EIRP or a fixed 100 %, are no level
// a receiver there would see). A map made from the grid is therefore empty within
// one sample spacing of the site.
//
// 4 bytes a sample, bearing-major: a bearing's samples are contiguous, so each
// bearing task of a run fills its own row.
//
// Thread safety: distinct bearings may be written from different threads at once;
// reading needs every write to have happened before.
class SignalGrid {
 public:
  // All scores NaN. Preconditions: bearingCount >= 0, samplesPerBearing >= 2,
  // radiusMeters finite and >= 0.
  SignalGrid(GeoCoordinate site, double radiusMeters, std::int64_t bearingCount, std::int64_t samplesPerBearing,
             SignalUnit unit, LinkDirection direction = LinkDirection::talkOut);

  const GeoCoordinate& site() const { return site_; }
  double radiusMeters() const { return radiusMeters_; }
  std::int64_t bearingCount() const { return bearingCount_; }
  std::int64_t samplesPerBearing() const { return samplesPerBearing_; }
  SignalUnit unit() const { return unit_; }
  // Whose levels the scores are: the station's receiver (talk-out), the repeater's
  // (talk-in) or the weaker of the two (both ways).
  LinkDirection direction() const { return direction_; }

  // radiusMeters / (samplesPerBearing − 1), as the terrain sampler spaces its points.
  double sampleSpacingMeters() const;
  // 360 / bearingCount, as the calculator steps its bearings (infinite for none).
  double bearingStepDegrees() const;

  // No bounds checks (hot per-sample accessors); b in [0, bearingCount), k in
  // [0, samplesPerBearing).
  float score(std::int64_t bearing, std::int64_t sample) const {
    return scores_[static_cast<std::size_t>(bearing * samplesPerBearing_ + sample)];
  }
  void setScore(std::int64_t bearing, std::int64_t sample, float score) {
    scores_[static_cast<std::size_t>(bearing * samplesPerBearing_ + sample)] = score;
  }
  // One bearing's samples, site first. Precondition: b in [0, bearingCount).
  std::span<float> bearingScores(std::int64_t bearing);
  std::span<const float> bearingScores(std::int64_t bearing) const;

  // All scores, bearing-major.
  std::span<const float> scores() const { return scores_; }

 private:
  GeoCoordinate site_;
  double radiusMeters_;
  std::int64_t bearingCount_;
  std::int64_t samplesPerBearing_;
  SignalUnit unit_;
  LinkDirection direction_;
  std::vector<float> scores_;
};

}  // namespace vantorel
