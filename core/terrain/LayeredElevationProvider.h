#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/elevation/ElevationSource.h"
#include "core/engine/ElevationProviding.h"
#include "core/terrain/ElevationFile.h"

namespace vantorel {

// Heights from elevation files in the order given, falling through to the next
// where one has none (outside it, or no data among the cells it would read), and
// after the last to `fallback` (the SRTM tiles). A batch goes through the files in
// turn, each asked only for the points still unanswered, and the rest goes to the
// fallback in one batch.
//
// Thread safety: any number of concurrent lookups, as its files and fallback allow.
class LayeredElevationProvider final : public ElevationProviding {
 public:
  // Precondition: fallback and every file not null.
  LayeredElevationProvider(std::vector<std::shared_ptr<const ElevationFile>> files,
                           std::shared_ptr<ElevationProviding> fallback);

  double elevationMeters(const GeoCoordinate& coordinate) override;
  void elevationsMeters(std::span<const GeoCoordinate> coordinates, std::span<double> heightsMeters) override;

  const std::vector<std::shared_ptr<const ElevationFile>>& files() const { return files_; }
  // The samples the files answered over the provider's life.
  std::uint64_t fileSampleCount() const { return fileSampleCount_.load(); }

 private:
  std::vector<std::shared_ptr<const ElevationFile>> files_;
  std::shared_ptr<ElevationProviding> fallback_;
  std::atomic<std::uint64_t> fileSampleCount_{0};
};

// `tiles` (the SRTM source) with `files` in front of it: the heights of a
// LayeredElevationProvider; a run prefetches only the tiles of cells that no file
// spans (ElevationFile::spans; the others are fetched when a file's gap needs
// them) and then reads the files' blocks under its disc (readBlocksUnder); the samples the files answered count among the terrain samples of the
// data-gap counts. Without files, `tiles` unchanged.
ElevationSource withElevationFiles(ElevationSource tiles, std::vector<std::shared_ptr<const ElevationFile>> files);

}  // namespace vantorel
