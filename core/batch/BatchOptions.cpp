/*
 * Converts the options a batch's sites share to JSON and back, and lists where two such objects
 * differ. Parts that do not apply are left out on writing, and on reading their absence leaves the
 * default, so the two functions have to be changed together. The comparison walks the JSON itself
 * and knows no field by name; a field newly written therefore shows up as a difference from
 * records stored without it.
 */
#include "core/batch/BatchOptions.h"

#include <charconv>
#include <chrono>
#include <set>
#include <system_error>

#include "core/engine/PropagationModelType.h"
#include "core/profile/ProfileFields.h"
#include "core/support/JsonFields.h"

namespace vantorel {

BatchInputFile BatchInputFile::of(const std::filesystem::path& path) {
  BatchInputFile file;
  file.name = path.filename().string();
  file.bytes = std::filesystem::file_size(path);
  const auto modified = std::filesystem::last_write_time(path);
  // The epoch of file_clock is left to the implementation, so the time is moved to the system
  // clock's, 1970, before it is counted.
  file.modifiedNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::file_clock::to_sys(modified).time_since_epoch())
                                 .count();
  return file;
}

namespace BatchOptionsJSON {

namespace {

using nlohmann::json;

json fileJSON(const BatchInputFile& file) {
  return {{"name", file.name}, {"bytes", file.bytes}, {"modifiedNanoseconds", file.modifiedNanoseconds}};
}

BatchInputFile fileFromJSON(const json& object) {
  using namespace JsonFields;
  const json& file = JsonFields::object(object, "elevationFiles");
  const json& bytes = required(file, "bytes");
  const json& modified = required(file, "modifiedNanoseconds");
  // The library parses a whole number without a sign as unsigned, so -1 and 1.5 are both refused
  // as a size. The time below may be negative, for a file dated before 1970, and is tested for a
  // whole number of either sign.
  if (!bytes.is_number_unsigned()) throw Error("bytes", "must be a whole number");
  if (!modified.is_number_integer()) throw Error("modifiedNanoseconds", "must be a whole number");
  return {requiredText(file, "name"), bytes.get<std::uintmax_t>(), modified.get<std::int64_t>()};
}

// A value as the differences show it: a short one whole, an object or a list by
// what it is (an antenna pattern is 360 numbers).
std::string shown(const json* value) {
  // A null pointer stands for a field that is not there, unlike a JSON null, which is dumped as
  // "null".
  if (value == nullptr) return "(none)";
  if (value->is_object()) return "an object";
  if (value->is_array()) return "a list of " + std::to_string(value->size());
  return value->dump();
}

void collectDifferences(const json* first, const json* second, const std::string& path,
                        std::vector<std::string>& found) {
  // Two objects are entered rather than reported, so just the fields that differ are named: {"a":
  // {"b": 1}} against {"a": {"b": 2}} gives "a.b: 1, not 2". An object against anything else falls
  // through and is reported whole.
  if (first != nullptr && second != nullptr && first->is_object() && second->is_object()) {
    // Keys of both sides are joined, so a field that one side lacks is visited as well; the set
    // also makes the order of the differences the sorted one.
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
  // Numbers compare by value, so 20 equals 20.0. Lists are compared as a whole, not element by
  // element, and are shown by their length.
  if (first != nullptr && second != nullptr && *first == *second) return;
  found.push_back(path + ": " + shown(first) + ", not " + shown(second));
}

}  // namespace

json write(const BatchOptions& options) {
  const NetworkInputs& shared = options.shared;
  json object = {
      {"siteParameters", shared.parameters},
      {"direction", std::string(rawValue(options.direction))},
      {"withVerticalPattern", shared.withVerticalPattern},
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
  // Only with files of its own: a run on the tiles alone says nothing of them.
  if (!options.elevationFiles.empty() || options.landCover) {
    // The terrain object is built when either kind of file is there, and holds no key for the kind
    // that is not.
    json terrain = json::object();
    if (!options.elevationFiles.empty()) {
      json files = json::array();
      for (const BatchInputFile& file : options.elevationFiles) files.push_back(fileJSON(file));
      terrain["elevationFiles"] = std::move(files);
    }
    if (options.landCover) {
      json landCover = fileJSON(*options.landCover);
      json classes = json::object();
      for (const auto& [landCoverClass, clutter] : options.landCoverClasses) {
        // JSON keys are text, so class 42 is written as "42" and parsed back on reading.
        classes[std::to_string(landCoverClass)] = clutter;
      }
      landCover["classes"] = std::move(classes);
      terrain["landCover"] = std::move(landCover);
    }
    object["terrain"] = std::move(terrain);
  }
  if (options.clutter) {
    object["clutter"] = *options.clutter;
  }
  return object;
}

// Required fields throw when they are absent; the antenna, the model's settings, the terrain and
// the clutter keep their defaults. An error leaves no half-read options behind, since the value is
// returned at the end.
BatchOptions read(const json& object) {
  using namespace JsonFields;
  if (!object.is_object()) throw Error("options", "must be an object");
  BatchOptions options;
  NetworkInputs& shared = options.shared;
  shared.parameters = requiredObject(object, "siteParameters").get<SiteParameters>();
  options.direction = choice<LinkDirection>(required(object, "direction"), "direction");
  shared.withVerticalPattern = requiredBoolean(object, "withVerticalPattern");
  const auto wholeNumber = [&object](std::string_view key) {
    const json& value = required(object, key);
    // A value written as 360.0 is refused, for it parses as a floating-point number.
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
  if (const json* terrain = optional(object, "terrain")) {
    // This test that the terrain is an object also covers the land-cover lookup below, which comes
    // after it.
    if (const json* files = optional(JsonFields::object(*terrain, "terrain"), "elevationFiles")) {
      for (const json& file : list(*files, "elevationFiles")) options.elevationFiles.push_back(fileFromJSON(file));
    }
    if (const json* landCover = optional(*terrain, "landCover")) {
      options.landCover = fileFromJSON(*landCover);
      for (const auto& [key, clutter] : requiredObject(*landCover, "classes").items()) {
        std::int64_t landCoverClass = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), landCoverClass);
        // from_chars stops at the first character that does not fit and reports no error for what
        // came before: "42x" gives 42 with end at the x. Comparing end with the key's end refuses
        // such keys, and the error code those without digits or too large for 64 bits.
        if (key.empty() || error != std::errc{} || end != key.data() + key.size()) {
          throw Error("classes", "must be keyed by whole numbers");
        }
        options.landCoverClasses[landCoverClass] = text(clutter, "classes");
      }
    }
  }
  if (const json* clutter = optional(object, "clutter")) {
    const json& note = JsonFields::object(*clutter, "clutter");
    // Once there is a note, its three texts are required; a partial one is an error and not a
    // default.
    options.clutter =
        StationSurroundingsNote{requiredText(note, "model"), requiredText(note, "landCover"), requiredText(note, "classes")};
  }
  return options;
}

std::vector<std::string> differences(const json& first, const json& second) {
  // The walk starts with an empty path, so top-level fields are named without a leading dot.
  std::vector<std::string> found;
  collectDifferences(&first, &second, "", found);
  return found;
}

}  // namespace BatchOptionsJSON

}  // namespace vantorel
