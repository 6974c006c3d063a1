#pragma once

#include <functional>
#include <utility>

namespace vantorel {

// What the transmitting antenna's pattern does to the level a run gives each point,
// beyond its peak gain (SiteParameters::antennaGainDbi): the horizontal part once per
// bearing, added to the gain before the model scores the bearing, and the vertical
// part once per sample point, taken off the level the model gave it. Both empty: an
// omnidirectional antenna, scored as if neither existed.
//
// The line-of-sight model's score is a clearance, not a level: neither part applies
// to it. Thread safety: the functions are called from the bearing tasks, several at
// once, so they must change nothing.
struct AntennaOffsets {
  // dB added to antennaGainDbi on a bearing (degrees clockwise from true north):
  // minus the horizontal pattern's loss there.
  using GainOffsetFunction = std::function<double(double bearingDegrees)>;
  // dB, 0 or more, taken off the level of a point on a bearing that lies
  // `depressionDegrees` below the transmitting antenna's horizontal (negative above
  // it; GeoMath::depressionAngleDegrees): the vertical pattern's loss toward it.
  using VerticalLossFunction = std::function<double(double bearingDegrees, double depressionDegrees)>;

  GainOffsetFunction gainOffsetDbForBearing;
  VerticalLossFunction verticalLossDb;

  AntennaOffsets() = default;
  // A horizontal pattern alone (or none, for an empty function), as runs took it
  // before the vertical part existed.
  AntennaOffsets(GainOffsetFunction gainOffset)  // NOLINT(google-explicit-constructor)
      : gainOffsetDbForBearing(std::move(gainOffset)) {}
  AntennaOffsets(GainOffsetFunction gainOffset, VerticalLossFunction verticalLoss)
      : gainOffsetDbForBearing(std::move(gainOffset)), verticalLossDb(std::move(verticalLoss)) {}
};

}  // namespace vantorel
