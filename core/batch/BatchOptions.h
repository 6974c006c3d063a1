#pragma once

// What every site of a batch shares: the inputs `network` takes from its options
// and the cells of the network's map, as one canonical JSON object, so that a site's
// record says exactly what it was computed with and two records can be compared.
//
// Thread safety: pure functions and plain values.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/engine/StationSurroundings.h"

#include "core/link/LinkDirection.h"
#include "core/network/NetworkInputs.h"
#include "core/run/RunDefaults.h"

namespace vantorel {

// A file the sites were computed with, known by what changes when it does: its
// name, its size and the time of its last change. Its content would do better, but
// fingerprinting gigabytes of elevation data would cost every process of a batch
// more than a site; and only the name, for nodes may mount a shared folder at
// different places.
struct BatchInputFile {
  std::string name;  // without its folder
  std::uintmax_t bytes = 0;
  std::int64_t modifiedNanoseconds = 0;  // since 1970, as the file system keeps it

  // Throws std::filesystem::filesystem_error when the file cannot be examined.
  static BatchInputFile of(const std::filesystem::path& path);

  friend bool operator==(const BatchInputFile&, const BatchInputFile&) = default;
};

struct BatchOptions {
  // The values the sites share and a row leaves out; the parameters' location is the
  // first site's, on which the map's cells are anchored.
  NetworkInputs shared;
  // The direction of the link every site is scored in (NetworkRunner::direction).
  LinkDirection direction = RunDefaults::direction;
  // The map's cell side as planned (the option's, or the default of every site).
  double cellSizeMeters = 0.0;
  // The terrain's own files: the elevation models in front of the tiles (--dem), in
  // their order, and the land-cover map (--land-cover) with the clutter of each of
  // its classes (its legend).
  std::vector<BatchInputFile> elevationFiles;
  std::optional<BatchInputFile> landCover;
  std::map<std::int64_t, std::string> landCoverClasses;  // class → Clutter's raw value
  // Where the station's clutter came from, when it was charged (NetworkRunSettings).
  std::optional<StationSurroundingsNote> clutter;
};

namespace BatchOptionsJSON {

// {"siteParameters" (the shared parameters, at the first site, the feed line and the
// station's power among them), "direction", "withVerticalPattern", "bearings",
// "samples", "cellSizeMeters",
// "antennaPattern" (the shared antenna as a profile stores it; only when there is
// one), "longleyRice" (that model only), "terrain": {"elevationFiles": [{"name",
// "bytes", "modifiedNanoseconds"}], "landCover": {the same, "classes": {class:
// clutter}}} (only with such files), "clutter" (the note, when charged)}.
// The same options always give the same object. Throws ProfileFormatError for an
// antenna a profile could not hold (an azimuth or a tilt out of range).
nlohmann::json write(const BatchOptions& options);
// Throws JsonFields::Error naming the field at fault.
BatchOptions read(const nlohmann::json& object);

// The fields where two such objects differ, each as "name: A, not B" with A the
// first's value and B the second's, nested fields by their path
// ("siteParameters.maxAnalysisRangeKm: 30, not 20"); a field only one has shows
// "(none)". Empty when they are equal.
std::vector<std::string> differences(const nlohmann::json& first, const nlohmann::json& second);

}  // namespace BatchOptionsJSON

}  // namespace vantorel
