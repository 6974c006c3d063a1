#include "core/engine/itm/LongleyRice.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "core/engine/itm/detail/Prediction.h"
#include "core/support/Precondition.h"

// Where the 1.2.2 description leaves a choice open or NTIA's current release (whose
// published cases this reproduces to within their rounding to 0.01 dB) goes further:
// - The general elevation from which N0 is reduced to the surface refractivity Ns is
//   the mean height of the middle 80 % of the profile. With no reduction the
//   published cases 1 and 2 come out 0.2 dB low; with the mean of the whole profile
//   case 1 is 0.03 dB off.
// - The basic transmission loss is the free-space loss 32.45 + 20 log10 f(MHz) +
//   20 log10 d(km) plus the attenuation at the asked-for quantiles.
// - The propagation mode reported is the path's geometry (the terminals in sight of
//   each other or not, then diffraction or troposcatter by distance), not the curve
//   the reference attenuation was read from: NTIA changed this after a report of a
//   hidden path shorter than the smooth-earth horizons given as line of sight.
// - Paths under 1 km or over 2000 km, Ns below 250 N-units and horizons out of
//   proportion are warnings, as in NTIA's list of warning flags, not refusals.
// Beyond both: where the smooth-earth diffraction takes the logarithm of a negative
// number (see ReferenceAttenuation.cpp), the knife edges alone stand for diffraction
// and a warning says so, instead of a loss that is not a number.

namespace vantorel::LongleyRice {
namespace {

std::string formatNumber(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, error == std::errc() ? end : buffer);
}

LongleyRiceError rangeRefusal(LongleyRiceInput input, const char* name, double minimum, double maximum,
                              const char* unit, const char* forModel) {
  return LongleyRiceError(input, LongleyRiceError::Bounds::inclusive, minimum, maximum,
                          std::string(name) + " must be from " + formatNumber(minimum) + " to " +
                              formatNumber(maximum) + unit + forModel);
}

LongleyRiceError percentRefusal(LongleyRiceInput input, const char* name) {
  return LongleyRiceError(input, LongleyRiceError::Bounds::exclusive, 0.0, 100.0,
                          std::string(name) + " must be greater than 0 and less than 100.");
}

bool percent(double value) { return value > 0.0 && value < 100.0; }

// A warning about one terminal told of the other, for a path walked from its far end.
LongleyRiceWarnings withEndsSwapped(LongleyRiceWarnings warnings) {
  constexpr std::pair<LongleyRiceWarning, LongleyRiceWarning> pairs[] = {
      {LongleyRiceWarning::transmitterHeight, LongleyRiceWarning::receiverHeight},
      {LongleyRiceWarning::transmitterHorizonAngle, LongleyRiceWarning::receiverHorizonAngle},
      {LongleyRiceWarning::transmitterHorizonDistanceShort, LongleyRiceWarning::receiverHorizonDistanceShort},
      {LongleyRiceWarning::transmitterHorizonDistanceLong, LongleyRiceWarning::receiverHorizonDistanceLong},
  };
  LongleyRiceWarnings swapped;
  for (const LongleyRiceWarning warning : allCases<LongleyRiceWarning>()) {
    if (!warnings.contains(warning)) continue;
    LongleyRiceWarning told = warning;
    for (const auto& [transmitter, receiver] : pairs) {
      if (warning == transmitter) told = receiver;
      if (warning == receiver) told = transmitter;
    }
    swapped.insert(told);
  }
  return swapped;
}

}  // namespace

std::optional<LongleyRiceError> firstRefusal(const LongleyRiceSettings& settings, double frequencyMHz,
                                             double transmitterHeightAGLMeters, double receiverHeightAGLMeters) {
  constexpr const char* forModel = " for the Longley-Rice model.";
  if (!itm::withinInclusive(frequencyMHz, minimumFrequencyMHz, maximumFrequencyMHz)) {
    return rangeRefusal(LongleyRiceInput::frequency, "Frequency", minimumFrequencyMHz, maximumFrequencyMHz, " MHz",
                        forModel);
  }
  if (!itm::withinInclusive(transmitterHeightAGLMeters, minimumTerminalHeightMeters, maximumTerminalHeightMeters)) {
    return rangeRefusal(LongleyRiceInput::transmitterHeight, "Antenna height", minimumTerminalHeightMeters,
                        maximumTerminalHeightMeters, " m above ground", forModel);
  }
  if (!itm::withinInclusive(receiverHeightAGLMeters, minimumTerminalHeightMeters, maximumTerminalHeightMeters)) {
    return rangeRefusal(LongleyRiceInput::receiverHeight, "Receiver height", minimumTerminalHeightMeters,
                        maximumTerminalHeightMeters, " m above ground", forModel);
  }
  if (!itm::withinInclusive(settings.surfaceRefractivityNUnits, minimumSurfaceRefractivityNUnits,
              maximumSurfaceRefractivityNUnits)) {
    return rangeRefusal(LongleyRiceInput::surfaceRefractivity, "Surface refractivity N0",
                        minimumSurfaceRefractivityNUnits, maximumSurfaceRefractivityNUnits, " N-units", ".");
  }
  constexpr double infinity = std::numeric_limits<double>::infinity();
  if (!(settings.ground.relativePermittivity > 1.0 && std::isfinite(settings.ground.relativePermittivity))) {
    return LongleyRiceError(LongleyRiceInput::groundPermittivity, LongleyRiceError::Bounds::above, 1.0, infinity,
                            "Ground relative permittivity must be greater than 1.");
  }
  if (!(settings.ground.conductivitySiemensPerMeter > 0.0 &&
        std::isfinite(settings.ground.conductivitySiemensPerMeter))) {
    return LongleyRiceError(LongleyRiceInput::groundConductivity, LongleyRiceError::Bounds::above, 0.0, infinity,
                            "Ground conductivity must be greater than 0 S/m.");
  }
  if (const auto* tls = std::get_if<TimeLocationSituation>(&settings.percentages)) {
    if (!percent(tls->timePercent)) return percentRefusal(LongleyRiceInput::timePercent, "Time percentage");
    if (!percent(tls->locationPercent)) {
      return percentRefusal(LongleyRiceInput::locationPercent, "Location percentage");
    }
    if (!percent(tls->situationPercent)) {
      return percentRefusal(LongleyRiceInput::situationPercent, "Situation percentage");
    }
  } else {
    // Broadcast keeps time and location apart, which one reliability figure cannot.
    if (settings.variabilityMode == VariabilityMode::broadcast) {
      constexpr double nan = std::numeric_limits<double>::quiet_NaN();
      return LongleyRiceError(LongleyRiceInput::variabilityMode, LongleyRiceError::Bounds::none, nan, nan,
                              "Reliability and confidence cannot be used with the broadcast variability mode; "
                              "choose the single, accidental or mobile mode, or give time, location and situation "
                              "percentages.");
    }
    const auto& rc = std::get<ReliabilityConfidence>(settings.percentages);
    if (!percent(rc.reliabilityPercent)) {
      return percentRefusal(LongleyRiceInput::reliabilityPercent, "Reliability percentage");
    }
    if (!percent(rc.confidencePercent)) {
      return percentRefusal(LongleyRiceInput::confidencePercent, "Confidence percentage");
    }
  }
  return std::nullopt;
}

