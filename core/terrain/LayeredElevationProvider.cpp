/*
 * Answers height lookups from a list of files first and from a fallback source for whatever they
 * leave open. A batch passes through the files with one shared array of flags, which decides what
 * the next file and finally the fallback are asked for. withElevationFiles wraps an existing
 * source the same way, replacing its provider and wrapping its preparation and counting functions
 * around the old ones. The sample counter is atomic because lookups may run side by side.
 */
#include "core/terrain/LayeredElevationProvider.h"

#include <algorithm>
#include <utility>

#include "core/support/Precondition.h"

namespace vantorel {

LayeredElevationProvider::LayeredElevationProvider(std::vector<std::shared_ptr<const ElevationFile>> files,
                                                   std::shared_ptr<ElevationProviding> fallback)
    : files_(std::move(files)), fallback_(std::move(fallback)) {
  VANTOREL_PRECONDITION(fallback_ != nullptr, "the elevation files need a source behind them");
  VANTOREL_PRECONDITION(std::none_of(files_.begin(), files_.end(), [](const auto& file) { return file == nullptr; }),
                        "every elevation file is a file");
}

// Goes through the batch lookup with spans of one element, so single and batched lookups follow
// the same order of sources and both are counted.
double LayeredElevationProvider::elevationMeters(const GeoCoordinate& coordinate) {
  double height = 0.0;
  elevationsMeters({&coordinate, 1}, {&height, 1});
  return height;
}

void LayeredElevationProvider::elevationsMeters(std::span<const GeoCoordinate> coordinates,
                                                std::span<double> heightsMeters) {
  VANTOREL_PRECONDITION(coordinates.size() == heightsMeters.size(), "one height per coordinate");
  std::vector<std::uint8_t> answered(coordinates.size(), 0);
  std::size_t answeredCount = 0;
  // The order of the list is the order of preference: a point flagged by an earlier file is passed
  // over by later ones.
  for (const auto& file : files_) {
    if (answeredCount == coordinates.size()) {
      break;
    }
    answeredCount += file->readHeights(coordinates, heightsMeters, answered);
  }
  // Counted before the fallback is asked, so these samples stay counted even if the fallback
  // throws.
  fileSampleCount_.fetch_add(answeredCount);
  if (answeredCount == coordinates.size()) {
    return;
  }
  // With no point answered, the caller's spans go straight to the fallback and no copies are made.
  if (answeredCount == 0) {
    fallback_->elevationsMeters(coordinates, heightsMeters);
    return;
  }
  std::vector<GeoCoordinate> rest;
  rest.reserve(coordinates.size() - answeredCount);
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    if (!answered[i]) {
      rest.push_back(coordinates[i]);
    }
  }
  std::vector<double> restHeights(rest.size(), 0.0);
  fallback_->elevationsMeters(rest, restHeights);
  std::size_t next = 0;
  // Walks the points in the order they were gathered, so next stays in step. With flags 1, 0, 1,
  // 0, 0 the fallback gets points 1, 3 and 4, and its heights 0, 1 and 2 go back to those places.
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    if (!answered[i]) {
      heightsMeters[i] = restHeights[next++];
    }
  }
}

ElevationSource withElevationFiles(ElevationSource tiles, std::vector<std::shared_ptr<const ElevationFile>> files) {
  if (files.empty()) {
    return tiles;
  }
  // The files are copied rather than moved, because the functions below capture the list too.
  auto layered = std::make_shared<LayeredElevationProvider>(files, tiles.provider);
  ElevationSource source = tiles;
  source.provider = layered;
  // A source that has no prefetch function keeps none, so callers can still tell by testing it.
  if (tiles.prefetchTiles) {
    source.prefetchTiles = [prefetch = tiles.prefetchTiles, files](std::span<const SRTMCell> cells,
                                                                   const TileDownloadProgressCallback& onProgress,
                                                                   const tasks::CancellationToken& cancellation) {
      std::vector<SRTMCell> uncovered;
      for (const SRTMCell& cell : cells) {
        // One file must span the whole cell by itself; two files that each cover half of it do not
        // spare its tile.
        if (std::none_of(files.begin(), files.end(), [&cell](const auto& file) { return file->spans(cell); })) {
          uncovered.push_back(cell);
        }
      }
      return prefetch(uncovered, onProgress, cancellation);
    };
  }
  // Set even when the source had no such function, since the files' blocks still need reading; the
  // old one runs first if there is one.
  source.prepareDisc = [prepare = tiles.prepareDisc, files](const GeoCoordinate& center, double radiusMeters) {
    if (prepare) {
      prepare(center, radiusMeters);
    }
    for (const auto& file : files) {
      file->readBlocksUnder(center, radiusMeters);
    }
  };
  // Holding layered by shared pointer keeps the counter alive as long as this function. The count
  // runs over the provider's life and is added to a fresh result each time, so repeated calls do
  // not add it twice.
  source.dataGapCounts = [counts = tiles.dataGapCounts, layered] {
    DataGapCounts gaps = counts ? counts() : DataGapCounts{};
    gaps.terrainSampleCount += layered->fileSampleCount();
    return gaps;
  };
  return source;
}

}  // namespace vantorel
