#include "core/engine/SignalGrid.h"

#include <cmath>
#include <limits>

#include "core/support/Precondition.h"

namespace vantorel {

std::string_view rawValue(SignalUnit unit) {
  switch (unit) {
    case SignalUnit::dBm:
      return "dBm";
    case SignalUnit::clearancePercent:
      return "%";
  }
  return {};
}

std::string_view quantityName(SignalUnit unit) {
  switch (unit) {
    case SignalUnit::dBm:
      return "Received level";
    case SignalUnit::clearancePercent:
      return "Fresnel clearance";
  }
  return {};
}

std::string quantityName(SignalUnit unit, LinkDirection direction) {
  const std::string name(displayName(direction));
  switch (unit) {
    case SignalUnit::dBm:
      return name + " level";
    case SignalUnit::clearancePercent:
      return name + " Fresnel clearance";
  }
  return name;
}

SignalUnit signalUnit(PropagationModelType type) {
  switch (type) {
    case PropagationModelType::simpleLineOfSight:
      return SignalUnit::clearancePercent;
    case PropagationModelType::terrainDiffraction:
    case PropagationModelType::longleyRice:
      return SignalUnit::dBm;
  }
  return SignalUnit::dBm;
}

SignalGrid::SignalGrid(GeoCoordinate site, double radiusMeters, std::int64_t bearingCount,
                       std::int64_t samplesPerBearing, SignalUnit unit, LinkDirection direction)
    : site_(site),
      radiusMeters_(radiusMeters),
      bearingCount_(bearingCount),
      samplesPerBearing_(samplesPerBearing),
      unit_(unit),
      direction_(direction) {
  VANTOREL_PRECONDITION(bearingCount >= 0, "the bearing count must not be negative");
  VANTOREL_PRECONDITION(samplesPerBearing >= 2, "a bearing needs at least 2 samples");
  VANTOREL_PRECONDITION(std::isfinite(radiusMeters) && radiusMeters >= 0.0,
                        "the radius must be a finite number of metres, not negative");
  scores_.assign(static_cast<std::size_t>(bearingCount * samplesPerBearing), std::numeric_limits<float>::quiet_NaN());
}

double SignalGrid::sampleSpacingMeters() const {
  return radiusMeters_ / static_cast<double>(samplesPerBearing_ - 1);
}

double SignalGrid::bearingStepDegrees() const { return 360.0 / static_cast<double>(bearingCount_); }

std::span<float> SignalGrid::bearingScores(std::int64_t bearing) {
  VANTOREL_PRECONDITION(bearing >= 0 && bearing < bearingCount_, "the bearing index must lie inside the grid");
  return std::span<float>(scores_).subspan(static_cast<std::size_t>(bearing * samplesPerBearing_),
                                           static_cast<std::size_t>(samplesPerBearing_));
}

std::span<const float> SignalGrid::bearingScores(std::int64_t bearing) const {
  VANTOREL_PRECONDITION(bearing >= 0 && bearing < bearingCount_, "the bearing index must lie inside the grid");
  return std::span<const float>(scores_).subspan(static_cast<std::size_t>(bearing * samplesPerBearing_),
                                                 static_cast<std::size_t>(samplesPerBearing_));
}

}  // namespace vantorel
