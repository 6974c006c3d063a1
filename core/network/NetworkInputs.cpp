#include "core/network/NetworkInputs.h"

#include <map>
#include <string_view>
#include <utility>

#include "core/network/SitesFile.h"
#include "core/run/RunRefusals.h"

namespace vantorel {

namespace {

std::string refusalPrefix(const NetworkSite& site, const std::string& column) {
  if (site.sourceLine == 0) {
    return "site \"" + site.name + "\": ";
  }
  return "line " + std::to_string(site.sourceLine) + (column.empty() ? "" : ", column " + column) + ": ";
}

// The sites file's column of a refused input, when the site set it itself; empty
// when the value came from the shared inputs.
std::string columnOf(RunInput input, const NetworkSite& site) {
  namespace Column = SitesFile::Column;
  switch (input) {
    case RunInput::location:
      return std::string(isValidLatitude(site.location.latitude) ? Column::longitude : Column::latitude);
    case RunInput::antennaHeight:
      return site.antennaHeightAboveGroundMeters ? std::string(Column::antennaHeight) : "";
    case RunInput::antennaGain:
      return site.antennaGainDbi ? std::string(Column::antennaGain) : "";
    case RunInput::transmitPower:
      return site.transmitPowerWatts ? std::string(Column::transmitPower) : "";
    case RunInput::frequency:
      return site.frequencyMHz ? std::string(Column::frequency) : "";
    case RunInput::antennaAzimuth:
      return site.antennaAzimuthDegrees ? std::string(Column::azimuth) : "";
    case RunInput::antennaDowntilt:
      return site.antennaDowntiltDegrees ? std::string(Column::downtilt) : "";
    case RunInput::feedLineLoss:
      return site.feedlineLossDb ? std::string(Column::feedlineLoss) : "";
    default:
      return "";
  }
}

SiteParameters siteParametersOf(const NetworkSite& site, const SiteParameters& shared) {
  SiteParameters parameters = shared;
  parameters.location = site.location;
  if (site.antennaHeightAboveGroundMeters) parameters.antennaHeightAboveGroundMeters = *site.antennaHeightAboveGroundMeters;
  if (site.antennaGainDbi) parameters.antennaGainDbi = *site.antennaGainDbi;
  if (site.transmitPowerWatts) parameters.transmitPowerWatts = *site.transmitPowerWatts;
  if (site.frequencyMHz) parameters.frequencyMHz = *site.frequencyMHz;
  if (site.feedlineLossDb) parameters.feedLineLossDb = *site.feedlineLossDb;
  return parameters;
}

bool hasPattern(const NetworkSite& site, const NetworkInputs& shared) {
  return site.antennaPatternFile || site.antennaPattern || shared.antenna;
}

double azimuthOf(const NetworkSite& site, const NetworkInputs& shared) {
  return site.antennaAzimuthDegrees.value_or(shared.antenna ? shared.antenna->azimuthDegrees
                                                            : RunDefaults::antennaAzimuthDegrees);
}

double downtiltOf(const NetworkSite& site, const NetworkInputs& shared) {
  return site.antennaDowntiltDegrees.value_or(shared.antenna ? shared.antenna->downtiltDegrees
                                                             : RunDefaults::antennaDowntiltDegrees);
}

}  // namespace

NetworkSiteRefusal::NetworkSiteRefusal(const NetworkSite& site, std::string column, const std::string& problem)
    : std::runtime_error(refusalPrefix(site, column) + problem), line_(site.sourceLine), column_(std::move(column)) {}

SitePatternError::SitePatternError(std::string siteName, std::filesystem::path file, const std::string& reason)
    : std::runtime_error("Couldn't load antenna pattern " + file.string() + " for site \"" + siteName + "\": " +
                         reason),
      siteName_(std::move(siteName)),
      file_(std::move(file)) {}

AntennaOffsets SiteRunInputs::antennaOffsets() const {
  if (!pattern) {
    return {};
  }
  return makeAntennaOffsets(pattern, antennaAzimuthDegrees, antennaDowntiltDegrees, withVerticalPattern);
}

std::optional<AntennaTilt> SiteRunInputs::antennaTilt() const {
  if (!pattern) {
    return std::nullopt;
  }
  return antennaTiltOf(DirectionalAntenna{*pattern, antennaAzimuthDegrees, antennaDowntiltDegrees},
                       withVerticalPattern, parameters.propagationModel);
}

namespace NetworkSites {

SiteParameters parametersOf(const NetworkSite& site, const NetworkInputs& shared) {
  return siteParametersOf(site, shared.parameters);
}

void check(std::span<const NetworkSite> sites, const NetworkInputs& shared) {
  for (const NetworkSite& site : sites) {
    if (site.antennaAzimuthDegrees && !hasPattern(site, shared)) {
      throw NetworkSiteRefusal(site, std::string(SitesFile::Column::azimuth),
                               "an azimuth turns a directional antenna's pattern, and this site has none");
    }
    if (site.antennaDowntiltDegrees && !hasPattern(site, shared)) {
      throw NetworkSiteRefusal(site, std::string(SitesFile::Column::downtilt),
                               "a downtilt leans a directional antenna's pattern, and this site has none");
    }
    const bool directional = hasPattern(site, shared);
    const std::optional<double> azimuth = directional ? std::optional(azimuthOf(site, shared)) : std::nullopt;
    const std::optional<double> downtilt = directional ? std::optional(downtiltOf(site, shared)) : std::nullopt;
    if (const std::optional<RunRefusal> refused = RunRefusals::check(siteParametersOf(site, shared.parameters),
                                                                     azimuth, shared.modelSettings, downtilt)) {
      throw NetworkSiteRefusal(site, columnOf(refused->input, site), refused->message);
    }
  }
}

NetworkSite withPatternRead(NetworkSite site) {
  if (site.antennaPatternFile) {
    try {
      site.antennaPattern = AntennaPattern::readFile(*site.antennaPatternFile);
    } catch (const AntennaPatternError& error) {
      // The file's own fault, or why it could not be opened.
      throw SitePatternError(site.name, *site.antennaPatternFile, error.what());
    }
    site.antennaPatternFile.reset();
  }
  return site;
}

std::vector<SiteRunInputs> resolve(std::span<const NetworkSite> sites, const NetworkInputs& shared) {
  check(sites, shared);

  const std::shared_ptr<const AntennaPattern> sharedPattern =
      shared.antenna ? std::make_shared<const AntennaPattern>(shared.antenna->pattern) : nullptr;
  std::map<std::filesystem::path, std::shared_ptr<const AntennaPattern>> read;
  std::vector<SiteRunInputs> resolved;
  resolved.reserve(sites.size());
  for (const NetworkSite& site : sites) {
    SiteRunInputs inputs;
    inputs.name = site.name;
    inputs.parameters = siteParametersOf(site, shared.parameters);
    inputs.antennaAzimuthDegrees = azimuthOf(site, shared);
    inputs.antennaDowntiltDegrees = downtiltOf(site, shared);
    inputs.withVerticalPattern = shared.withVerticalPattern;
    if (site.antennaPatternFile) {
      auto [entry, fresh] = read.try_emplace(*site.antennaPatternFile);
      if (fresh) {
        entry->second = std::make_shared<const AntennaPattern>(*withPatternRead(site).antennaPattern);
      }
      inputs.pattern = entry->second;
    } else if (site.antennaPattern) {
      inputs.pattern = std::make_shared<const AntennaPattern>(*site.antennaPattern);
    } else {
      inputs.pattern = sharedPattern;
    }
    resolved.push_back(std::move(inputs));
  }
  return resolved;
}

}  // namespace NetworkSites

}  // namespace vantorel
