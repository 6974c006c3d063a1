#include "core/link/StationPreset.h"

#include <charconv>

namespace vantorel {

namespace {

std::string shortest(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("nan");
}

}  // namespace

std::string_view rawValue(StationPreset preset) {
  switch (preset) {
    case StationPreset::handheld:
      return "handheld";
    case StationPreset::mobile:
      return "mobile";
    case StationPreset::base:
      return "base";
  }
  return "handheld";
}

std::string_view displayName(StationPreset preset) {
  switch (preset) {
    case StationPreset::handheld:
      return "Handheld";
    case StationPreset::mobile:
      return "Mobile";
    case StationPreset::base:
      return "Base";
  }
  return "Handheld";
}

std::string presetValuesText(StationPreset preset) {
  const StationPresetValues values = presetValues(preset);
  return shortest(values.transmitPowerWatts) + " W, " + shortest(values.antennaGainDbi) + " dBi, " +
         shortest(values.antennaHeightAboveGroundMeters) + " m";
}

std::optional<StationPreset> matchingPreset(const StationPresetValues& station) {
  for (const StationPreset preset : allCases<StationPreset>()) {
    if (presetValues(preset) == station) {
      return preset;
    }
  }
  return std::nullopt;
}

StationPresetValues stationOf(const SiteParameters& parameters) {
  return {parameters.stationTransmitPowerWatts, parameters.receiverAntennaGainDbi,
          parameters.receiverHeightAboveGroundMeters};
}

void applyStationPreset(SiteParameters& parameters, StationPreset preset) {
  const StationPresetValues values = presetValues(preset);
  parameters.stationTransmitPowerWatts = values.transmitPowerWatts;
  parameters.receiverAntennaGainDbi = values.antennaGainDbi;
  parameters.receiverHeightAboveGroundMeters = values.antennaHeightAboveGroundMeters;
}

std::string_view stationName(const SiteParameters& parameters) {
  const std::optional<StationPreset> preset = matchingPreset(stationOf(parameters));
  return preset ? rawValue(*preset) : std::string_view("custom");
}

}  // namespace vantorel
