#include "core/engine/SiteParameters.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/link/LinkBudget.h"
#include "core/support/JsonFields.h"

namespace vantorel {

SiteParameters::SiteParameters(GeoCoordinate location_, double antennaHeightAboveGroundMeters_,
                               double antennaGainDbi_, double transmitPowerWatts_, double frequencyMHz_,
                               double maxAnalysisRangeKm_, PropagationModelType propagationModel_,
                               double receiverHeightAboveGroundMeters_, double receiverAntennaGainDbi_)
    : location(location_),
      antennaHeightAboveGroundMeters(antennaHeightAboveGroundMeters_),
      antennaGainDbi(antennaGainDbi_),
      transmitPowerWatts(transmitPowerWatts_),
      frequencyMHz(frequencyMHz_),
      maxAnalysisRangeKm(maxAnalysisRangeKm_),
      propagationModel(propagationModel_),
      receiverHeightAboveGroundMeters(receiverHeightAboveGroundMeters_),
      receiverAntennaGainDbi(receiverAntennaGainDbi_) {}

double SiteParameters::eirpDbm() const { return (dBmFromWatts(transmitPowerWatts) - feedLineLossDb) + antennaGainDbi; }

void to_json(nlohmann::json& json, const SiteParameters& p) {
  json = nlohmann::json::object();
  json["location"] = p.location;
  json["antennaHeightAboveGroundMeters"] = p.antennaHeightAboveGroundMeters;
  json["antennaGainDbi"] = p.antennaGainDbi;
  json["transmitPowerWatts"] = p.transmitPowerWatts;
  json["frequencyMHz"] = p.frequencyMHz;
  json["maxAnalysisRangeKm"] = p.maxAnalysisRangeKm;
  json["propagationModel"] = p.propagationModel;
  json["receiverHeightAboveGroundMeters"] = p.receiverHeightAboveGroundMeters;
  json["receiverAntennaGainDbi"] = p.receiverAntennaGainDbi;
  json["feedLineLossDb"] = p.feedLineLossDb;
  json["stationTransmitPowerWatts"] = p.stationTransmitPowerWatts;
}

void from_json(const nlohmann::json& json, SiteParameters& parameters) {
  using namespace JsonFields;
  SiteParameters read;
  read.location = object(required(json, "location"), "location").get<GeoCoordinate>();
  read.antennaHeightAboveGroundMeters = requiredNumber(json, "antennaHeightAboveGroundMeters");
  read.antennaGainDbi = requiredNumber(json, "antennaGainDbi");
  read.transmitPowerWatts = requiredNumber(json, "transmitPowerWatts");
  read.frequencyMHz = requiredNumber(json, "frequencyMHz");
  read.maxAnalysisRangeKm = requiredNumber(json, "maxAnalysisRangeKm");
  read.propagationModel = choice<PropagationModelType>(required(json, "propagationModel"), "propagationModel");
  read.receiverHeightAboveGroundMeters = requiredNumber(json, "receiverHeightAboveGroundMeters");
  read.receiverAntennaGainDbi = requiredNumber(json, "receiverAntennaGainDbi");
  const nlohmann::json* feedLine = optional(json, "feedLineLossDb");
  read.feedLineLossDb = feedLine ? number(*feedLine, "feedLineLossDb") : 0.0;
  const nlohmann::json* stationPower = optional(json, "stationTransmitPowerWatts");
  read.stationTransmitPowerWatts =
      stationPower ? number(*stationPower, "stationTransmitPowerWatts") : SiteParameters().stationTransmitPowerWatts;
  parameters = read;
}

}  // namespace vantorel
