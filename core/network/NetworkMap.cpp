#include "core/network/NetworkMap.h"

#include <cmath>
#include <limits>
#include <utility>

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

  // The site's own areas need nothing of the others: worked out before the lock.
  std::vector<double>& areas = map_.sites[siteIndex].bandAreasKm2;
  for (std::int64_t row = 0; row < window.rowCount; ++row) {
    const double cellArea = cellAreaKm2(layout, window.firstRow + row);
    for (std::int64_t column = 0; column < window.columnCount; ++column) {
      const float value = raster.value(column, row);
      if (value == SignalRaster::noDataValue || std::isnan(value)) continue;
      for (std::size_t band = 0; band < map_.bands.size(); ++band) {
        if (static_cast<double>(value) >= map_.bands[band].minimumScore) areas[band] += cellArea;
      }
    }
  }

  const auto server = static_cast<std::int32_t>(siteIndex + 1);
  const std::lock_guard lock(mutex_);
  for (std::int64_t row = 0; row < window.rowCount; ++row) {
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

NetworkMap NetworkComposer::finish() && {
  const SignalRasterLayout& layout = map_.layout;
  for (std::int64_t row = 0; row < layout.rowCount; ++row) {
    const double cellArea = cellAreaKm2(layout, row);
    for (std::int64_t column = 0; column < layout.columnCount; ++column) {
      const std::int32_t server = map_.bestServer[map_.cellIndex(column, row)];
      if (server > 0) map_.sites[static_cast<std::size_t>(server - 1)].bestServerAreaKm2 += cellArea;
    }
  }
  for (std::vector<float>* levels : {&map_.bestLevel, &map_.secondLevel}) {
    for (float& level : *levels) {
      if (std::isnan(level)) level = SignalRaster::noDataValue;
    }
  }
  return std::move(map_);
}

}  // namespace vantorel
