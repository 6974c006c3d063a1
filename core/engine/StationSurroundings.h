#pragma once

#include <optional>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/geodesy/GeoCoordinate.h"

namespace vantorel {

// How what stands around a station changes a path to it: the path is computed with
// the station's antenna at `antennaHeightAGL` (raised to the clutter's height) and
// `lossDb` is taken off the received level.
struct StationCorrection {
  double antennaHeightAGL = 0.0;
  double lossDb = 0.0;

  friend bool operator==(const StationCorrection&, const StationCorrection&) = default;
};

// Where the corrections of a run came from, as its result files say it.
struct StationSurroundingsNote {
  std::string model;      // "ITU-R P.2108 height gain terminal correction"
  std::string landCover;  // the land-cover file's name
  std::string classes;    // the legend of its classes ("ESA WorldCover", or a file's name)

  friend bool operator==(const StationSurroundingsNote&, const StationSurroundingsNote&) = default;
};

// As the result files write it: an object with the keys "model", "landCover" and
// "classes"; and as one sentence, for the formats that take text only.
void to_json(nlohmann::json& json, const StationSurroundingsNote& note);
std::string describe(const StationSurroundingsNote& note);

// What stands around the receiving station wherever it may be: the correction of
// every point a run scores, at the station's end of the path only. The engine
// applies it to the models that give a level in dBm; the line-of-sight model's
// clearance knows no losses.
//
// Thread safety: implementations accept any number of concurrent calls.
class StationSurroundings {
 public:
  virtual ~StationSurroundings() = default;

  // corrections[i] for a station at coordinates[i] whose antenna stands
  // `antennaHeightAGL` above the ground, at `frequencyMHz`; none where nothing changes.
  // Precondition: both spans of one size.
  virtual void corrections(std::span<const GeoCoordinate> coordinates, double antennaHeightAGL,
                           double frequencyMHz, std::span<std::optional<StationCorrection>> corrections) const = 0;

  virtual StationSurroundingsNote note() const = 0;
};

}  // namespace vantorel
