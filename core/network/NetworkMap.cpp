#include "core/network/NetworkMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/geodesy/GeoMath.h"
#include "core/support/Precondition.h"

namespace vantorel {

namespace {

constexpr float none = std::numeric_limits<float>::quiet_NaN();

}  // namespace

float NetworkMap::margin(std::size_t cell) const {
  if (overlap[cell] < 2) {
    return SignalRaster::noDataValue;
  }
  // Both are floats, so their difference in double is exact; only the result rounds.
  return static_cast<float>(static_cast<double>(bestLevel[cell]) - static_cast<double>(secondLevel[cell]));
}

double cellAreaKm2(const SignalRasterLayout& layout, std::int64_t row) {
  const double centre = layout.site.latitude + static_cast<double>(layout.siteRow - row) * layout.cellHeightDegrees;
  const double north = GeoMath::degreesToRadians(centre + 0.5 * layout.cellHeightDegrees);
  const double south = GeoMath::degreesToRadians(centre - 0.5 * layout.cellHeightDegrees);
  const double radius = GeoMath::earthRadiusMeters;
  return radius * radius * GeoMath::degreesToRadians(layout.cellWidthDegrees) * (std::sin(north) - std::sin(south)) /
         1.0e6;
}

NetworkComposer::NetworkComposer(SignalRasterLayout layout, SignalUnit unit, std::vector<CoverageBand> bands,
                                 std::size_t siteCount) {
  VANTOREL_PRECONDITION(!bands.empty(), "a network's map needs the bands of its model");
  VANTOREL_PRECONDITION(siteCount <= std::numeric_limits<std::uint16_t>::max(), "too many sites for one map");
  reach_ = bands.front().minimumScore;
  const auto cells = static_cast<std::size_t>(layout.columnCount * layout.rowCount);
  map_.layout = layout;
  map_.unit = unit;
  map_.bestLevel.assign(cells, none);
  map_.secondLevel.assign(cells, none);
  map_.bestServer.assign(cells, 0);
  map_.overlap.assign(cells, 0);
  map_.sites.assign(siteCount, SiteAreas{std::vector<double>(bands.size(), 0.0), 0.0});
  map_.bands = std::move(bands);
  rowLocks_ = std::vector<std::mutex>(static_cast<std::size_t>((layout.rowCount + rowsPerLock - 1) / rowsPerLock));
}

void NetworkComposer::add(std::size_t siteIndex, const SiteRaster& raster) {
  const SignalRasterLayout& layout = map_.layout;
  const SignalRasterWindow& window = raster.window;
  VANTOREL_PRECONDITION(siteIndex < map_.sites.size(), "no such site in the network");
  VANTOREL_PRECONDITION(window.firstColumn >= 0 && window.firstRow >= 0 && window.columnCount >= 0 &&
                            window.rowCount >= 0 && window.firstColumn + window.columnCount <= layout.columnCount &&
                            window.firstRow + window.rowCount <= layout.rowCount &&
                            raster.values.size() == static_cast<std::size_t>(window.cellCount()),
                        "a site's raster must lie within the network's map");

  const std::size_t bandCount = map_.bands.size();
  // Per row of the window, how many of its cells reach each band: whole numbers, so
  // the site's areas come out the same however the rows are shared out.
  std::vector<std::int64_t> reachedCells(static_cast<std::size_t>(window.rowCount) * bandCount, 0);
  const auto server = static_cast<std::int32_t>(siteIndex + 1);

  // The window's rows in the map's blocks, each folded under its block's lock: sites
  // whose windows share no block fold at once, and the rows of one site side by side.
  const std::int64_t firstBlock = window.firstRow / rowsPerLock;
  const std::int64_t endBlock = (window.firstRow + window.rowCount + rowsPerLock - 1) / rowsPerLock;
  tbb::parallel_for(tbb::blocked_range<std::int64_t>(firstBlock, std::max(firstBlock, endBlock)), [&](const auto& blocks) {
    for (std::int64_t block = blocks.begin(); block != blocks.end(); ++block) {
      const std::int64_t beginRow = std::max(block * rowsPerLock, window.firstRow) - window.firstRow;
      const std::int64_t endRow = std::min((block + 1) * rowsPerLock, window.firstRow + window.rowCount) - window.firstRow;
      // The site's own counts need nothing of the others: before the lock.
      for (std::int64_t row = beginRow; row < endRow; ++row) {
        std::int64_t* counts = reachedCells.data() + static_cast<std::size_t>(row) * bandCount;
        for (std::int64_t column = 0; column < window.columnCount; ++column) {
          const float value = raster.value(column, row);
          if (value == SignalRaster::noDataValue || std::isnan(value)) continue;
          for (std::size_t band = 0; band < bandCount; ++band) {
            if (static_cast<double>(value) >= map_.bands[band].minimumScore) ++counts[band];
          }
        }
      }
      const std::lock_guard lock(rowLocks_[static_cast<std::size_t>(block)]);
      for (std::int64_t row = beginRow; row < endRow; ++row) {
        for (std::int64_t column = 0; column < window.columnCount; ++column) {
          const float value = raster.value(column, row);
          if (value == SignalRaster::noDataValue || std::isnan(value)) continue;
          const std::size_t cell = map_.cellIndex(window.firstColumn + column, window.firstRow + row);
          float& best = map_.bestLevel[cell];
          if (!(static_cast<double>(value) >= reach_)) {
            // Below every band: the best level where nobody reaches, and never above a
            // value that does reach.
            if (std::isnan(best) || value > best) best = value;
            continue;
          }
          ++map_.overlap[cell];
          std::int32_t& bestServer = map_.bestServer[cell];
          float& second = map_.secondLevel[cell];
          if (bestServer == 0) {
            best = value;
            bestServer = server;
          } else if (value > best || (value == best && server < bestServer)) {
            second = best;
            best = value;
            bestServer = server;
          } else if (std::isnan(second) || value > second) {
            second = value;
          }
        }
      }
    }
  });

  // The areas row by row, in the window's order: the same sum whatever the threads.
  std::vector<double>& areas = map_.sites[siteIndex].bandAreasKm2;
  for (std::int64_t row = 0; row < window.rowCount; ++row) {
    const double cellArea = cellAreaKm2(layout, window.firstRow + row);
    const std::int64_t* counts = reachedCells.data() + static_cast<std::size_t>(row) * bandCount;
    for (std::size_t band = 0; band < bandCount; ++band) {
      if (counts[band] > 0) areas[band] += static_cast<double>(counts[band]) * cellArea;
    }
  }
}

NetworkMap NetworkComposer::finish() && {
  const SignalRasterLayout& layout = map_.layout;
  // Cells counted per site a row at a time (the sites of the row noted as they come),
  // so a site's area is a whole number of cells times each row's cell.
  std::vector<std::int64_t> cellsInRow(map_.sites.size(), 0);
  std::vector<std::size_t> servedInRow;
  for (std::int64_t row = 0; row < layout.rowCount; ++row) {
    for (std::int64_t column = 0; column < layout.columnCount; ++column) {
      const std::int32_t server = map_.bestServer[map_.cellIndex(column, row)];
      if (server == 0) continue;
      const auto site = static_cast<std::size_t>(server - 1);
      if (cellsInRow[site]++ == 0) servedInRow.push_back(site);
    }
    const double cellArea = cellAreaKm2(layout, row);
    std::sort(servedInRow.begin(), servedInRow.end());
    for (const std::size_t site : servedInRow) {
      map_.sites[site].bestServerAreaKm2 += static_cast<double>(cellsInRow[site]) * cellArea;
      cellsInRow[site] = 0;
    }
    servedInRow.clear();
  }
  for (std::vector<float>* levels : {&map_.bestLevel, &map_.secondLevel}) {
    for (float& level : *levels) {
      if (std::isnan(level)) level = SignalRaster::noDataValue;
    }
  }
  return std::move(map_);
}

}  // namespace vantorel
