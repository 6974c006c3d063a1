#include "core/elevation/TilePrefetcher.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "core/elevation/TerrainUnavailableError.h"
#include "core/support/ErrorText.h"
#include "core/support/Precondition.h"

namespace vantorel {

namespace {

// The downloads of one prefetch and what has been said of them.
class DownloadTally {
 public:
  DownloadTally(const std::vector<SRTMCell>& cells, const TileDownloadProgressCallback& onProgress)
      : cells_(cells), tiles_(cells.size()), onProgress_(onProgress) {}

  void started(std::size_t index) { change(index, [](Tile& tile) { tile.started = true; }); }
  void finished(std::size_t index) { change(index, [](Tile& tile) { tile.finished = true; }); }
  void received(std::size_t index, std::uint64_t bytes, std::optional<std::uint64_t> total) {
    change(index, [bytes, total](Tile& tile) {
      tile.receivedBytes = bytes;
      tile.totalBytes = total;
    });
  }

 private:
  struct Tile {
    bool started = false;
    bool finished = false;
    std::uint64_t receivedBytes = 0;
    std::optional<std::uint64_t> totalBytes;
  };

  // The callback runs under the lock: one call at a time, in the order of the
  // changes, and never after the prefetch has returned.
  template <class Change>
  void change(std::size_t index, Change&& apply) {
    std::lock_guard lock(mutex_);
    apply(tiles_[index]);
    if (!onProgress_) {
      return;
    }
    const auto named = std::find_if(tiles_.begin(), tiles_.end(),
                                    [](const Tile& tile) { return tile.started && !tile.finished; });
    if (named == tiles_.end()) {
      return;
    }
    const auto number = static_cast<std::size_t>(named - tiles_.begin());
    TileDownloadProgress progress{cells_[number].key(), number + 1, tiles_.size(), named->receivedBytes,
                                  named->totalBytes};
    // A tile arrives in thousands of pieces; what is shown changes far less often.
    std::string text = progress.text();
    if (text != lastText_) {
      lastText_ = std::move(text);
      onProgress_(progress);
    }
  }

  const std::vector<SRTMCell>& cells_;
  std::mutex mutex_;
  std::vector<Tile> tiles_;
  const TileDownloadProgressCallback& onProgress_;
  std::string lastText_;
};

struct Failure {
  SRTMCell cell;
  std::string description;
};

std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& failure) {
    return errorText(failure);
  } catch (...) {
    return "An unexpected error occurred.";
  }
}

}  // namespace

TilePrefetcher::TilePrefetcher(std::shared_ptr<SRTMElevationProvider> provider, std::size_t parallelDownloads)
    : provider_(std::move(provider)), parallelDownloads_(parallelDownloads) {
  VANTOREL_PRECONDITION(provider_ != nullptr, "the prefetcher needs a provider");
  VANTOREL_PRECONDITION(parallelDownloads_ >= 1, "the prefetcher downloads at least one tile at a time");
}

std::vector<std::string> TilePrefetcher::prefetch(std::span<const SRTMCell> cells,
                                                  const TileDownloadProgressCallback& onProgress,
                                                  const tasks::CancellationToken& cancellation) const {
  cancellation.throwIfCancelled();
  std::vector<std::string> missing;
  std::vector<SRTMCell> remote;
  std::vector<SRTMCell> kept;
  for (const SRTMCell& cell : std::set<SRTMCell>(cells.begin(), cells.end())) {
    switch (provider_->availability(cell)) {
      case SRTMElevationProvider::TileAvailability::inCache:
        break;
      case SRTMElevationProvider::TileAvailability::missing:
        missing.push_back(cell.key());
        break;
      case SRTMElevationProvider::TileAvailability::remote:
        remote.push_back(cell);
        break;
      case SRTMElevationProvider::TileAvailability::inOtherForm:
        kept.push_back(cell);
        break;
    }
  }
  // Tiles kept by hand are read here, before the downloads; one that holds no tile
  // is set aside by the read and is then to be downloaded like the others.
  for (const SRTMCell& cell : kept) {
    cancellation.throwIfCancelled();
    switch (provider_->availability(cell)) {
      case SRTMElevationProvider::TileAvailability::inOtherForm:
        if (provider_->readKeptTile(cell)) break;
        [[fallthrough]];
      case SRTMElevationProvider::TileAvailability::remote:
        remote.push_back(cell);
        break;
      case SRTMElevationProvider::TileAvailability::missing:
        missing.push_back(cell.key());
        break;
      case SRTMElevationProvider::TileAvailability::inCache:
        break;
    }
  }

  DownloadTally tally(remote, onProgress);
  std::mutex outcomeMutex;
  std::vector<Failure> failures;
  bool abandoned = false;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t index = next++; index < remote.size() && !cancellation.isCancelled(); index = next++) {
      tally.started(index);
      HttpTransferControl control;
      control.isCancelled = [&cancellation] { return cancellation.isCancelled(); };
      control.onProgress = [&tally, index](std::uint64_t bytes, std::optional<std::uint64_t> total) {
        tally.received(index, bytes, total);
      };
      try {
        if (!provider_->ensureTile(remote[index], control)) {
          std::lock_guard lock(outcomeMutex);
          missing.push_back(remote[index].key());
        }
      } catch (const tasks::OperationCancelled&) {
        // The provider's own cancellation (the program quits) ends the run too.
        std::lock_guard lock(outcomeMutex);
        abandoned = true;
      } catch (...) {
        std::string description = describe(std::current_exception());
        std::lock_guard lock(outcomeMutex);
        failures.push_back({remote[index], std::move(description)});
      }
      tally.finished(index);
    }
  };

  // The calling thread is one of the downloaders; the others are threads of their
  // own, since a download blocks its thread for as long as the transfer lasts.
  {
    std::vector<std::jthread> helpers;
    const std::size_t helperCount = std::min(parallelDownloads_, remote.size());
    for (std::size_t i = 1; i < helperCount; ++i) {
      helpers.emplace_back(work);
    }
    work();
  }

  if (abandoned || cancellation.isCancelled()) {
    throw tasks::OperationCancelled();
  }
  if (!failures.empty()) {
    std::sort(failures.begin(), failures.end(), [](const Failure& a, const Failure& b) { return a.cell < b.cell; });
    std::vector<SRTMCell> failed;
    for (const Failure& failure : failures) {
      failed.push_back(failure.cell);
    }
    // The files of those tiles that were there and not used, each said why.
    std::vector<UnusableCacheFile> unused;
    for (const UnusableCacheFile& file : provider_->unusableCacheFiles()) {
      const std::string name = file.path.filename().string();
      const bool ofAFailedTile = std::any_of(failed.begin(), failed.end(), [&](const SRTMCell& cell) {
        const std::string key = cell.key();
        return name.size() >= key.size() &&
               std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                 return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
      });
      if (ofAFailedTile) {
        unused.push_back(file);
      }
    }
    throw TerrainUnavailableError(failures.front().description, std::move(failed), provider_->cacheDirectory(),
                                  std::move(unused));
  }
  std::sort(missing.begin(), missing.end());
  return missing;
}

}  // namespace vantorel
