#include "core/elevation/SRTMElevationProvider.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/elevation/ElevationError.h"
#include "core/elevation/ElevationTile.h"
#include "core/elevation/GzipDecoder.h"
#include "core/elevation/TileFileForms.h"
#include "core/geodesy/GeoMath.h"
#include "core/support/Precondition.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Files.h"

#ifndef VANTOREL_DEFAULT_TILE_SERVER_URL
#error "VANTOREL_DEFAULT_TILE_SERVER_URL must be defined by the build"
#endif

namespace vantorel {

namespace fs = std::filesystem;

namespace {

// A download is inflated into at most this many bytes: the larger tile.
constexpr std::uint64_t largestTileBytes = ElevationTile::oneArcSecondFileBytes;

// Whether a body is markup, not a gzip stream (which starts with the byte 0x1f): a
// captive portal's login page or a proxy's error page answered with 200, after an
// optional UTF-8 byte-order mark and white space.
bool isWebPage(std::span<const std::uint8_t> body) {
  std::size_t at = 0;
  if (body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF) {
    at = 3;
  }
  while (at < body.size() && (body[at] == ' ' || body[at] == '\t' || body[at] == '\r' || body[at] == '\n')) {
    ++at;
  }
  return at < body.size() && body[at] == '<';
}

// ".bad-20250101T120000Z": the suffix of a cache entry moved aside now.
std::string setAsideSuffix() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, ".bad-%Y%m%dT%H%M%SZ", &utc);
  return text;
}

std::string describeType(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "it is a folder";
    case fs::file_type::fifo:
      return "it is a named pipe";
    case fs::file_type::character:
    case fs::file_type::block:
      return "it is a device";
    case fs::file_type::socket:
      return "it is a socket";
    default:
      return "it is not a regular file";
  }
}

std::string describeSize(std::uint64_t bytes) {
  if (bytes == 0) {
    return "it is empty";
  }
  return "it holds " + std::to_string(bytes) + " bytes, which is no SRTM tile (" +
         std::to_string(ElevationTile::threeArcSecondFileBytes) + " or " +
         std::to_string(ElevationTile::oneArcSecondFileBytes) + " bytes)";
}

// Why `path` could not be opened, when something is there; none when nothing is.
std::optional<std::string> describeOpenFailure(const fs::path& path, const fs::filesystem_error& failure) {
  std::error_code error;
  const fs::file_status entry = fs::symlink_status(path, error);
  if (entry.type() == fs::file_type::not_found) {
    return std::nullopt;
  }
  if (entry.type() == fs::file_type::symlink && failure.code() == std::errc::no_such_file_or_directory) {
    return "it is a link to nothing";
  }
  const fs::file_status target = fs::status(path, error);
  if (!error && target.type() != fs::file_type::regular && target.type() != fs::file_type::not_found) {
    return describeType(target.type());
  }
  return "it could not be opened (" + failure.code().message() + ")";
}

// The limits every tile download keeps to.
HttpRequestLimits downloadLimits(const SRTMElevationProvider::Settings& settings) {
  HttpRequestLimits limits;
  limits.deadline = settings.downloadTimeout;
  limits.minimumSpeed = HttpRequestLimits::MinimumSpeed{settings.minimumDownloadBytesPerSecond,
                                                        settings.slowDownloadWindow};
  limits.maximumBodyBytes = settings.maximumDownloadBytes;
  return limits;
}

// "64 MB" for a whole number of MiB, else the bytes.
std::string byteSize(std::uint64_t bytes) {
  constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
  return bytes % mebibyte == 0 ? std::to_string(bytes / mebibyte) + " MB" : std::to_string(bytes) + " bytes";
}

