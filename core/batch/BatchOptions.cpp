#include "core/batch/BatchOptions.h"

#include <set>

#include "core/engine/PropagationModelType.h"
#include "core/profile/ProfileFields.h"
#include "core/support/JsonFields.h"

namespace vantorel {

namespace BatchOptionsJSON {

namespace {

using nlohmann::json;

// A value as the differences show it: a short one whole, an object or a list by
// what it is (an antenna pattern is 360 numbers).
std::string shown(const json* value) {
  if (value == nullptr) return "(none)";
  if (value->is_object()) return "an object";
  if (value->is_array()) return "a list of " + std::to_string(value->size());
  return value->dump();
}

void collectDifferences(const json* first, const json* second, const std::string& path,
                        std::vector<std::string>& found) {
  if (first != nullptr && second != nullptr && first->is_object() && second->is_object()) {
    std::set<std::string> keys;
    for (const auto& [key, value] : first->items()) keys.insert(key);
    for (const auto& [key, value] : second->items()) keys.insert(key);
    for (const std::string& key : keys) {
      const auto a = first->find(key);
      const auto b = second->find(key);
      collectDifferences(a == first->end() ? nullptr : &*a, b == second->end() ? nullptr : &*b,
                         path.empty() ? key : path + "." + key, found);
    }
    return;
  }
  if (first != nullptr && second != nullptr && *first == *second) return;
  found.push_back(path + ": " + shown(first) + ", not " + shown(second));
}

}  // namespace

json write(const BatchOptions& options) {
  const NetworkInputs& shared = options.shared;
  json object = {
      {"siteParameters", shared.parameters},
      {"direction", std::string(rawValue(options.direction))},
      {"bearings", shared.bearingCount},
      {"samples", shared.samplesPerBearing},
      {"cellSizeMeters", options.cellSizeMeters},
  };
  if (shared.antenna) {
    object["antennaPattern"] = ProfileFields::directionalAntennaJSON(*shared.antenna);
  }
  // As every other file keeps them: only for the model that reads them.
  if (shared.parameters.propagationModel == PropagationModelType::longleyRice) {
    object["longleyRice"] = shared.modelSettings.longleyRice;
  }
  return object;
}

BatchOptions read(const json& object) {
  using namespace JsonFields;
  if (!object.is_object()) throw Error("options", "must be an object");
  BatchOptions options;
  NetworkInputs& shared = options.shared;
  shared.parameters = requiredObject(object, "siteParameters").get<SiteParameters>();
  options.direction = choice<LinkDirection>(required(object, "direction"), "direction");
  const auto wholeNumber = [&object](std::string_view key) {
    const json& value = required(object, key);
    if (!value.is_number_integer()) throw Error(key, "must be a whole number");
    return value.get<std::int64_t>();
  };
  shared.bearingCount = wholeNumber("bearings");
  shared.samplesPerBearing = wholeNumber("samples");
  options.cellSizeMeters = requiredNumber(object, "cellSizeMeters");
  if (const json* antenna = optional(object, "antennaPattern")) {
    shared.antenna = ProfileFields::directionalAntennaFromJSON(JsonFields::object(*antenna, "antennaPattern"));
  }
  if (const json* settings = optional(object, "longleyRice")) {
    shared.modelSettings.longleyRice = JsonFields::object(*settings, "longleyRice").get<LongleyRiceSettings>();
  }
  return options;
}

std::vector<std::string> differences(const json& first, const json& second) {
  std::vector<std::string> found;
  collectDifferences(&first, &second, "", found);
  return found;
}

}  // namespace BatchOptionsJSON

}  // namespace vantorel
