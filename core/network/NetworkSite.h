#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
  // Where its pattern (its own, or the shared one) points, and how far it is
  // leaned forward (DirectionalAntenna).
  std::optional<double> antennaAzimuthDegrees;
  std::optional<double> antennaDowntiltDegrees;
  // The line of the sites file the site was read from, for a refusal of one of its
  // values found later; 0 when it came from elsewhere.
  std::size_t sourceLine = 0;

  friend bool operator==(const NetworkSite&, const NetworkSite&) = default;
};

// A name labels its site in legends and files: at most this many bytes.
inline constexpr std::size_t maximumSiteNameBytes = 200;

// What is wrong with `name` as a site's name, a plain sentence without a capital
// ("a site needs a name"); none for a good one: not empty, UTF-8, one line without
// control characters, at most maximumSiteNameBytes. Whether another site has it is
// the list's business.
std::optional<std::string> siteNameProblem(std::string_view name);

}  // namespace vantorel
