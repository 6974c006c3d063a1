#pragma once

#include <nlohmann/json_fwd.hpp>

#include "core/engine/PropagationModelType.h"
#include "core/geodesy/GeoCoordinate.h"

namespace vantorel {

// The complete input of one coverage calculation. No defaults and no validation:
// the application state supplies the starting values and checks them before a run.
// The two fields the station brought are the exception: they start as files
// without them read, no feed line and a handheld's 5 W, so that a record made
// field by field (or by the constructor) is the run it always was.
// The receiver fields are the user's station: its antenna receives the repeater
// (talk-out) and transmits to it (talk-in) with stationTransmitPowerWatts.
struct SiteParameters {
  GeoCoordinate location;                        // the transmitting antenna
  double antennaHeightAboveGroundMeters = 0.0;   // transmitting antenna, metres AGL
  double antennaGainDbi = 0.0;                   // transmitting antenna gain, dBi
  double transmitPowerWatts = 0.0;               // transmitter output, W
  double frequencyMHz = 0.0;                     // carrier, MHz
  double maxAnalysisRangeKm = 0.0;               // length of every bearing, km
  PropagationModelType propagationModel = PropagationModelType::terrainDiffraction;
  double receiverHeightAboveGroundMeters = 0.0;  // assumed receiving antenna, metres AGL
  double receiverAntennaGainDbi = 0.0;           // assumed receiving antenna gain, dBi
  // The repeater's feed line and duplexer between its radio and its antenna, dB: the
  // one antenna transmits and receives, so the loss costs both directions.
  double feedLineLossDb = 0.0;
  // The user's station transmitter, W: what the repeater hears talked in. The
  // handheld preset's power (StationPreset).
  double stationTransmitPowerWatts = 5.0;

  SiteParameters() = default;
  SiteParameters(GeoCoordinate location, double antennaHeightAboveGroundMeters, double antennaGainDbi,
                 double transmitPowerWatts, double frequencyMHz, double maxAnalysisRangeKm,
                 PropagationModelType propagationModel, double receiverHeightAboveGroundMeters,
                 double receiverAntennaGainDbi);

  // Effective isotropic radiated power toward the antenna's peak, dBm:
  // (10 log10(P × 1000) − feed line) + gain. 0 W gives negative infinity.
  double eirpDbm() const;

  friend bool operator==(const SiteParameters&, const SiteParameters&) = default;
};

// JSON object whose eleven keys are the field names. Reading requires the nine that
// stored files have always had (exact names, exact model raw value; extra keys
// ignored) and takes "feedLineLossDb" and "stationTransmitPowerWatts" when present:
// without them (a file from before the station transmitted) no feed line and the
// handheld preset's power, which leave the talk-out figures such a file held as
// they were. Throws JsonFields::Error (a nlohmann::json exception) naming the field
// otherwise, leaving the target untouched.
void to_json(nlohmann::json& json, const SiteParameters& parameters);
void from_json(const nlohmann::json& json, SiteParameters& parameters);

}  // namespace vantorel
