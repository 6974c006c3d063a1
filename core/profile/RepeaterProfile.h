#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/antenna/AntennaPattern.h"
#include "core/engine/CoverageResult.h"
#include "core/engine/ModelSettings.h"
#include "core/engine/SiteParameters.h"
#include "core/link/LinkDirection.h"
#include "core/network/NetworkSite.h"
#include "core/run/AnalysisDetail.h"

namespace vantorel {

// A saved site: its settings and, when a calculation had been run, the coverage
// figures per band. Stored as a UTF-8 JSON file (see writeJSON / readJSON).
struct RepeaterProfile {
  struct BandMetric {
    std::string bandLabel;
    double maxRangeKm = 0.0;      // farthest reach on any bearing
    double averageRangeKm = 0.0;  // mean reach over the bearings
  };

  std::string name;  // every profile the program writes is "RepeaterProfile"
  std::chrono::sys_seconds savedAt{};
  SiteParameters parameters;
  std::string unitSystemRawValue;
  std::optional<std::vector<BandMetric>> bandMetrics;
  // The site's directional antenna; none means omnidirectional. Stored under the
  // optional key "antennaPattern" with the whole pattern, so that a shared profile
  // carries it to another machine; readers that predate it ignore the key.
  std::optional<DirectionalAntenna> directionalAntenna;
  // How finely the site is analysed. Stored under the optional key "detail" only when
  // it is not standard, so a profile at standard detail is byte for byte what it was
  // before the key existed; an absent or null key reads as standard.
  AnalysisDetail detail = AnalysisDetail::standard;
  // Which way of the link the site is looked at (the window's Talk-out / Talk-in /
  // Both ways picker, the command line's --direction). Stored under "direction" (its
  // raw value) in every profile written; a file from before the key existed has
  // none and reads as talk-out, the one direction there was.
  LinkDirection direction = LinkDirection::talkOut;
  // What the models need beyond the parameters. Its Longley-Rice part is stored
  // under the optional key "longleyRice", written only when that is the profile's
  // model, so the files of the other models are as they always were; a file without
  // the key reads the model's defaults. Its calibration offset is stored under the
  // optional key "calibrationOffsetDb" only when it is not 0, so an uncalibrated
  // profile is byte for byte what it was before the key existed; an absent or null
  // key reads as 0. Its range is the run's to check (RunRefusals), as for the
  // parameters.
  ModelSettings modelSettings;
  // Elevation model files in front of the SRTM tiles, in their order, as paths.
  // Stored under the optional key "elevationFiles" (an array of texts) only when
  // there are any: absent, the SRTM tiles alone, as before the key existed.
  std::vector<std::filesystem::path> elevationFiles;
  // A land-cover raster for the receiving station's clutter and the CSV of its
  // classes (none: ESA WorldCover's), as paths under the optional keys "landCover"
  // and "landCoverClasses", written only when set.
  std::optional<std::filesystem::path> landCover;
  std::optional<std::filesystem::path> landCoverClasses;
  // A network's sites, in its order; empty for a profile of one site, which the
  // parameters describe alone. Stored under the optional key "sites" only when there
  // are any, so a profile of one site is byte for byte what it always was; the
  // parameters then hold the values the sites share and a site of their own (the
  // window's panel; a reader that predates the key loads that one). Each site is
  // {"name", "location", and what it sets for itself: "antennaHeightAboveGroundMeters",
  // "antennaGainDbi", "transmitPowerWatts", "frequencyMHz", "feedlineLossDb",
  // "antennaAzimuthDegrees", "antennaDowntiltDegrees" and its own "antennaPattern"
  // (as the profile's own key holds one)}. A site's pattern travels in the file, so
  // a site must hold its pattern itself, not a file name, to be written.
  std::vector<NetworkSite> sites;

  // Per-band figures of a result in its direction (CoverageResult::direction),
  // strongest band first (stable among equal strengths).
  static std::vector<BandMetric> bandMetricsOf(const CoverageResult& result);

  // Pretty-printed JSON with the keys of every object sorted. Throws
  // ProfileFormatError when a number cannot be represented in JSON (NaN, infinity),
  // for a site that names a pattern file rather than holding the pattern, and when
  // the file would be larger than maximumFileBytes (readers refuse it).
  std::string writeJSON() const;
  // Strict reading: every required key, exact names, extra keys ignored, "savedAt"
  // an RFC 3339 UTC time with whole seconds. Throws ProfileFormatError on any
  // failure, and for more than maximumFileBytes, its what() a plain sentence without
  // a capital that can follow "Couldn't load profile: " (the field "savedAt" is
  // missing; the field "frequencyMHz" must be a number; the file is not JSON (line 3,
  // column 7); a site without a name or with one an earlier site has); nothing
  // partial is returned.
  static RepeaterProfile readJSON(std::span<const char> bytes);
  // readJSON of the file at `path`, of which no more than one byte past
  // maximumFileBytes is read (the file may be endless). Throws
  // std::filesystem::filesystem_error with the system's reason when the file cannot
  // be opened or read (a folder: EISDIR), else as readJSON.
  static RepeaterProfile readFile(const std::filesystem::path& path);

  // A profile is a few kilobytes (with a whole antenna pattern, under 10 KB). A file
  // past this is no profile, and the JSON reader would take about twenty times its
  // size in memory; readers need not read more than one byte beyond it.
  static constexpr std::size_t maximumFileBytes = 1024 * 1024;
};

class ProfileFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vantorel
