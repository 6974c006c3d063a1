#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/elevation/DataGapCounts.h"
#include "core/elevation/SRTMCell.h"
#include "core/elevation/TileDownloadProgress.h"
#include "core/elevation/UnusableCacheFile.h"
#include "core/engine/ElevationProviding.h"
#include "platform/http/HttpClient.h"
#include "platform/tasks/Cancellation.h"

namespace vantorel {

// Where the terrain heights come from, as the user chose it.
struct ElevationSourceOptions {
  std::string tileServerURL;                            // base URL, ends with "/"
  std::optional<std::filesystem::path> cacheDirectory;  // none: the provider's default
  std::optional<std::chrono::seconds> downloadTimeout = std::nullopt;  // one tile's; none: the provider's
};

// A terrain source for runs: how to fetch a run's tiles before it starts, what it
// can tell afterwards (which tiles the server did not have: they were read as sea
// level; how many samples fell in data gaps; which cache files it set aside) and
// where its .hgt height files are,
// which the map shades as relief. Built once by the program (the window's
// composition root, the command line's process) and handed down as this record, so
// nothing above needs to know the concrete provider.
struct ElevationSource {
  std::shared_ptr<ElevationProviding> provider;
  // Fetches the tiles of `cells` that are not at hand, reporting the downloads, and
  // returns the sorted keys of those of `cells` that have no tile (read as sea
  // level); see TilePrefetcher::prefetch. Empty for a source that fetches nothing.
  std::function<std::vector<std::string>(std::span<const SRTMCell> cells, const TileDownloadProgressCallback&,
                                         const tasks::CancellationToken&)>
      prefetchTiles;
  // Makes the rest of a run's terrain at hand once its tiles are (elevation files
  // read the blocks under the run's disc, side by side); empty for a source with
  // nothing more to do. Throws what a lookup of the source throws.
  std::function<void(const GeoCoordinate& center, double radiusMeters)> prepareDisc;
  // Sorted keys of the tiles the server answered with "no such tile"; may be empty.
  std::function<std::vector<std::string>()> missingTileKeys;
  // The terrain samples answered so far and those that fell in data gaps, per tile.
  std::function<DataGapCounts()> dataGapCounts;
  // The cache entries found to be no usable tile, each once, in the order found.
  std::function<std::vector<UnusableCacheFile>()> unusableCacheFiles;
  // The folder of the source's .hgt files; none when it keeps none.
  std::optional<std::filesystem::path> heightFileDirectory;
};

// The real terrain source: an SRTMElevationProvider on `session` with the chosen tile
// server and cache folder (none: the provider's default per-user cache), prefetching
// through a TilePrefetcher. Once `cancellation` is cancelled every download of the
// source is abandoned (the program quits).
ElevationSource makeSRTMElevationSource(const ElevationSourceOptions& options, std::shared_ptr<HttpClient> session,
                                        tasks::CancellationToken cancellation = {});

// A source around any provider that reports nothing (tests, other front ends).
ElevationSource plainElevationSource(std::shared_ptr<ElevationProviding> provider);

}  // namespace vantorel
