#include "core/engine/StationSurroundings.h"

#include <nlohmann/json.hpp>

namespace vantorel {

void to_json(nlohmann::json& json, const StationSurroundingsNote& note) {
  json = {{"model", note.model}, {"landCover", note.landCover}, {"classes", note.classes}};
}

std::string describe(const StationSurroundingsNote& note) {
  return "Clutter at the receiving station: " + note.model + ", land cover " + note.landCover + " (" + note.classes +
         " classes)";
}

}  // namespace vantorel
