#pragma once

// What a batch keeps beside each site's results: the site's row, the options it was
// computed with, the program's version and their digest, where its values lie on
// the network's map, and what its terrain lacked. A rerun skips a site whose record
// carries the digest of its inputs now; the merge composes the map from the records.
//
// Thread safety: pure functions and plain values.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/batch/BatchOptions.h"
#include "core/network/NetworkSite.h"
#include "core/raster/SignalRaster.h"

namespace vantorel {

// Where a site's values lie on the network's map, counted from the cell of the
// map's anchor (its first site) rather than from the map's corner, so the place
// holds however far the map reaches out for the other sites.
struct SiteWindowPlace {
  std::int64_t columnFromAnchor = 0;
  std::int64_t rowFromAnchor = 0;
  std::int64_t columnCount = 0;
  std::int64_t rowCount = 0;

  static SiteWindowPlace of(const SignalRasterLayout& layout, const SignalRasterWindow& window);
  // The window on `layout`'s cells, which may lie partly outside it for a layout the
  // site was not planned with.
  SignalRasterWindow on(const SignalRasterLayout& layout) const;
  // Whether the window lies within `layout` whole.
  bool fitsIn(const SignalRasterLayout& layout) const;

  friend bool operator==(const SiteWindowPlace&, const SiteWindowPlace&) = default;
};

struct SiteRecord {
  std::string version;     // the program's, SiteRecords::programVersion() when computed
  std::string digest;      // SiteRecords::digestOf(site, options, version)
  std::size_t row = 0;     // from 1: the site's row in the sites file when computed
  NetworkSite site;        // holding its pattern itself, never naming a file
  nlohmann::json options;  // BatchOptionsJSON::write of the options it was computed with
  SiteWindowPlace window;
  std::vector<std::string> missingTileKeys;  // sorted: its cells without a tile
};

// A record that does not read: what() is a sentence without a capital, to follow
// "Couldn't read FILE: ".
class SiteRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace SiteRecords {

// This program's version, as records carry it.
std::string_view programVersion();

// The SHA-256 (64 hexadecimal digits) of the site's row as the profile stores a
// site (its pattern's content, not its file's name; not its line), the options as
// BatchOptionsJSON writes them and the version, in one canonical JSON text: the
// same inputs always give the same digest, and any change of them another one.
// Throws ProfileFormatError for a site that names a pattern file (read it first,
// NetworkSites::withPatternRead).
std::string digestOf(const NetworkSite& site, const nlohmann::json& options, std::string_view version);

// {"program": "Vantorel", "version", "digest", "row", "site", "options", "window":
// {"columnFromAnchor", "rowFromAnchor", "columns", "rows"}, "missingTileKeys"},
// pretty-printed with sorted keys.
std::string write(const SiteRecord& record);
// Throws SiteRecordError for text that is not such a record, and for one whose
// digest is not that of the row, options and version it holds.
SiteRecord read(std::string_view text);

}  // namespace SiteRecords

}  // namespace vantorel
