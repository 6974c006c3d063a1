#include "core/run/RunRefusals.h"

#include <cmath>

#include "core/antenna/AntennaPattern.h"
#include "core/engine/itm/LongleyRice.h"
#include "core/geodesy/GeoCoordinate.h"
#include "core/run/AnalysisDetail.h"
#include "core/terrain/HeightGainTerminalCorrection.h"
#include "core/units/NumberText.h"

namespace vantorel::RunRefusals {

// The window's run casts the fan of one of the analysis details, so only the command
// line, which lets the user choose any fan, checks it.
constexpr bool withinTheFanBounds(AnalysisDetail detail) {
  const std::int64_t bearings = bearingCount(detail);
  const std::int64_t samples = samplesPerBearing(detail);
  return bearings >= minimumBearingCount && bearings <= maximumBearingCount && samples >= minimumSamplesPerBearing &&
         samples <= maximumSamplesPerBearing && bearings * samples <= maximumTerrainPoints;
}
static_assert(withinTheFanBounds(AnalysisDetail::standard) && withinTheFanBounds(AnalysisDetail::fine) &&
              withinTheFanBounds(AnalysisDetail::terrain));

namespace {

NumberRange fromTo(double lowest, double highest, std::string_view unit) {
  return NumberRange{NumberRange::Kind::fromTo, lowest, highest, std::string(unit)};
}

NumberRange aboveZeroAndAtMost(double highest, std::string_view unit) {
  return NumberRange{NumberRange::Kind::aboveAndAtMost, 0.0, highest, std::string(unit)};
}

RunRefusal refusal(RunInput input, std::string_view message, std::string rule) {
  return RunRefusal{input, std::string(message), std::move(rule)};
}

RunRefusal refusal(RunInput input, std::string_view message, const NumberRange& range) {
  return RunRefusal{input, std::string(message), "must be " + describe(range), range};
}

bool within(double value, double lowest, double highest) { return value >= lowest && value <= highest; }

// The run's input for a refusal of the model: the frequency and the two heights are
// the run's own; the rest are the model's settings.
RunInput runInput(LongleyRiceInput input) {
  switch (input) {
    case LongleyRiceInput::frequency:
      return RunInput::frequency;
    case LongleyRiceInput::transmitterHeight:
      return RunInput::antennaHeight;
    case LongleyRiceInput::receiverHeight:
      return RunInput::receiverHeight;
    default:
      return RunInput::longleyRiceSettings;
  }
}

// The unit each of the model's inputs is checked in.
std::string_view unitOf(LongleyRiceInput input) {
  switch (input) {
    case LongleyRiceInput::frequency:
      return "MHz";
    case LongleyRiceInput::transmitterHeight:
    case LongleyRiceInput::receiverHeight:
      return "m";
    case LongleyRiceInput::surfaceRefractivity:
      return "N-units";
    case LongleyRiceInput::groundConductivity:
      return "S/m";
    case LongleyRiceInput::timePercent:
    case LongleyRiceInput::locationPercent:
    case LongleyRiceInput::situationPercent:
    case LongleyRiceInput::reliabilityPercent:
    case LongleyRiceInput::confidencePercent:
      return "%";
    case LongleyRiceInput::groundPermittivity:
    case LongleyRiceInput::variabilityMode:
      break;
  }
  return "";
}

std::optional<NumberRange> rangeOf(const LongleyRiceError& error) {
  const std::string unit(unitOf(error.input()));
  switch (error.bounds()) {
    case LongleyRiceError::Bounds::inclusive:
      return NumberRange{NumberRange::Kind::fromTo, error.minimum(), error.maximum(), unit};
    case LongleyRiceError::Bounds::exclusive:
      return NumberRange{NumberRange::Kind::between, error.minimum(), error.maximum(), unit};
    case LongleyRiceError::Bounds::above:
      return NumberRange{NumberRange::Kind::above, error.minimum(), error.maximum(), unit};
    case LongleyRiceError::Bounds::none:
      break;
  }
  return std::nullopt;
}

// The model's own limits, in its own words; the model is the one home of its ranges.
std::optional<RunRefusal> longleyRiceRefusal(const SiteParameters& parameters, const LongleyRiceSettings& settings) {
  const auto refused = LongleyRice::firstRefusal(settings, parameters.frequencyMHz,
                                                 parameters.antennaHeightAboveGroundMeters,
                                                 parameters.receiverHeightAboveGroundMeters);
  if (!refused) {
    return std::nullopt;
  }
  // The model's text names the input and its range already; the range and the
  // input go along for a front end that names its own option.
  RunRefusal refusal{runInput(refused->input()), refused->what(), {}};
  refusal.longleyRiceInput = refused->input();
  if (const auto range = rangeOf(*refused)) {
    refusal.range = range;
    refusal.rule = "must be " + describe(*range) + " for the Longley-Rice model";
  }
  return refusal;
}

}  // namespace

std::optional<RunRefusal> check(const SiteParameters& parameters, std::optional<double> patternAzimuthDegrees,
                                const ModelSettings& modelSettings, std::optional<double> patternDowntiltDegrees) {
  if (!isValidCoordinate(parameters.location)) {
    return refusal(RunInput::location, invalidLocationMessage,
                   "must be a latitude from -90 to 90 and a longitude from -180 to 180");
  }
  const NumberRange powerRule = aboveZeroAndAtMost(maximumTransmitPowerWatts, "W");
  const NumberRange antennaHeightRule = fromTo(0.0, maximumAntennaHeightMeters, "m");
  const NumberRange frequencyRule = fromTo(minimumFrequencyMHz, maximumFrequencyMHz, "MHz");
  const NumberRange rangeRule = aboveZeroAndAtMost(maximumAnalysisRangeKm, "km");
  // The window's own message for what is not positive, kept as it always was; the
  // upper bounds (and the lowest frequency) have a message of their own.
  if (!(parameters.transmitPowerWatts > 0.0)) {
    return refusal(RunInput::transmitPower, nonPositiveNumbersMessage, powerRule);
  }
  if (!(parameters.antennaHeightAboveGroundMeters >= 0.0)) {
    return refusal(RunInput::antennaHeight, nonPositiveNumbersMessage, antennaHeightRule);
  }
  if (!(parameters.frequencyMHz > 0.0)) {
    return refusal(RunInput::frequency, nonPositiveNumbersMessage, frequencyRule);
  }
  if (!(parameters.maxAnalysisRangeKm > 0.0)) {
    return refusal(RunInput::maxAnalysisRange, nonPositiveNumbersMessage, rangeRule);
  }
  if (!(parameters.transmitPowerWatts <= maximumTransmitPowerWatts)) {
    return refusal(RunInput::transmitPower, outOfRangeNumbersMessage, powerRule);
  }
  if (!within(parameters.frequencyMHz, minimumFrequencyMHz, maximumFrequencyMHz)) {
    return refusal(RunInput::frequency, outOfRangeNumbersMessage, frequencyRule);
  }
  if (!(parameters.maxAnalysisRangeKm <= maximumAnalysisRangeKm)) {
    return refusal(RunInput::maxAnalysisRange, outOfRangeNumbersMessage, rangeRule);
  }
  if (!(parameters.antennaHeightAboveGroundMeters <= maximumAntennaHeightMeters)) {
    return refusal(RunInput::antennaHeight, outOfRangeHeightsMessage, antennaHeightRule);
  }
  const NumberRange gainRule = fromTo(minimumAntennaGainDbi, maximumAntennaGainDbi, "dBi");
  if (!std::isfinite(parameters.antennaGainDbi)) {
    return refusal(RunInput::antennaGain, nonFiniteNumbersMessage, "must be a finite number");
  }
  if (!within(parameters.antennaGainDbi, minimumAntennaGainDbi, maximumAntennaGainDbi)) {
    return refusal(RunInput::antennaGain, outOfRangeGainsMessage, gainRule);
  }
  if (!std::isfinite(parameters.receiverHeightAboveGroundMeters)) {
    return refusal(RunInput::receiverHeight, nonFiniteNumbersMessage, "must be a finite number");
  }
  if (!within(parameters.receiverHeightAboveGroundMeters, minimumReceiverHeightMeters,
              maximumReceiverHeightMeters)) {
    return refusal(RunInput::receiverHeight, outOfRangeHeightsMessage,
                   fromTo(minimumReceiverHeightMeters, maximumReceiverHeightMeters, "m"));
  }
  if (!std::isfinite(parameters.receiverAntennaGainDbi)) {
    return refusal(RunInput::receiverAntennaGain, nonFiniteNumbersMessage, "must be a finite number");
  }
  if (!within(parameters.receiverAntennaGainDbi, minimumAntennaGainDbi, maximumAntennaGainDbi)) {
    return refusal(RunInput::receiverAntennaGain, outOfRangeGainsMessage, gainRule);
  }
  if (!within(parameters.feedLineLossDb, 0.0, maximumFeedLineLossDb)) {
    return refusal(RunInput::feedLineLoss, outOfRangeFeedLineMessage, fromTo(0.0, maximumFeedLineLossDb, "dB"));
  }
  if (!(parameters.stationTransmitPowerWatts > 0.0 &&
        parameters.stationTransmitPowerWatts <= maximumStationTransmitPowerWatts)) {
    return refusal(RunInput::stationTransmitPower, outOfRangeStationPowerMessage,
                   aboveZeroAndAtMost(maximumStationTransmitPowerWatts, "W"));
  }
  if (patternAzimuthDegrees && !isValidAzimuth(*patternAzimuthDegrees)) {
    return refusal(RunInput::antennaAzimuth, invalidAzimuthMessage,
                   NumberRange{NumberRange::Kind::atLeastBelow, 0.0, 360.0, "degrees"});
  }
  if (patternDowntiltDegrees && !isValidDowntilt(*patternDowntiltDegrees)) {
    return refusal(RunInput::antennaDowntilt, invalidDowntiltMessage, fromTo(-30.0, 30.0, "degrees"));
  }
  if (!within(modelSettings.calibrationOffsetDb, -maximumCalibrationOffsetDb, maximumCalibrationOffsetDb)) {
    return refusal(RunInput::calibrationOffset, outOfRangeCalibrationOffsetMessage,
                   fromTo(-maximumCalibrationOffsetDb, maximumCalibrationOffsetDb, "dB"));
  }
  if (parameters.propagationModel == PropagationModelType::longleyRice) {
    if (auto refused = longleyRiceRefusal(parameters, modelSettings.longleyRice)) {
      return refused;
    }
  }
  return std::nullopt;
}

std::optional<RunRefusal> checkFan(std::int64_t bearingCount, std::int64_t samplesPerBearing) {
  if (bearingCount < minimumBearingCount || bearingCount > maximumBearingCount) {
    return refusal(RunInput::bearingCount, outOfRangeFanMessage,
                   fromTo(static_cast<double>(minimumBearingCount), static_cast<double>(maximumBearingCount), ""));
  }
  if (samplesPerBearing < minimumSamplesPerBearing || samplesPerBearing > maximumSamplesPerBearing) {
    return refusal(RunInput::samplesPerBearing, outOfRangeFanMessage,
                   fromTo(static_cast<double>(minimumSamplesPerBearing),
                          static_cast<double>(maximumSamplesPerBearing), ""));
  }
  // Both within their bounds, so the product cannot overflow.
  if (bearingCount * samplesPerBearing > maximumTerrainPoints) {
    return refusal(RunInput::samplesPerBearing, outOfRangeFanMessage,
                   "must be at most " + std::to_string(maximumTerrainPoints / bearingCount) + " with " +
                       std::to_string(bearingCount) + " bearings (at most " + std::to_string(maximumTerrainPoints) +
                       " terrain points in all)");
  }
  return std::nullopt;
}

std::optional<RunRefusal> checkClutter(const SiteParameters& parameters) {
  const double frequency = parameters.frequencyMHz;
  if (frequency >= HeightGainTerminalCorrection::minimumFrequencyMHz &&
      frequency <= HeightGainTerminalCorrection::maximumFrequencyMHz) {
    return std::nullopt;
  }
  return RunRefusal{RunInput::frequency, std::string(clutterFrequencyMessage),
                    "must be from 30 to 3000 MHz with land cover"};
}

std::string_view inputName(RunInput input) {
  switch (input) {
    case RunInput::location:
      return "the site";
    case RunInput::transmitPower:
      return "the transmit power";
    case RunInput::antennaHeight:
      return "the antenna height";
    case RunInput::frequency:
      return "the frequency";
    case RunInput::maxAnalysisRange:
      return "the analysis range";
    case RunInput::antennaGain:
      return "the antenna gain";
    case RunInput::receiverHeight:
      return "the receiver height";
    case RunInput::receiverAntennaGain:
      return "the receiver antenna gain";
    case RunInput::feedLineLoss:
      return "the feed-line loss";
    case RunInput::stationTransmitPower:
      return "the station power";
    case RunInput::antennaAzimuth:
      return "the antenna azimuth";
    case RunInput::antennaDowntilt:
      return "the antenna downtilt";
    case RunInput::bearingCount:
      return "the bearing count";
    case RunInput::samplesPerBearing:
      return "the samples per bearing";
    case RunInput::longleyRiceSettings:
      return "the Longley-Rice settings";
    case RunInput::antennaPattern:
      return "the antenna pattern";
    case RunInput::calibrationOffset:
      return "the calibration offset";
    case RunInput::elevationFiles:
      return "the elevation files";
    case RunInput::landCover:
      return "the land cover";
  }
  return "an input";
}

}  // namespace vantorel::RunRefusals
