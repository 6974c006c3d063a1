#pragma once

#include <cstdint>
#include <string_view>

#include "core/engine/BandPreset.h"
#include "core/engine/CoverageCalculator.h"
#include "core/engine/PropagationModelType.h"
#include "core/engine/SiteParameters.h"
#include "core/geodesy/GeoCoordinate.h"
#include "core/link/LinkDirection.h"
#include "core/link/StationPreset.h"
#include "core/units/UnitSystem.h"

// The program's starting values: what a fresh window shows and what the command
// line uses for an option it is not given, so a run from either agrees.
namespace vantorel::RunDefaults {

// The site a fresh window shows, as its coordinate fields hold it.
inline constexpr std::string_view siteLatitudeText = "36.578581";
inline constexpr std::string_view siteLongitudeText = "-118.291995";

inline constexpr double antennaHeightAboveGroundMeters = 30.48;  // 100 ft
inline constexpr double antennaGainDbi = 6.0;
inline constexpr double transmitPowerWatts = 50.0;
inline constexpr BandPreset bandPreset = BandPreset::vhf2m;
inline constexpr double frequencyMHz = 146.52;  // the vhf2m preset's own frequency
inline constexpr double maxAnalysisRangeKm = 40.2336;  // 25 mi
inline constexpr PropagationModelType propagationModel = PropagationModelType::terrainDiffraction;
// The repeater's feed line and duplexer: none, so a run's talk-out levels are those
// of its radio at the antenna.
inline constexpr double feedLineLossDb = 0.0;
// The user's station: a handheld, the station the receiver height and gain always
// assumed (a hand-held radio at head height on its own antenna), now with its 5 W.
inline constexpr StationPreset stationPreset = StationPreset::handheld;
inline constexpr double receiverHeightAboveGroundMeters = presetValues(stationPreset).antennaHeightAboveGroundMeters;
inline constexpr double receiverAntennaGainDbi = presetValues(stationPreset).antennaGainDbi;
inline constexpr double stationTransmitPowerWatts = presetValues(stationPreset).transmitPowerWatts;
static_assert(receiverHeightAboveGroundMeters == 1.5 && receiverAntennaGainDbi == 0.0,
              "the station's antenna keeps the receiver's starting values");
// The direction a run is looked at in: the repeater heard, as before the station
// talked in.
inline constexpr LinkDirection direction = LinkDirection::talkOut;
inline constexpr UnitSystem unitSystem = UnitSystem::imperial;
// A directional antenna's boresight when none is given: true north.
inline constexpr double antennaAzimuthDegrees = 0.0;
// ... and its lean: none, the beam level with the horizon (or as the file's
// electrical tilt has it).
inline constexpr double antennaDowntiltDegrees = 0.0;

// The fan of a run, the calculator's own.
inline constexpr std::int64_t bearingCount = CoverageCalculator::defaultBearingCount;
inline constexpr std::int64_t samplesPerBearing = CoverageCalculator::defaultSamplesPerBearing;

// The starting values around `location`.
inline SiteParameters parameters(const GeoCoordinate& location) {
  SiteParameters starting(location, antennaHeightAboveGroundMeters, antennaGainDbi, transmitPowerWatts, frequencyMHz,
                          maxAnalysisRangeKm, propagationModel, receiverHeightAboveGroundMeters,
                          receiverAntennaGainDbi);
  starting.feedLineLossDb = feedLineLossDb;
  starting.stationTransmitPowerWatts = stationTransmitPowerWatts;
  return starting;
}

}  // namespace vantorel::RunDefaults
