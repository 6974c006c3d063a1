#pragma once

// The profile's JSON objects that other documents carry too, read and written as
// the profile reads and writes them (a batch's record of the site it computed).
//
// Thread safety: pure functions.

#include <nlohmann/json.hpp>

#include "core/antenna/AntennaPattern.h"
#include "core/network/NetworkSite.h"

namespace vantorel::ProfileFields {

// "antennaPattern": {"azimuthDegrees": 90.0, "downtiltDegrees": 6.0 (only when not
// 0), "gainDbi": 12.15 (only when known), "horizontalLossDb": [360 numbers, one per
// degree from boresight], "name": "...", "verticalLossDb": [360 numbers, one per
// degree down from the horizon ahead] (only when the pattern has a vertical cut)}.
// A pattern without a vertical cut and tilt is written as before either existed.
// Throws ProfileFormatError for an azimuth or a downtilt outside its range.
nlohmann::json directionalAntennaJSON(const DirectionalAntenna& antenna);
// Throws JsonFields::Error naming the field at fault.
DirectionalAntenna directionalAntennaFromJSON(const nlohmann::json& object);

// A network's site: {"name", "location"} and each value it sets for itself (see
// RepeaterProfile::sites). Throws ProfileFormatError for a site that names a pattern
// file rather than holding the pattern, and for an azimuth outside its range.
nlohmann::json siteJSON(const NetworkSite& site);
// Throws JsonFields::Error naming the field at fault. The site's line is 0.
NetworkSite siteFromJSON(const nlohmann::json& element);

}  // namespace vantorel::ProfileFields
