#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "core/engine/CoverageBand.h"
#include "core/engine/SignalGrid.h"
#include "core/raster/SignalRaster.h"

namespace vantorel {

// One site's signal map on a network's cells: the values its own map would take at
// those cells' centres (SignalResampler::resampleWindow), over the window of cells
// its circle covers. What a site contributes to the network's map, whether it was
// just computed or read back from a file of its own.
struct SiteRaster {
  SignalRasterWindow window;
  std::vector<float> values;  // the window's cells, row-major; SignalRaster::noDataValue where none

  // By the window's own column and row. No bounds checks.
  float value(std::int64_t column, std::int64_t row) const {
    return values[static_cast<std::size_t>(row * window.columnCount + column)];
  }
};

// What a network's map says of each site: the area its values reach in each band
// (at least the band's minimum score, so a weaker band's area holds the stronger
// ones') and the area where it is the best server, in km² of the cells' areas on
// the engine's spherical earth.
struct SiteAreas {
  std::vector<double> bandAreasKm2;  // in the order of the map's bands
  double bestServerAreaKm2 = 0.0;
};

// The composed map of a network, per cell of its layout (row-major, row 0 the
// northernmost). A site reaches a cell when its value there is at least the weakest
// band's minimum score (the cell is in that site's coverage at all).
// - best level: the highest value of any site (dBm, or % of clearance), NoData
//   where no site has one;
// - best server: the 1-based row of the site with the best level among those that
//   reach, the lowest row on a tie; 0 where none reaches;
// - overlap: how many sites reach;
// - margin over the next server: the best reaching value less the second best (0 on
//   a tie), NoData where fewer than two reach.
struct NetworkMap {
  SignalRasterLayout layout;
  SignalUnit unit = SignalUnit::dBm;
  std::vector<CoverageBand> bands;  // ascending strength
  std::vector<float> bestLevel;
  std::vector<float> secondLevel;  // the second best reaching value; NoData where fewer than two reach
  std::vector<std::int32_t> bestServer;
  std::vector<std::uint16_t> overlap;
  std::vector<SiteAreas> sites;  // by site, in the network's order

  std::size_t cellIndex(std::int64_t column, std::int64_t row) const {
    return static_cast<std::size_t>(row * layout.columnCount + column);
  }
  // NoData where fewer than two sites reach. No bounds checks.
  float margin(std::size_t cell) const;
};

// The area of one cell of `layout`'s row `row`, km²: the band of the sphere between
// the row's edges, as wide as a cell.
double cellAreaKm2(const SignalRasterLayout& layout, std::int64_t row);

// Builds a NetworkMap from the sites' rasters as they come, each folded into the
// map at once, so the map never needs more than its own cells and the raster in
// hand. The result depends on the rasters alone, not on the order they come in.
//
// Thread safety: add() may be called from several threads at once; it locks only the
// blocks of rows it folds into, so sites apart fold at once.
class NetworkComposer {
 public:
  // Every cell empty. `bands` in ascending strength (the run's); the weakest one's
  // minimum score is the reach. Preconditions: bands not empty, siteCount at most
  // 65535.
  NetworkComposer(SignalRasterLayout layout, SignalUnit unit, std::vector<CoverageBand> bands, std::size_t siteCount);

  // Folds in the raster of the site at 0-based `siteIndex`. Preconditions: the index
  // below siteCount and not added before; the raster's window within the layout.
  void add(std::size_t siteIndex, const SiteRaster& raster);

  // The map once every site is in (a site never added counts as reaching nowhere).
  NetworkMap finish() &&;

 private:
  // A lock per this many rows of the map.
  static constexpr std::int64_t rowsPerLock = 32;

  NetworkMap map_;
  double reach_;
  std::vector<std::mutex> rowLocks_;
};

}  // namespace vantorel
