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
  }
  return {};
}

std::string_view displayName(PropagationModelType type) {
  switch (type) {
    case PropagationModelType::simpleLineOfSight:
      return "Simple Line-of-Sight / Fresnel";
    case PropagationModelType::terrainDiffraction:
      return "Terrain Diffraction (Longley-Rice\u2013based)";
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
      return "Computes free-space path loss plus knife-edge diffraction loss over the actual terrain profile "
             "(the same core physics behind the NTIA Longley-Rice / ITM model). This is a from-scratch "
             "implementation of that physics, not the full NTIA ITM reference code \u2014 it does not model "
             "climate zones, ground conductivity, or statistical confidence levels the way the official ITM "
             "does.";
  }
  return {};
}

std::string_view colorRampName(PropagationModelType type) {
  switch (type) {
    case PropagationModelType::simpleLineOfSight:
      return "blue";
    case PropagationModelType::terrainDiffraction:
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
  }
  return {};
}

void to_json(nlohmann::json& json, PropagationModelType type) { json = std::string(rawValue(type)); }

void from_json(const nlohmann::json& json, PropagationModelType& type) {
  const auto& text = json.get_ref<const std::string&>();
  const auto parsed = fromRawValue<PropagationModelType>(text);
  if (!parsed) {
    throw nlohmann::json::other_error::create(
        501, "unknown propagation model \"" + text + "\"; expected \"simpleLineOfSight\" or \"terrainDiffraction\"",
        &json);
  }
  type = *parsed;
}

}  // namespace vantorel
