#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/antenna/AntennaPattern.h"
#include "core/engine/AntennaOffsets.h"
#include "core/engine/CoverageCalculator.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/SiteParameters.h"
#include "core/network/NetworkSite.h"
#include "core/run/RunDefaults.h"

namespace vantorel {

// What every site of a network shares, and what a site takes for a value it leaves
// out: the inputs of a single site's run, as the window's panel or the command
// line's options give them (checked by RunRefusals). The location is unused; each
// site has its own.
struct NetworkInputs {
  SiteParameters parameters;
  ModelSettings modelSettings;
  std::optional<DirectionalAntenna> antenna;  // none: omnidirectional
  // A pattern's vertical cut, when it has one, enters the runs (RunInputs).
  bool withVerticalPattern = true;
  std::int64_t bearingCount = RunDefaults::bearingCount;
  std::int64_t samplesPerBearing = RunDefaults::samplesPerBearing;
};

// One site ready to run: its inputs as a coverage run of it alone would take them.
//
// Thread safety: immutable once made; the pattern is shared and never changed.
struct SiteRunInputs {
  std::string name;
  SiteParameters parameters;
  std::shared_ptr<const AntennaPattern> pattern;  // none: omnidirectional
  double antennaAzimuthDegrees = 0.0;
  double antennaDowntiltDegrees = 0.0;
  bool withVerticalPattern = true;

  // The calculator's offsets, as a coverage run of the site makes them
  // (makeAntennaOffsets: the pattern turned to the azimuth and leaned by the
  // downtilt). Empty for an omnidirectional antenna, so such a site is the very
  // call a coverage run makes. The site's feed line is its parameters'
  // (SiteParameters::feedLineLossDb), which the link budget takes off both
  // directions.
  AntennaOffsets antennaOffsets() const;
  // What its result says of the antenna's vertical plane (antennaTiltOf); none
  // without a pattern.
  std::optional<AntennaTilt> antennaTilt() const;
};

// A site's value that a run refuses (RunRefusals), alone or with the shared inputs:
// what() is "line 3, column frequency_mhz: " and the refusal's sentence for a site
// of a sites file (without the column when the shared inputs are at fault), and
// "site "Alpha": " and the sentence for one listed elsewhere.
class NetworkSiteRefusal : public std::runtime_error {
 public:
  NetworkSiteRefusal(const NetworkSite& site, std::string column, const std::string& problem);

  std::size_t line() const { return line_; }
  const std::string& column() const { return column_; }

 private:
  std::size_t line_;
  std::string column_;
};

// A site's pattern file that does not read: the run cannot be made. what() is
// "Couldn't load antenna pattern FILE for site "NAME": " and the reason (the
// pattern's "line N: ..." or the system's).
class SitePatternError : public std::runtime_error {
 public:
  SitePatternError(std::string siteName, std::filesystem::path file, const std::string& reason);

  const std::string& siteName() const { return siteName_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::string siteName_;
  std::filesystem::path file_;
};

namespace NetworkSites {

// The site's parameters as resolve() gives them: the shared ones with the site's
// own place and values in their place. Reads no file.
SiteParameters parametersOf(const NetworkSite& site, const NetworkInputs& shared);

// The refusals resolve() makes before it reads any pattern file, alone: every site
// checked as a run checks its inputs, and an azimuth without any pattern to turn,
// as NetworkSiteRefusal.
void check(std::span<const NetworkSite> sites, const NetworkInputs& shared);

// The site with the pattern file it names read into it (NetworkSite::antennaPattern,
// the file dropped), so nothing is read for it later; unchanged when it names none.
// Throws SitePatternError as resolve() does.
NetworkSite withPatternRead(NetworkSite site);

// Each site's run inputs: the shared inputs with the site's own values in their
// place (its pattern, or else the shared one, turned to its azimuth and leaned by
// its downtilt, each else the shared antenna's, else RunDefaults'). First every site is checked as a run
// checks its inputs (RunRefusals::check), and an azimuth without any pattern to
// turn is refused, as NetworkSiteRefusal; then the pattern files are read, each
// file once however many sites name it, as SitePatternError. In the sites' order.
std::vector<SiteRunInputs> resolve(std::span<const NetworkSite> sites, const NetworkInputs& shared);

}  // namespace NetworkSites

}  // namespace vantorel