void check(const LongleyRiceSettings& settings, double frequencyMHz, double transmitterHeightAGLMeters,
           double receiverHeightAGLMeters) {
  if (auto refusal = firstRefusal(settings, frequencyMHz, transmitterHeightAGLMeters, receiverHeightAGLMeters)) {
    throw std::move(*refusal);
  }
}

LongleyRiceResult pointToPoint(const LongleyRiceSettings& settings, const TerrainProfileView& profile) {
  const auto points = profile.points;
  VANTOREL_PRECONDITION(points.size() >= 2, "a Longley-Rice path needs at least two points");
  const int intervals = static_cast<int>(points.size() - 1);
  const double spacingMeters = points.back().distanceMeters / intervals;
  VANTOREL_PRECONDITION(spacingMeters > 0.0, "a Longley-Rice path must have a length");
  const auto heights = [points](int i) { return points[static_cast<std::size_t>(i)].groundElevationMeters; };
  return itm::predict(settings, profile.frequencyMHz, profile.transmitterAntennaHeightAGL,
                 profile.receiverAntennaHeightAGL, intervals, spacingMeters, heights);
}

bool walksFromLastPoint(const TerrainProfileView& profile) {
  if (profile.receiverAntennaHeightAGL != profile.transmitterAntennaHeightAGL) {
    return profile.receiverAntennaHeightAGL > profile.transmitterAntennaHeightAGL;
  }
  const auto points = profile.points;
  VANTOREL_PRECONDITION(!points.empty(), "a Longley-Rice path needs points");
  for (std::size_t first = 0, last = points.size() - 1; first < last; ++first, --last) {
    const double near = points[first].groundElevationMeters;
    const double far = points[last].groundElevationMeters;
    if (far > near) return true;
    if (near > far) return false;
  }
  // The same ground both ways round, under equal antennas: either walk is the other.
  return false;
}

LongleyRiceResult reciprocalPointToPoint(const LongleyRiceSettings& settings, const TerrainProfileView& profile) {
  const auto points = profile.points;
  VANTOREL_PRECONDITION(points.size() >= 2, "a Longley-Rice path needs at least two points");
  if (!walksFromLastPoint(profile)) {
    return pointToPoint(settings, profile);
  }
  const int intervals = static_cast<int>(points.size() - 1);
  // The path's length and so its spacing are the same from either end.
  const double spacingMeters = points.back().distanceMeters / intervals;
  VANTOREL_PRECONDITION(spacingMeters > 0.0, "a Longley-Rice path must have a length");
  const auto heights = [points, intervals](int i) {
    return points[static_cast<std::size_t>(intervals - i)].groundElevationMeters;
  };
  LongleyRiceResult result = itm::predict(settings, profile.frequencyMHz, profile.receiverAntennaHeightAGL,
                                          profile.transmitterAntennaHeightAGL, intervals, spacingMeters, heights);
  std::swap(result.transmitterHorizon, result.receiverHorizon);
  std::swap(result.transmitterEffectiveHeightMeters, result.receiverEffectiveHeightMeters);
  result.warnings = withEndsSwapped(result.warnings);
  return result;
}

LongleyRiceResult pointToPoint(const LongleyRiceSettings& settings, double frequencyMHz,
                               double transmitterHeightAGLMeters, double receiverHeightAGLMeters,
                               double spacingMeters, std::span<const double> elevationsMeters) {
  VANTOREL_PRECONDITION(elevationsMeters.size() >= 2, "a Longley-Rice path needs at least two points");
  VANTOREL_PRECONDITION(spacingMeters > 0.0, "a Longley-Rice path must have a length");
  const auto heights = [elevationsMeters](int i) { return elevationsMeters[static_cast<std::size_t>(i)]; };
  return itm::predict(settings, frequencyMHz, transmitterHeightAGLMeters, receiverHeightAGLMeters,
                 static_cast<int>(elevationsMeters.size() - 1), spacingMeters, heights);
}

}  // namespace vantorel::LongleyRice
