// Reading a sites file either gives sites a network can take (each named once, in
// UTF-8, placed on the globe, every value it sets within its range) that a profile
// carries and reads back equal, or fails with SitesFileError; no other exception and
// no crash, whatever the bytes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/network/SitesFile.h"
#include "core/profile/RepeaterProfile.h"
#include "core/support/UTF8Text.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool finiteIfSet(const std::optional<double>& value) { return !value || std::isfinite(*value); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<vantorel::NetworkSite> sites;
  try {
    sites = vantorel::SitesFile::parse(text, "/sites");
  } catch (const vantorel::SitesFileError&) {
    return 0;
  }
  require(!sites.empty() && sites.size() <= vantorel::SitesFile::maximumSiteCount);
  std::set<std::string> names;
  for (vantorel::NetworkSite& site : sites) {
    require(!site.name.empty() && site.name.size() <= vantorel::SitesFile::maximumNameBytes);
    require(vantorel::UTF8Text::isValid(site.name));
    require(names.insert(site.name).second);
    require(vantorel::isValidCoordinate(site.location));
    require(finiteIfSet(site.antennaHeightAboveGroundMeters) && finiteIfSet(site.antennaGainDbi) &&
            finiteIfSet(site.transmitPowerWatts) && finiteIfSet(site.frequencyMHz) &&
            finiteIfSet(site.feedlineLossDb));
    require(!site.antennaAzimuthDegrees || vantorel::isValidAzimuth(*site.antennaAzimuthDegrees));
    require(!site.antennaDowntiltDegrees || vantorel::isValidDowntilt(*site.antennaDowntiltDegrees));
    site.antennaPatternFile.reset();  // a profile carries patterns, not file names
    site.sourceLine = 0;
  }

  vantorel::RepeaterProfile profile;
  profile.name = "RepeaterProfile";
  profile.unitSystemRawValue = "Metric (m, km)";
  profile.parameters.location = sites.front().location;
  profile.sites = sites;
  std::string written;
  try {
    written = profile.writeJSON();
  } catch (const vantorel::ProfileFormatError&) {
    return 0;  // more sites than a profile's megabyte holds
  }
  const auto again = vantorel::RepeaterProfile::readJSON(std::span<const char>(written.data(), written.size()));
  require(again.sites == profile.sites);
  return 0;
}
