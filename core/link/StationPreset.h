#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/SiteParameters.h"
#include "core/support/RawValueEnum.h"

namespace vantorel {

// The kinds of user station a repeater planner asks about, each setting the
// station's transmit power, antenna gain and antenna height at once. The raw value
// is the command line's word ("handheld", "mobile", "base").
enum class StationPreset {
  handheld,  // a hand-held radio on its own antenna, held at head height
  mobile,    // a radio in a car with a roof-mounted antenna
  base,      // a radio at home with a mast-mounted collinear
};

template <>
struct EnumCases<StationPreset> {
  static constexpr std::array all{StationPreset::handheld, StationPreset::mobile, StationPreset::base};
};

// What a preset sets. Typical figures of the kind, not of any one product: a
// dual-band handheld's 5 W on its stock antenna (taken as 0 dBi, a little above
// what most give); a 50 W mobile rig on a 5/8-wave whip on the roof (about 3 dBi);
// the same rig at home on a collinear such as the common dual-band base antennas
// (4.5 dBi on 2 m) on a 10 m mast.
struct StationPresetValues {
  double transmitPowerWatts = 0.0;
  double antennaGainDbi = 0.0;
  double antennaHeightAboveGroundMeters = 0.0;

  friend bool operator==(const StationPresetValues&, const StationPresetValues&) = default;
};

std::string_view rawValue(StationPreset preset);
// "Handheld", "Mobile", "Base": the window's picker.
std::string_view displayName(StationPreset preset);

constexpr StationPresetValues presetValues(StationPreset preset) {
  switch (preset) {
    case StationPreset::mobile:
      return {50.0, 3.0, 1.5};
    case StationPreset::base:
      return {50.0, 4.5, 10.0};
    case StationPreset::handheld:
      break;
  }
  return {5.0, 0.0, 1.5};
}
// "5 W, 0 dBi, 1.5 m": the values in the shortest exact form, for help texts.
std::string presetValuesText(StationPreset preset);

// The preset whose three values these are exactly, or none: a station of the
// user's own.
std::optional<StationPreset> matchingPreset(const StationPresetValues& station);

// The station of a run: its transmit power and its antenna, the receiver's.
StationPresetValues stationOf(const SiteParameters& parameters);
// Sets the station of a run to the preset's values.
void applyStationPreset(SiteParameters& parameters, StationPreset preset);
// How files name the station of a run: the preset's raw value, or "custom".
std::string_view stationName(const SiteParameters& parameters);

}  // namespace vantorel
