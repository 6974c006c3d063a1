#include "core/engine/PropagationModelType.h"

#include <string>

#include <nlohmann/json.hpp>

namespace vantorel {

std::string_view rawValue(PropagationModelType type) {
  switch (type) {
    case PropagationModelType::simpleLineOfSight:
      return "simpleLineOfSight";
    case PropagationModelType::terrainDiffraction:
      return "terrainDiffraction";
    case PropagationModelType::longleyRice:
      return "longleyRice";
  }
  return {};
}

std::string_view displayName(PropagationModelType type) {
  switch (type) {
    case PropagationModelType::simpleLineOfSight:
      return "Simple Line-of-Sight / Fresnel";
    case PropagationModelType::terrainDiffraction:
      return "Knife-Edge Diffraction";
    case PropagationModelType::longleyRice:
      return "Longley-Rice ITM";
  }
  return {};
}

std::string_view summary(PropagationModelType type) {
  switch (type) {
    case PropagationModelType::simpleLineOfSight:
      return "Checks whether the direct path is geometrically unobstructed and how much of the first Fresnel "
             "zone is clear, using terrain elevation and earth curvature. Fast, but ignores diffraction around "
             "obstacles \u2014 it tends to overestimate range in hilly terrain.";
    case PropagationModelType::terrainDiffraction:
      return "Computes free-space path loss plus knife-edge diffraction loss over up to seven edges of the "
             "actual terrain profile. Quick, and not the Longley-Rice model \u2014 it does not model climate "
             "zones, ground conductivity, troposcatter or statistical confidence levels; choose Longley-Rice ITM "
             "for those.";
    case PropagationModelType::longleyRice:
      return "The NTIA Irregular Terrain Model (Longley-Rice) in its point-to-point mode, written from its "
             "published algorithm: line of sight, diffraction over the terrain and troposcatter beyond the "
             "horizon, with the ground's permittivity and conductivity, the radio climate and the refractivity "
             "of the air, and the time, location and situation statistics of the received level. It still "
             "ignores clutter \u2014 buildings and trees are not part of the terrain it sees.";
  }
  return {};
}

std::string_view colorRampName(PropagationModelType type) {
  switch (type) {
    case PropagationModelType::simpleLineOfSight:
      return "blue";
    case PropagationModelType::terrainDiffraction:
    case PropagationModelType::longleyRice:
      return "greenYellowOrange";
  }
  return {};
}

std::vector<CoverageBand> bands(PropagationModelType type) {
  switch (type) {
    case PropagationModelType::simpleLineOfSight:
      return {
          {"los.marginal", "Partial Fresnel clearance", 1, 0.0, {0.35, 0.65, 0.95, 0.35}},
          {"los.clear", "Full Fresnel clearance", 2, 60.0, {0.1, 0.3, 0.9, 0.45}},
      };
    case PropagationModelType::terrainDiffraction:
      return {
          {"diff.marginal", "Marginal (-110 to -95 dBm)", 1, -110.0, {0.95, 0.55, 0.1, 0.35}},
          {"diff.good", "Good (-95 to -80 dBm)", 2, -95.0, {0.95, 0.85, 0.1, 0.4}},
          {"diff.excellent", "Excellent (>= -80 dBm)", 3, -80.0, {0.15, 0.75, 0.25, 0.45}},
      };
    case PropagationModelType::longleyRice: {
      // The diffraction model's thresholds, labels and colours under ids of their
      // own: both score the received level in dBm, so their maps read alike.
      std::vector<CoverageBand> list = bands(PropagationModelType::terrainDiffraction);
      constexpr const char* ids[] = {"itm.marginal", "itm.good", "itm.excellent"};
      for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].id = ids[i];
      }
      return list;
    }
  }
  return {};
}

void to_json(nlohmann::json& json, PropagationModelType type) { json = std::string(rawValue(type)); }

void from_json(const nlohmann::json& json, PropagationModelType& type) {
  const auto& text = json.get_ref<const std::string&>();
  const auto parsed = fromRawValue<PropagationModelType>(text);
  if (!parsed) {
    throw nlohmann::json::other_error::create(
        501,
        "unknown propagation model \"" + text +
            "\"; expected \"simpleLineOfSight\", \"terrainDiffraction\" or \"longleyRice\"",
        &json);
  }
  type = *parsed;
}

}  // namespace vantorel
