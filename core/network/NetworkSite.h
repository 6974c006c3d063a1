#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/antenna/AntennaPattern.h"
#include "core/geodesy/GeoCoordinate.h"

namespace vantorel {

// One site of a network as listed: its name, where it stands and what it sets for
// itself. Whatever it leaves out (none) comes from the inputs every site shares
// (NetworkInputs), which are a single site's inputs.
struct NetworkSite {
  std::string name;  // unique within the network, shown in legends and files
  GeoCoordinate location;
  std::optional<double> antennaHeightAboveGroundMeters;
  std::optional<double> antennaGainDbi;
  std::optional<double> transmitPowerWatts;
  std::optional<double> frequencyMHz;
  std::optional<double> feedlineLossDb;
  // A directional antenna of its own: a pattern file to read before the run (a
  // sites file names one), or the pattern itself (a profile carries it). At most
  // one of the two.
  std::optional<std::filesystem::path> antennaPatternFile;
  std::optional<AntennaPattern> antennaPattern;
  // Where its pattern (its own, or the shared one) points.
  std::optional<double> antennaAzimuthDegrees;
  // The line of the sites file the site was read from, for a refusal of one of its
  // values found later; 0 when it came from elsewhere.
  std::size_t sourceLine = 0;

  friend bool operator==(const NetworkSite&, const NetworkSite&) = default;
};

}  // namespace vantorel
