#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/engine/CoverageBand.h"
#include "core/raster/SignalRaster.h"

namespace vantorel {

// Which band each cell of a signal map lies in: the strongest band whose threshold
// the cell's score meets (at or above it, the run's own rule), or none. Unlike the
// wedges, which reach to the farthest sample of a band on each bearing, this is the
// picture of every sample: a dead zone inside a band's reach is in no band here (or
// in a weaker one), as the signal map shows it.
//
// Thread safety: a value; classify() is pure.
struct BandRaster {
  // The cell of no band: weaker than the weakest band, or NoData.
  static constexpr std::uint8_t noBand = 0;

  SignalRasterLayout layout;
  // The result's bands by ascending strength (stably); a cell holding i + 1 lies in
  // bands[i]. At most 255 bands.
  std::vector<CoverageBand> bands;
  std::vector<std::uint8_t> cells;  // columnCount × rowCount, row-major, north row first

  // No bounds checks.
  std::uint8_t cell(std::int64_t column, std::int64_t row) const {
    return cells[static_cast<std::size_t>(row * layout.columnCount + column)];
  }

  // Precondition: at most 255 bands.
  static BandRaster classify(const SignalRaster& raster, std::span<const CoverageBand> bands);
};

// bands[i] ordered by ascending strength, stably: the order BandRaster numbers them.
std::vector<CoverageBand> bandsByStrength(std::span<const CoverageBand> bands);

// i + 1 for the strongest of `bandsAscending` (as bandsByStrength orders them) whose
// minimumScore `score` reaches, BandRaster::noBand for none and for NaN.
std::uint8_t bandIndexOf(double score, std::span<const CoverageBand> bandsAscending);

}  // namespace vantorel