// The transport's own text, or for a download a limit ended, which tile and which
// limit, in the provider's own units.
std::string describeTransportFailure(const std::string& tileKey, const HttpTransportError& error,
                                     const SRTMElevationProvider::Settings& settings) {
  switch (error.limit()) {
    case HttpTransportError::Limit::deadline:
      return tileKey + " did not arrive within " + std::to_string(settings.downloadTimeout.count()) + " s";
    case HttpTransportError::Limit::minimumSpeed:
      return tileKey + " arrived slower than " + std::to_string(settings.minimumDownloadBytesPerSecond) +
             " bytes per second for " + std::to_string(settings.slowDownloadWindow.count()) + " s";
    case HttpTransportError::Limit::maximumBodyBytes:
      return tileKey + " was larger than " + byteSize(settings.maximumDownloadBytes) + ", which no tile is";
    case HttpTransportError::Limit::none:
      break;
  }
  return error.what();
}

}  // namespace

struct SRTMElevationProvider::State {
  // A found tile; none: the server has no such tile, read as 0 m.
  using Outcome = std::optional<ElevationTile>;

  struct CachedTile {
    ElevationTile tile;
    std::list<SRTMCell>::iterator recency;
  };
  // One fetch of a tile, from the disk cache or else the server. Waiters hold copies
  // of `outcome`; the table holds the record so that a settled entry can be told
  // apart from a newer one under the same key.
  struct Fetch {
    std::promise<Outcome> promise;
    std::shared_future<Outcome> outcome = promise.get_future().share();
  };
  struct Download {
    ElevationTile tile;
    memory::PageBuffer bytes;  // the decompressed .hgt content, for the disk cache
  };
  // A tile of one batch and what the batch read from it.
  struct BatchTile {
    SRTMCell cell;
    bool found = false;
    Outcome tile;
    std::uint64_t gapSamples = 0;
  };

  fs::path cacheDirectory;
  std::shared_ptr<HttpClient> session;
  Settings settings;

  // Guards everything below but terrainSampleCount. Never held while a tile is read,
  // downloaded, decoded or written, nor while waiting for a fetch.
  mutable std::mutex mutex;
  std::unordered_map<SRTMCell, CachedTile> memoryCache;
  std::list<SRTMCell> recencyOrder;  // most recently used first
  std::uint64_t memoryCacheBytes = 0;
  std::unordered_set<SRTMCell> knownMissingTiles;
  std::unordered_map<SRTMCell, std::shared_ptr<Fetch>> inFlightFetches;
  // Tiles whose unusable cache entry could not be moved aside: fetched from the
  // server only, so the entry is neither read nor reported again.
  std::unordered_set<SRTMCell> unusableCacheEntries;
  std::vector<UnusableCacheFile> unusableCacheFiles;
  std::map<SRTMCell, std::uint64_t> gapSampleCounts;
  std::atomic<std::uint64_t> terrainSampleCount{0};
  mutable std::atomic<int> lookupsWaitingForAFetch{0};

  fs::path cacheFile(const SRTMCell& cell) const { return cacheDirectory / cell.fileName(); }
  std::string remoteURL(const SRTMCell& cell) const { return settings.tileServerURL + cell.remotePath(); }

  // Caller holds `mutex`.
  const ElevationTile* cachedTile(const SRTMCell& cell) {
    const auto found = memoryCache.find(cell);
    if (found == memoryCache.end()) {
      return nullptr;
    }
    recencyOrder.splice(recencyOrder.begin(), recencyOrder, found->second.recency);
    return &found->second.tile;
  }

  // Caller holds `mutex`. Keeps the tiles within the memory limit by dropping the
  // least recently used ones (the disk cache gives them back), but never the tile
  // being stored, so a limit below one tile still serves the current tile. A batch
  // still reading a dropped tile keeps its samples alive until it ends.
  void storeTile(const SRTMCell& cell, const ElevationTile& tile) {
    if (cachedTile(cell) != nullptr) {
      return;
    }
    recencyOrder.push_front(cell);
    memoryCache.emplace(cell, CachedTile{tile, recencyOrder.begin()});
    memoryCacheBytes += tile.sampleBytes();
    while (memoryCacheBytes > settings.memoryCacheLimitBytes && recencyOrder.size() > 1) {
      const auto oldest = memoryCache.find(recencyOrder.back());
      memoryCacheBytes -= oldest->second.tile.sampleBytes();
      memoryCache.erase(oldest);
      recencyOrder.pop_back();
    }
  }

