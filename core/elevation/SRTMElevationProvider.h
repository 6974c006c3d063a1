#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/elevation/DataGapCounts.h"
#include "core/elevation/SRTMCell.h"
#include "core/elevation/UnusableCacheFile.h"
#include "core/engine/ElevationProviding.h"
#include "platform/http/HttpClient.h"
#include "platform/tasks/Cancellation.h"

namespace vantorel {

// Ground heights from 1° × 1° SRTM tiles: a memory cache of decoded tiles (bounded,
// least recently used dropped first), a disk cache of decompressed .hgt files, and
// the tile server, from which tiles are fetched gzip-compressed. A tile is looked for
// in memory, then among the tiles known to be missing, then in the fetch already
// under way for it, if any; else one fetch starts, which reads the disk cache and,
// failing that, downloads: one disk read or download per tile at a time, however
// many lookups need it. Tiles the server lacks (HTTP 404) and cells outside SRTM's
// survey (SRTMCell::isInSRTMCoverage) read as 0 m, the latter without a request
// unless a cache file holds them. Failures are ElevationError; a download that
// passes one of the limits of Settings is a network error that names the tile.
//
// Only the two SRTM sizes are tiles (ElevationTile::isSRTMFileSize), from the server
// and from the disk alike; a download is never inflated past the larger. A cache
// entry that is no such regular file (truncated, empty, a folder, a pipe, a link to
// anything else) is moved aside as NAME.hgt.bad-<UTC time> (or left, when that
// fails), reported once (unusableCacheFiles()) and the tile downloaded again. A cache
// file is written under a temporary name and renamed into place, so it is always
// whole or absent, even after a crash or a full disk; temporary files older than a
// day, left by writers that died, are removed when the provider opens the folder.
//
// Thread safety: any number of concurrent lookups. The state is guarded by one
// mutex, taken once per batch to find its tiles (and once more when the batch met
// data gaps), never while a tile is read, downloaded, decoded or written; the
// heights are then read from the immutable tiles without a lock.
class SRTMElevationProvider final : public ElevationProviding {
 public:
  struct Settings {
    // Base URL; a tile's address is base + "N34/N34W118.hgt.gz".
    std::string tileServerURL = defaultTileServerURL();
    // Decoded tiles kept in memory; a full-resolution tile takes about 26 MB.
    std::uint64_t memoryCacheLimitBytes = std::uint64_t{2} << 30;
    // One tile's download, from the request to the last byte. A full tile is about
    // 1.7 MB compressed: 300 s still allows a line of under 6 KB/s.
    std::chrono::seconds downloadTimeout{300};
    // A download that averages less than this over the window is given up early: at
    // a few bytes a second a tile would take days and the deadline would be the only
    // way out.
    std::uint64_t minimumDownloadBytesPerSecond = 1024;
    std::chrono::seconds slowDownloadWindow{30};
    // A compressed tile is under 30 MB; an answer past this is no tile and is not
    // held in memory.
    std::uint64_t maximumDownloadBytes = std::uint64_t{64} << 20;
    // Once cancelled, every download of this provider is abandoned and its lookups
    // throw tasks::OperationCancelled (the program quits). Never cancelled unless
    // its owner keeps a copy.
    tasks::CancellationToken cancellation = {};
  };

  // What the provider can say of a cell without fetching anything.
  enum class TileAvailability {
    inCache,      // in memory or a file in the cache folder
    missing,      // no tile: the server said so, or the cell lies outside SRTM's survey
    remote,       // to be downloaded
    inOtherForm,  // a file kept by hand (TileFileForms) to be read first; downloaded if it is no tile
  };

  // `cacheDirectory` is used as given; without one the cache lives in
  // defaultCacheDirectory(). The folder is created if missing; failure to create it
  // is ignored (cache writes then fail quietly and tiles are still returned).
  SRTMElevationProvider(std::optional<std::filesystem::path> cacheDirectory, std::shared_ptr<HttpClient> session);
  SRTMElevationProvider(std::optional<std::filesystem::path> cacheDirectory, std::shared_ptr<HttpClient> session,
                        Settings settings);
  ~SRTMElevationProvider() override;

  // Precondition: both coordinates finite (see SRTMCell::containing). Latitude 90
  // is read from the top row of N89, longitude 180 as -180.
  double elevationMeters(const GeoCoordinate& coordinate) override;
  // The same for every point: each tile the points fall in is found once, and the
  // points are then read from it without locking. Throws the first tile's failure.
  void elevationsMeters(std::span<const GeoCoordinate> coordinates, std::span<double> heightsMeters) override;

  TileAvailability availability(const SRTMCell& cell) const;

  // Makes sure the tile of `cell` is at hand before lookups need it: at once when it
  // is in the cache or known missing, else by downloading it (or waiting for the
  // download under way) as a lookup would, under `control`: its progress hears the
  // bytes of a download this call makes; once it says cancelled, the call throws
  // tasks::OperationCancelled, abandoning the download it makes (a download
  // another caller made goes on for that caller). Returns whether the cell has a
  // tile (false: it reads as 0 m). Throws what a lookup throws.
  bool ensureTile(const SRTMCell& cell, const HttpTransferControl& control);

  // Reads the tile of `cell` from a form kept by hand (availability() inOtherForm)
  // into the memory cache and as the provider's own file; false when no such file
  // holds the tile (each one that does not is set aside and noted, as an unusable
  // cache file is). Never downloads.
  bool readKeptTile(const SRTMCell& cell);

  // The tile's address: the tile server URL + the cell's remotePath().
  std::string remoteURL(const SRTMCell& cell) const;

  // The build's tile server (CMake cache variable VANTOREL_TILE_SERVER_URL).
  static std::string defaultTileServerURL();
  // $XDG_CACHE_HOME, else ~/.cache, else the temporary folder; + "Vantorel/ElevationCache".
  static std::filesystem::path defaultCacheDirectory();

  const std::filesystem::path& cacheDirectory() const;
  // Keys ("N34W118") of the tiles the server answered with 404, and of the cells
  // outside SRTM's survey that were looked up, during this provider's life, sorted
  // as text; those areas were read as sea level.
  std::vector<std::string> missingTileKeys() const;
  // The terrain samples answered during this provider's life and those that fell in
  // data gaps, per tile.
  DataGapCounts dataGapCounts() const;
  // The cache entries found unusable during this provider's life, each once, in the
  // order they were found.
  std::vector<UnusableCacheFile> unusableCacheFiles() const;
  // How many lookups are waiting, now, for a fetch another lookup makes: a fetch is
  // shared, so twenty lookups of a tile being downloaded are one fetch and nineteen
  // waiters. What a caller that must know the lookups have queued up waits on.
  int lookupsWaitingForAFetch() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vantorel
