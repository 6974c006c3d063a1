#include "core/run/PathProfileRunner.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/elevation/SRTMCell.h"

namespace vantorel {

namespace {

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
    for (const GeoCoordinate& coordinate : coordinates) {
      cells.push_back(SRTMCell::containing(coordinate));
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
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
  PathProfileCalculator calculator(std::move(terrain));
  calculator.bearingCount = bearingCount;
  calculator.samplesPerBearing = samplesPerBearing;
  calculator.direction = direction;
  calculator.stationSurroundings = stationSurroundings;
  return calculator.computeProfile(parameters, modelSettings, destination, antenna);
}

}  // namespace vantorel