  // Caller holds `mutex`.
  void removeFetch(const SRTMCell& cell, const std::shared_ptr<Fetch>& fetch) {
    const auto entry = inFlightFetches.find(cell);
    if (entry != inFlightFetches.end() && entry->second == fetch) {
      inFlightFetches.erase(entry);
    }
  }

  // The caller's cancellation or the provider's own (Settings::cancellation).
  bool isCancelled(const HttpTransferControl& control) const {
    return settings.cancellation.isCancelled() || (control.isCancelled && control.isCancelled());
  }

  // Fills in every tile of a batch: those in memory or known missing, and the rest
  // through fetches, under `control`. Each round takes the lock once: it settles
  // what memory answers, then claims a tile nobody is fetching yet and fetches it
  // on this thread, or else waits for a fetch under way. Claiming before waiting
  // lets the tiles of a run load side by side: every bearing starts in the site's
  // tile, and a batch that waited for it first would start no other fetch meanwhile.
  // A fetch waits for nothing but the disk and the HTTP response, so it cannot be
  // starved by the lookups that block on its outcome, whatever the worker pool's
  // size.
  void resolveTiles(std::vector<BatchTile>& tiles, const HttpTransferControl& control) {
    for (;;) {
      BatchTile* claimed = nullptr;
      std::shared_ptr<Fetch> fetch;
      bool readDisk = true;
      BatchTile* waiting = nullptr;
      std::shared_future<Outcome> outcome;
      {
        std::lock_guard lock(mutex);
        for (BatchTile& entry : tiles) {
          if (entry.found) {
            continue;
          }
          if (const ElevationTile* tile = cachedTile(entry.cell)) {
            entry.tile = *tile;
            entry.found = true;
          } else if (knownMissingTiles.contains(entry.cell)) {
            entry.found = true;
          } else if (const auto found = inFlightFetches.find(entry.cell); found != inFlightFetches.end()) {
            if (waiting == nullptr) {
              waiting = &entry;
              outcome = found->second->outcome;
            }
          } else if (claimed == nullptr) {
            claimed = &entry;
            fetch = std::make_shared<Fetch>();
            inFlightFetches.emplace(entry.cell, fetch);
            readDisk = !unusableCacheEntries.contains(entry.cell);
          }
        }
      }
      if (claimed != nullptr) {
        claimed->tile = runFetch(claimed->cell, fetch, readDisk, control);
        claimed->found = true;
      } else if (waiting != nullptr) {
        if (std::optional<Outcome> tile = waitForFetch(outcome, control)) {
          waiting->tile = std::move(*tile);
          waiting->found = true;
        }
      } else {
        return;
      }
    }
  }

  // The outcome of someone else's fetch; none when its caller went away before it
  // ended, so that this one, still wanting the tile, starts over with a fetch of its
  // own. A cancelled waiter stops waiting and throws tasks::OperationCancelled; the
  // fetch goes on for the others.
  std::optional<Outcome> waitForFetch(const std::shared_future<Outcome>& outcome,
                                      const HttpTransferControl& control) const {
    {
      struct Waiting {
        std::atomic<int>& count;
        explicit Waiting(std::atomic<int>& c) : count(c) { ++count; }
        ~Waiting() { --count; }
      } waiting(lookupsWaitingForAFetch);
      while (outcome.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (isCancelled(control)) {
          throw tasks::OperationCancelled();
        }
      }
    }
    try {
      return outcome.get();
    } catch (const tasks::OperationCancelled&) {
      if (isCancelled(control)) {
        throw tasks::OperationCancelled();
      }
      return std::nullopt;
    } catch (const ElevationError& error) {
      // Each waiter throws a copy of its own rather than the one stored object,
      // which the other waiters' threads are rethrowing and catching at the same
      // time.
      throw ElevationError(error);
    }
  }

