#include "core/run/PathProfileRunner.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/elevation/SRTMCell.h"

namespace vantorel {

namespace {

// The cells of the points, a run of points in one cell added once.
void addCells(std::vector<SRTMCell>& cells, std::span<const GeoCoordinate> coordinates) {
  for (const GeoCoordinate& coordinate : coordinates) {
    const SRTMCell cell = SRTMCell::containing(coordinate);
    if (cells.empty() || !(cells.back() == cell)) {
      cells.push_back(cell);
    }
  }
}

void sortCells(std::vector<SRTMCell>& cells) {
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
}

// The source's heights, with the tiles of each lookup fetched first. A profile reads
// its path in one batch, so its tiles are fetched together, before any is read.
class FetchingFirst final : public ElevationProviding {
 public:
  FetchingFirst(const ElevationSource& source, const TileDownloadProgressCallback& onDownload,
                const tasks::CancellationToken& cancellation)
      : source_(source), onDownload_(onDownload), cancellation_(cancellation) {}

  double elevationMeters(const GeoCoordinate& coordinate) override {
    fetch({&coordinate, 1});
    return source_.provider->elevationMeters(coordinate);
  }

  void elevationsMeters(std::span<const GeoCoordinate> coordinates, std::span<double> heightsMeters) override {
    fetch(coordinates);
    source_.provider->elevationsMeters(coordinates, heightsMeters);
  }

 private:
  void fetch(std::span<const GeoCoordinate> coordinates) {
    std::vector<SRTMCell> cells;
    addCells(cells, coordinates);
    sortCells(cells);
    source_.prefetchTiles(cells, onDownload_, cancellation_);
    cancellation_.throwIfCancelled();
  }

  const ElevationSource& source_;
  const TileDownloadProgressCallback& onDownload_;
  const tasks::CancellationToken& cancellation_;
};

}  // namespace

PathProfile PathProfileRunner::run(const SiteParameters& parameters, const ModelSettings& modelSettings,
                                   const GeoCoordinate& destination,
                                   const AntennaOffsets& antenna,
                                   const TileDownloadProgressCallback& onDownload,
                                   const tasks::CancellationToken& cancellation) const {
  std::shared_ptr<ElevationProviding> terrain = source.provider;
  if (source.prefetchTiles) {
    terrain = std::make_shared<FetchingFirst>(source, onDownload, cancellation);
  }
  return calculator(std::move(terrain)).computeProfile(parameters, modelSettings, destination, antenna);
}

std::vector<std::string> PathProfileRunner::fetchTilesUnder(const SiteParameters& parameters,
                                                            std::span<const GeoCoordinate> destinations,
                                                            const TileDownloadProgressCallback& onDownload,
                                                            const tasks::CancellationToken& cancellation) const {
  if (!source.prefetchTiles) {
    return {};
  }
  const PathProfileCalculator paths = calculator(source.provider);
  std::vector<SRTMCell> cells;
  // Paths from one site cross few cells; the list is made distinct again whenever it
  // has grown well past its distinct size, so a million paths keep it short.
  std::size_t distinct = 0;
  for (const GeoCoordinate& destination : destinations) {
    cancellation.throwIfCancelled();
    try {
      addCells(cells, paths.pathCoordinates(parameters, destination));
    } catch (const PathProfileError&) {
      // No profile, so no tiles: the profile's own refusal is the caller's to meet.
    }
    if (cells.size() > 2 * distinct + 1024) {
      sortCells(cells);
      distinct = cells.size();
    }
  }
  sortCells(cells);
  std::vector<std::string> missing = source.prefetchTiles(cells, onDownload, cancellation);
  cancellation.throwIfCancelled();
  return missing;
}

PathProfile PathProfileRunner::runFetched(const SiteParameters& parameters, const ModelSettings& modelSettings,
                                          const GeoCoordinate& destination, const AntennaOffsets& antenna) const {
  return calculator(source.provider).computeProfile(parameters, modelSettings, destination, antenna);
}

PathProfileCalculator PathProfileRunner::calculator(std::shared_ptr<ElevationProviding> terrain) const {
  PathProfileCalculator made(std::move(terrain));
  made.bearingCount = bearingCount;
  made.samplesPerBearing = samplesPerBearing;
  made.direction = direction;
  made.stationSurroundings = stationSurroundings;
  return made;
}

}  // namespace vantorel
