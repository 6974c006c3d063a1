#include "core/geodesy/GeoCoordinate.h"

#include <nlohmann/json.hpp>

namespace vantorel {

void to_json(nlohmann::json& json, const GeoCoordinate& coordinate) {
  json = nlohmann::json::object();
  json["latitude"] = coordinate.latitude;
  json["longitude"] = coordinate.longitude;
}

void from_json(const nlohmann::json& json, GeoCoordinate& coordinate) {
  // Decode into locals first so that a failure leaves the target untouched.
  const double latitude = json.at("latitude").get<double>();
  const double longitude = json.at("longitude").get<double>();
  coordinate = GeoCoordinate(latitude, longitude);
}

}  // namespace vantorel