  // Runs a fetch without the lock and settles it: the tile goes to the memory cache
  // (a 404 to the missing tiles) before the waiters are released. A downloaded
  // tile's cache file is written after that, the settled entry staying in the table
  // meanwhile, so a lookup that finds the tile already dropped from memory takes it
  // from the entry instead of downloading it again.
  Outcome runFetch(const SRTMCell& cell, const std::shared_ptr<Fetch>& fetch, bool readDisk,
                   const HttpTransferControl& control) {
    Outcome tile;
    std::optional<Download> download;
    try {
      if (readDisk) {
        tile = loadCacheFile(cell);
      }
      if (!tile) {
        // Only after the cache folder, so that a tile the user put there is used.
        if (cell.isInSRTMCoverage()) {
          download = downloadTile(cell, control);
        }
        if (!download) {
          {
            std::lock_guard lock(mutex);
            knownMissingTiles.insert(cell);
            removeFetch(cell, fetch);
          }
          fetch->promise.set_value(std::nullopt);
          return std::nullopt;
        }
        tile = download->tile;
      }
    } catch (const ElevationError& error) {
      settleFailure(cell, fetch);
      // A copy of its own, as every waiter throws (see waitForFetch()).
      throw ElevationError(error);
    } catch (...) {
      settleFailure(cell, fetch);
      throw;
    }
    {
      std::lock_guard lock(mutex);
      storeTile(cell, *tile);
      if (!download) {
        removeFetch(cell, fetch);
      }
    }
    fetch->promise.set_value(tile);
    if (download) {
      const bool written = writeCacheFile(cell, download->bytes);
      download.reset();
      std::lock_guard lock(mutex);
      removeFetch(cell, fetch);
      if (written) {
        unusableCacheEntries.erase(cell);
      }
    }
    return tile;
  }

  // Called inside a handler: the failure being handled is every waiter's.
  void settleFailure(const SRTMCell& cell, const std::shared_ptr<Fetch>& fetch) {
    {
      std::lock_guard lock(mutex);
      removeFetch(cell, fetch);
    }
    fetch->promise.set_exception(std::current_exception());
  }

  // The tile in the cache folder, mapped (a file this provider wrote) or read
  // straight into the tile's own storage and swapped there; none when there is no
  // usable file (an unusable one is set aside).
  // Opened without blocking and examined before a byte is read, so a pipe or a
  // device under the name never holds the fetch.
  Outcome loadCacheFile(const SRTMCell& cell) {
    const fs::path path = cacheFile(cell);
    std::optional<files::ReadOnlyFile> file;
    try {
      file.emplace(path);
    } catch (const fs::filesystem_error& error) {
      if (const std::optional<std::string> problem = describeOpenFailure(path, error)) {
        setAside(cell, path, *problem);
        return std::nullopt;
      }
      return loadOtherForm(cell);
    }
    if (file->type() != fs::file_type::regular) {
      setAside(cell, path, describeType(file->type()));
      return std::nullopt;
    }
    const std::uint64_t byteCount = file->size();
    if (!ElevationTile::isSRTMFileSize(byteCount)) {
      setAside(cell, path, describeSize(byteCount));
      return std::nullopt;
    }
    if (file->isReadOnlyForAll()) {
      // A file this provider wrote (writeCacheFile) is mapped where it lies and its
      // samples converted as they are read: only the pages a run touches are ever
      // brought in, and nothing is copied. The provider never changes such a file in
      // place (a new download replaces it by a rename, and the mapping keeps the old
      // one), and nobody else may write to it. Any other file (tiles put there by
      // hand, or by an older version) could be shortened by its writer while mapped,
      // and a read of a page it lost would end the process (SIGBUS): it is copied
      // into memory as it is opened.
      try {
        const std::shared_ptr<const std::uint8_t[]> mapped = file->mapWhole();
        file.reset();
        return ElevationTile::overBigEndianData(cell.southLatitudeDegrees(), cell.westLongitudeDegrees(), mapped,
                                                {mapped.get(), static_cast<std::size_t>(byteCount)});
      } catch (const fs::filesystem_error&) {
        // Not mappable (a file system without mappings): read as any other file.
      }
    }
    memory::PageBuffer bytes(static_cast<std::size_t>(byteCount), memory::PageBuffer::Pages::huge);
    try {
      file->readExactly({bytes.data(), bytes.size()});
    } catch (const fs::filesystem_error& error) {
      file.reset();
      setAside(cell, path, "it could not be read (" + error.code().message() + ")");
      return std::nullopt;
    }
    file.reset();
    return ElevationTile::fromBigEndianDataInPlace(cell.southLatitudeDegrees(), cell.westLongitudeDegrees(),
                                                   std::move(bytes));
  }

