#include "core/engine/SiteParameters.h"

#include <cmath>

#include <nlohmann/json.hpp>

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

double SiteParameters::eirpDbm() const { return 10.0 * std::log10(transmitPowerWatts * 1000.0) + antennaGainDbi; }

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
}

void from_json(const nlohmann::json& json, SiteParameters& parameters) {
  SiteParameters read;
  read.location = json.at("location").get<GeoCoordinate>();
  read.antennaHeightAboveGroundMeters = json.at("antennaHeightAboveGroundMeters").get<double>();
  read.antennaGainDbi = json.at("antennaGainDbi").get<double>();
  read.transmitPowerWatts = json.at("transmitPowerWatts").get<double>();
  read.frequencyMHz = json.at("frequencyMHz").get<double>();
  read.maxAnalysisRangeKm = json.at("maxAnalysisRangeKm").get<double>();
  read.propagationModel = json.at("propagationModel").get<PropagationModelType>();
  read.receiverHeightAboveGroundMeters = json.at("receiverHeightAboveGroundMeters").get<double>();
  read.receiverAntennaGainDbi = json.at("receiverAntennaGainDbi").get<double>();
  parameters = read;
}

}  // namespace vantorel