  // The tile from a form a user keeps it in (lower case, .hgt.gz, .hgt.zip) when the
  // provider's own file is not there; written into the cache as the provider's own,
  // so that later runs and the relief find it. A form that holds no tile is set
  // aside as an unusable file is, and the next one tried.
  Outcome loadOtherForm(const SRTMCell& cell) {
    for (const TileFileForms::Candidate& candidate : TileFileForms::presentIn(cacheDirectory, cell)) {
      try {
        memory::PageBuffer bytes = TileFileForms::read(candidate, cell, settings.maximumDownloadBytes);
        std::optional<ElevationTile> tile =
            ElevationTile::fromRawBigEndianData(cell.southLatitudeDegrees(), cell.westLongitudeDegrees(), bytes);
        writeCacheFile(cell, {bytes.data(), bytes.size()});
        return tile;
      } catch (const TileFileForms::UnusableTileFile& error) {
        setAside(cell, candidate.path, error.what());
      }
    }
    return std::nullopt;
  }

  // Moves an unusable cache entry aside and notes it; when it cannot be moved, the
  // tile is fetched from the server only from now on.
  void setAside(const SRTMCell& cell, const fs::path& path, std::string problem) {
    UnusableCacheFile record{path, std::move(problem), files::moveAside(path, setAsideSuffix())};
    std::lock_guard lock(mutex);
    if (!record.movedTo) {
      unusableCacheEntries.insert(cell);
    }
    unusableCacheFiles.push_back(std::move(record));
  }

  // The tile from the server; none when it has no such tile (404). Throws
  // tasks::OperationCancelled, abandoning the transfer, once `control` or the
  // provider is cancelled; its progress hears the bytes as they arrive.
  std::optional<Download> downloadTile(const SRTMCell& cell, const HttpTransferControl& control) {
    if (isCancelled(control)) {
      throw tasks::OperationCancelled();
    }
    const HttpTransferControl transfer{[this, &control] { return isCancelled(control); }, control.onProgress,
                                       downloadLimits(settings)};
    HttpResponse response;
    try {
      response = session->get(remoteURL(cell), transfer);
    } catch (const HttpTransportError& error) {
      throw ElevationError::network(describeTransportFailure(cell.key(), error, settings));
    }
    // Nothing is decoded or written for a caller who has gone.
    if (isCancelled(control)) {
      throw tasks::OperationCancelled();
    }
    if (!response.statusCode) {
      throw ElevationError::network("bad server response");
    }
    if (*response.statusCode == 404) {
      return std::nullopt;
    }
    if (*response.statusCode != 200) {
      throw ElevationError::badServerResponse(*response.statusCode);
    }
    if (isWebPage(response.body)) {
      throw ElevationError::webPage();
    }
    // Never inflated past the larger tile: a small body may unfold into gigabytes.
    memory::PageBuffer bytes = GzipDecoder::decompress(response.body, static_cast<std::int64_t>(largestTileBytes));
    response.body = {};
    if (!ElevationTile::isSRTMFileSize(bytes.size())) {
      throw ElevationError::unexpectedTileSize(static_cast<std::int64_t>(bytes.size()));
    }
    // Built into a tile of its own, so the waiters have it before the big-endian
    // bytes are written to the disk cache.
    std::optional<ElevationTile> tile =
        ElevationTile::fromRawBigEndianData(cell.southLatitudeDegrees(), cell.westLongitudeDegrees(), bytes);
    return Download{std::move(*tile), std::move(bytes)};
  }

  // Writes a downloaded tile to the disk cache; false when it was not written. An
  // entry left under the name that is not a regular file (one that could not be
  // moved aside) is neither written through nor replaced. A new tile never replaces
  // one that another process (on another machine sharing the folder) wrote since:
  // a reader of that one is never cut off, and the two are the same tile.
  bool writeCacheFile(const SRTMCell& cell, std::span<const std::uint8_t> bytes) const {
    const fs::path path = cacheFile(cell);
    std::error_code error;
    const fs::file_type existing = fs::symlink_status(path, error).type();
    if (existing != fs::file_type::not_found && existing != fs::file_type::regular) {
      return false;
    }
    try {
      bool placed = true;
      if (existing == fs::file_type::not_found) {
        placed = files::AtomicFile(path).commitUnlessPresent(bytes);
      } else {
        files::writeFileAtomically(path, bytes);
      }
      if (!placed) {
        // Another process's copy of the same tile, which it makes read-only itself.
        return fs::is_regular_file(fs::symlink_status(path, error));
      }
      // Read-only, as the mark of a file this provider wrote and nobody changes in
      // place: loadCacheFile maps such files instead of copying them.
      std::error_code ignored;
      fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                      fs::perm_options::replace, ignored);
      return true;
    } catch (const std::exception&) {
      // A cache that cannot be written only costs a download next time.
      return false;
    }
  }

  // Adds a batch's samples and gaps to the counts.
  void countSamples(const std::vector<BatchTile>& tiles, std::size_t sampleCount) {
    terrainSampleCount.fetch_add(sampleCount);
    if (std::none_of(tiles.begin(), tiles.end(), [](const BatchTile& entry) { return entry.gapSamples > 0; })) {
      return;
    }
    std::lock_guard lock(mutex);
    for (const BatchTile& entry : tiles) {
      if (entry.gapSamples > 0) {
        gapSampleCounts[entry.cell] += entry.gapSamples;
      }
    }
  }
};

SRTMElevationProvider::SRTMElevationProvider(std::optional<fs::path> cacheDirectory,
                                             std::shared_ptr<HttpClient> session)
    : SRTMElevationProvider(std::move(cacheDirectory), std::move(session), Settings{}) {}

SRTMElevationProvider::SRTMElevationProvider(std::optional<fs::path> cacheDirectory,
                                             std::shared_ptr<HttpClient> session, Settings settings)
    : state_(std::make_unique<State>()) {
  VANTOREL_PRECONDITION(session != nullptr, "the elevation provider needs an HTTP client");
  state_->cacheDirectory = cacheDirectory ? std::move(*cacheDirectory) : defaultCacheDirectory();
  state_->session = std::move(session);
  state_->settings = std::move(settings);
  // Failure is ignored: later cache writes then fail quietly and tiles still arrive.
  files::createDirectories(state_->cacheDirectory);
  files::removeStaleTemporaryFiles(state_->cacheDirectory, files::staleTemporaryFileAge);
}

SRTMElevationProvider::~SRTMElevationProvider() = default;

double SRTMElevationProvider::elevationMeters(const GeoCoordinate& coordinate) {
  double height = 0.0;
  elevationsMeters({&coordinate, 1}, {&height, 1});
  return height;
}

void SRTMElevationProvider::elevationsMeters(std::span<const GeoCoordinate> coordinates,
                                             std::span<double> heightsMeters) {
  VANTOREL_PRECONDITION(coordinates.size() == heightsMeters.size(), "one height per coordinate");
  State& state = *state_;
  // The batch's tiles (a path crosses a few at most) and each point's place among
  // them; the point before usually lies in the same tile.
  std::vector<State::BatchTile> tiles;
  std::vector<std::uint32_t> tileOfPoint(coordinates.size());
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    const SRTMCell cell = SRTMCell::containing(coordinates[i]);
    std::size_t index = i > 0 ? tileOfPoint[i - 1] : 0;
    if (index >= tiles.size() || !(tiles[index].cell == cell)) {
      index = 0;
      while (index < tiles.size() && !(tiles[index].cell == cell)) {
        ++index;
      }
      if (index == tiles.size()) {
        tiles.push_back(State::BatchTile{cell, false, std::nullopt, 0});
      }
    }
    tileOfPoint[i] = static_cast<std::uint32_t>(index);
  }

  state.resolveTiles(tiles, HttpTransferControl{});

  // The tiles are immutable and this batch holds them: no lock from here on.
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    State::BatchTile& entry = tiles[tileOfPoint[i]];
    if (!entry.tile) {
      heightsMeters[i] = 0.0;
      continue;
    }
    const ElevationTile::Reading reading =
        entry.tile->readElevation(coordinates[i].latitude, GeoMath::canonicalLongitude(coordinates[i].longitude));
    heightsMeters[i] = reading.heightMeters;
    entry.gapSamples += reading.readVoid ? 1 : 0;
  }
  state.countSamples(tiles, coordinates.size());
}

std::string SRTMElevationProvider::remoteURL(const SRTMCell& cell) const { return state_->remoteURL(cell); }

std::string SRTMElevationProvider::defaultTileServerURL() { return VANTOREL_DEFAULT_TILE_SERVER_URL; }

fs::path SRTMElevationProvider::defaultCacheDirectory() {
  const fs::path base = files::userCacheDirectory().value_or(files::temporaryDirectory());
  return base / "Vantorel" / "ElevationCache";
}

const fs::path& SRTMElevationProvider::cacheDirectory() const { return state_->cacheDirectory; }

std::vector<std::string> SRTMElevationProvider::missingTileKeys() const {
  std::vector<std::string> keys;
  {
    std::lock_guard lock(state_->mutex);
    for (const SRTMCell& cell : state_->knownMissingTiles) {
      keys.push_back(cell.key());
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

SRTMElevationProvider::TileAvailability SRTMElevationProvider::availability(const SRTMCell& cell) const {
  const State& state = *state_;
  {
    std::lock_guard lock(state.mutex);
    if (state.memoryCache.contains(cell)) {
      return TileAvailability::inCache;
    }
    if (state.knownMissingTiles.contains(cell)) {
      return TileAvailability::missing;
    }
    if (state.unusableCacheEntries.contains(cell)) {
      return cell.isInSRTMCoverage() ? TileAvailability::remote : TileAvailability::missing;
    }
  }
  // A file there that is no tile will be set aside and the tile downloaded.
  std::error_code error;
  const fs::path file = state.cacheFile(cell);
  const fs::file_status status = fs::status(file, error);
  if (!error && status.type() == fs::file_type::regular) {
    const std::uintmax_t size = fs::file_size(file, error);
    if (!error && ElevationTile::isSRTMFileSize(size)) {
      return TileAvailability::inCache;
    }
  } else if (status.type() == fs::file_type::not_found && !TileFileForms::presentIn(state.cacheDirectory, cell).empty()) {
    return TileAvailability::inOtherForm;
  }
  return cell.isInSRTMCoverage() ? TileAvailability::remote : TileAvailability::missing;
}

bool SRTMElevationProvider::ensureTile(const SRTMCell& cell, const HttpTransferControl& control) {
  std::vector<State::BatchTile> tiles{State::BatchTile{cell, false, std::nullopt, 0}};
  state_->resolveTiles(tiles, control);
  return tiles.front().tile.has_value();
}

bool SRTMElevationProvider::readKeptTile(const SRTMCell& cell) {
  State& state = *state_;
  std::optional<ElevationTile> tile = state.loadOtherForm(cell);
  if (!tile) {
    return false;
  }
  std::lock_guard lock(state.mutex);
  state.storeTile(cell, *tile);
  return true;
}

int SRTMElevationProvider::lookupsWaitingForAFetch() const { return state_->lookupsWaitingForAFetch.load(); }

DataGapCounts SRTMElevationProvider::dataGapCounts() const {
  DataGapCounts counts;
  std::lock_guard lock(state_->mutex);
  for (const auto& [cell, gapSamples] : state_->gapSampleCounts) {
    counts.gapSampleCountByTileKey.emplace(cell.key(), gapSamples);
  }
  counts.terrainSampleCount = state_->terrainSampleCount.load();
  return counts;
}

std::vector<UnusableCacheFile> SRTMElevationProvider::unusableCacheFiles() const {
  std::lock_guard lock(state_->mutex);
  return state_->unusableCacheFiles;
}

}  // namespace vantorel
