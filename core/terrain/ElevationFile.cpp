#include "core/terrain/ElevationFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/geodesy/GeoMath.h"
#include "core/support/Precondition.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace vantorel {

namespace {

// Threads reading a disc's blocks before a run (readBlocksUnder).
constexpr int blockReaderCount = 8;

// The engine's reading of a height, as for the SRTM tiles: at or below 0 m it is
// sea level, so a path never dips below 0 m.
inline double engineHeightMeters(double meters) { return meters <= 0.0 ? 0.0 : meters; }

// Cells a degree for a cell size of `degrees`, when that is a whole number (within
// rounding of the file's own decimal arithmetic); 0 otherwise.
std::int64_t wholeCellsPerDegree(double degrees) {
  if (!(degrees > 0.0) || !(degrees <= 1.0)) {
    return 0;
  }
  const double perDegree = 1.0 / degrees;
  const double whole = std::round(perDegree);
  return std::abs(perDegree - whole) <= 1e-9 * whole ? static_cast<std::int64_t>(whole) : 0;
}

// The whole number `value` is within a millionth of a cell of; none otherwise.
std::optional<std::int64_t> wholeCells(double value) {
  const double whole = std::round(value);
  if (!(std::abs(value - whole) <= 1e-6) || std::abs(whole) > 9.0e15) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(whole);
}

}  // namespace

// Where a point falls among the cell centres: the cell at or before it on each axis
// and the fraction of the way to the next.
struct ElevationFile::Position {
  bool inside = false;
  std::int64_t column0 = 0;
  std::int64_t row0 = 0;
  double fx = 0.0;
  double fy = 0.0;
};

std::shared_ptr<const ElevationFile> ElevationFile::open(const std::filesystem::path& path) {
  return std::make_shared<const ElevationFile>(openRasterFile(path));
}

ElevationFile::ElevationFile(std::shared_ptr<const RasterFile> raster) : raster_(std::move(raster)) {
  VANTOREL_PRECONDITION(raster_ != nullptr, "an elevation file needs a raster");
  const RasterGrid& grid = raster_->grid();
  if (!grid.metresPerUnit) {
    throw RasterFileError(RasterFileError::Reason::unsupportedCells, raster_->path(),
                          "its heights are in \"" + grid.unitName + "\", which is no unit of length");
  }
  metresPerStoredUnit_ = *grid.metresPerUnit;
  const std::array<double, 6>& t = grid.geoTransform;
  const std::optional<std::array<double, 6>> inverse = inverseGeoTransform(t);
  if (!inverse) {
    throw RasterFileError(RasterFileError::Reason::noCoordinateSystem, raster_->path(),
                          "its geotransform places every cell on one line");
  }
  inverse_ = *inverse;

  if (grid.isGeographic && t[2] == 0.0 && t[4] == 0.0) {
    const std::int64_t columns = wholeCellsPerDegree(t[1]);
    const std::int64_t rows = wholeCellsPerDegree(-t[5]);
    if (columns > 0 && rows > 0) {
      // The centres of column 0 and row 0, in cells from longitude and latitude 0.
      const std::optional<std::int64_t> firstColumn = wholeCells((t[0] + 0.5 * t[1]) * static_cast<double>(columns));
      const std::optional<std::int64_t> firstRow = wholeCells((t[3] + 0.5 * t[5]) * static_cast<double>(rows));
      if (firstColumn && firstRow) {
        columnsPerDegree_ = columns;
        columnAtZero_ = -*firstColumn;
        rowsPerDegree_ = rows;
        rowAtZero_ = *firstRow;
      }
    }
  }
}

ElevationFile::Position ElevationFile::position(double x, double y) const {
  const RasterGrid& grid = raster_->grid();
  Position at;
  double columnIndex = 0.0;
  double rowIndex = 0.0;
  if (columnsPerDegree_ > 0) {
    // As ElevationTile reads a tile: the whole degree first, then the cells within
    // it, truncated and held to the degree's cells in floating point.
    const double m = static_cast<double>(columnsPerDegree_);
    const double westDegree = std::floor(x);
    const double columnWithin = (x - westDegree) * m;
    const double column0 = std::max(std::min(std::trunc(columnWithin), m), 0.0);
    at.fx = columnWithin - column0;
    const double n = static_cast<double>(rowsPerDegree_);
    const double southDegree = std::floor(y);
    const double rowWithin = ((southDegree - y) + 1.0) * n;
    const double row0 = std::max(std::min(std::trunc(rowWithin), n), 0.0);
    at.fy = rowWithin - row0;
    if (!(std::abs(westDegree) <= 1.0e6 && std::abs(southDegree) <= 1.0e6)) {
      return at;
    }
    columnIndex = column0 + westDegree * m + static_cast<double>(columnAtZero_);
    rowIndex = row0 + static_cast<double>(rowAtZero_) - (southDegree + 1.0) * n;
  } else {
    const double column = (inverse_[0] + inverse_[1] * x + inverse_[2] * y) - 0.5;
    const double row = (inverse_[3] + inverse_[4] * x + inverse_[5] * y) - 0.5;
    columnIndex = std::floor(column);
    rowIndex = std::floor(row);
    at.fx = column - columnIndex;
    at.fy = row - rowIndex;
  }
  // NaN (a point the transformation could not take) fails these too.
  const double lastColumn = static_cast<double>(grid.columnCount - (at.fx != 0.0 ? 2 : 1));
  const double lastRow = static_cast<double>(grid.rowCount - (at.fy != 0.0 ? 2 : 1));
  if (!(columnIndex >= 0.0 && columnIndex <= lastColumn && rowIndex >= 0.0 && rowIndex <= lastRow)) {
    return at;
  }
  at.inside = true;
  at.column0 = static_cast<std::int64_t>(columnIndex);
  at.row0 = static_cast<std::int64_t>(rowIndex);
  return at;
}

std::size_t ElevationFile::readHeights(std::span<const GeoCoordinate> coordinates, std::span<double> heightsMeters,
                                       std::span<std::uint8_t> answered) const {
  VANTOREL_PRECONDITION(coordinates.size() == heightsMeters.size() && coordinates.size() == answered.size(),
                        "one height and one mark per coordinate");
  const RasterGrid& grid = raster_->grid();
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    if (!answered[i]) {
      pending.push_back(i);
    }
  }
  if (pending.empty()) {
    return 0;
  }
  std::vector<double> xs(pending.size());
  std::vector<double> ys(pending.size());
  for (std::size_t p = 0; p < pending.size(); ++p) {
    // Longitude 180 is read as -180, as the tiles read it.
    xs[p] = GeoMath::canonicalLongitude(coordinates[pending[p]].longitude);
    ys[p] = coordinates[pending[p]].latitude;
  }
  raster_->fromWGS84(xs, ys);

  const auto storedMeters = [this, &grid](double stored) {
    return ((stored * grid.scale) + grid.offset) * metresPerStoredUnit_;
  };
  const auto isNoData = [&grid, &storedMeters](double stored) {
    const double height = storedMeters(stored);
    return std::isnan(stored) || (grid.noDataValue && stored == *grid.noDataValue) ||
           !(height >= lowestGroundMeters && height <= highestGroundMeters);
  };
  const auto meters = [&storedMeters](double stored) { return engineHeightMeters(storedMeters(stored)); };
  RasterBlockReader blocks(*raster_);
  std::size_t count = 0;
  for (std::size_t p = 0; p < pending.size(); ++p) {
    const Position at = position(xs[p], ys[p]);
    if (!at.inside) {
      continue;
    }
    // A cell across a line the point lies on carries no weight and is not read.
    const std::int64_t column1 = at.fx != 0.0 ? at.column0 + 1 : at.column0;
    const std::int64_t row1 = at.fy != 0.0 ? at.row0 + 1 : at.row0;
    double cells[4];
    blocks.four(at.column0, at.row0, column1, row1, cells);
    const double sNW = cells[0];
    const double sNE = cells[1];
    const double sSW = cells[2];
    const double sSE = cells[3];
    if (isNoData(sNW) || isNoData(sNE) || isNoData(sSW) || isNoData(sSE)) {
      continue;
    }
    const double fx = at.fx;
    const double fy = at.fy;
    // The tiles' order of operations (ElevationTile::interpolatedElevation).
    const double north = (1.0 - fx) * meters(sNW) + fx * meters(sNE);
    const double south = (1.0 - fx) * meters(sSW) + fx * meters(sSE);
    heightsMeters[pending[p]] = (1.0 - fy) * north + fy * south;
    answered[pending[p]] = 1;
    ++count;
  }
  return count;
}

void ElevationFile::readBlocksUnder(const GeoCoordinate& center, double radiusMeters) const {
  // The disc's rim in the file's cells, a polygon close enough to the disc for
  // choosing blocks: a block row takes the blocks between the rim's leftmost and
  // rightmost points within the row.
  constexpr int rimPoints = 180;
  std::vector<double> xs;
  std::vector<double> ys;
  for (int i = 0; i < rimPoints; ++i) {
    const GeoCoordinate point = GeoMath::destination(center, 360.0 * i / rimPoints, radiusMeters);
    xs.push_back(GeoMath::canonicalLongitude(point.longitude));
    ys.push_back(point.latitude);
  }
  raster_->fromWGS84(xs, ys);
  const RasterGrid& grid = raster_->grid();
  std::vector<std::pair<double, double>> rim;  // (column, row)
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double column = inverse_[0] + inverse_[1] * xs[i] + inverse_[2] * ys[i];
    const double row = inverse_[3] + inverse_[4] * xs[i] + inverse_[5] * ys[i];
    if (!std::isfinite(column) || !std::isfinite(row)) {
      return;  // a disc the file's CRS cannot hold whole: its blocks are read as the run comes to them
    }
    rim.emplace_back(column, row);
  }
  const std::int64_t blockRows = (grid.rowCount + grid.blockRowCount - 1) / grid.blockRowCount;
  const std::int64_t blockColumns = (grid.columnCount + grid.blockColumnCount - 1) / grid.blockColumnCount;
  std::vector<std::pair<std::int64_t, std::int64_t>> blocks;  // (block column, block row)
  for (std::int64_t blockRow = 0; blockRow < blockRows; ++blockRow) {
    const double top = static_cast<double>(blockRow * grid.blockRowCount);
    const double bottom = top + static_cast<double>(grid.blockRowCount);
    double left = std::numeric_limits<double>::infinity();
    double right = -left;
    for (std::size_t i = 0; i < rim.size(); ++i) {
      const auto [x0, y0] = rim[i];
      const auto [x1, y1] = rim[(i + 1) % rim.size()];
      if (y0 >= top && y0 <= bottom) {
        left = std::min(left, x0);
        right = std::max(right, x0);
      }
      for (const double edge : {top, bottom}) {
        if ((y0 - edge) * (y1 - edge) < 0.0) {
          const double x = x0 + (x1 - x0) * ((edge - y0) / (y1 - y0));
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    if (!(left <= right) || right < 0.0 || left >= static_cast<double>(grid.columnCount)) {
      continue;
    }
    const std::int64_t first = static_cast<std::int64_t>(std::max(left, 0.0)) / grid.blockColumnCount;
    const std::int64_t last = std::min(static_cast<std::int64_t>(right) / grid.blockColumnCount, blockColumns - 1);
    for (std::int64_t blockColumn = first; blockColumn <= last; ++blockColumn) {
      blocks.emplace_back(blockColumn, blockRow);
    }
  }
  if (blocks.size() > raster_->heldBlockLimit()) {
    return;
  }
  // Several readers at once, for compressed files above all: decompressing is the
  // work that spreads; memory new to the process is faulted in at about one pace.
  tbb::task_arena readers(blockReaderCount);
  readers.execute([&] {
    tbb::parallel_for(std::size_t{0}, blocks.size(),
                      [&](std::size_t index) { raster_->block(blocks[index].first, blocks[index].second); });
  });
}

bool ElevationFile::spans(const SRTMCell& cell) const {
  // A 9 × 9 lattice over the cell, edges included: enough for any file not much
  // smaller than a cell, whose edges bend little across one.
  constexpr int steps = 8;
  std::vector<double> xs;
  std::vector<double> ys;
  for (int i = 0; i <= steps; ++i) {
    for (int j = 0; j <= steps; ++j) {
      xs.push_back(static_cast<double>(cell.westLongitudeDegrees()) + static_cast<double>(i) / steps);
      ys.push_back(static_cast<double>(cell.southLatitudeDegrees()) + static_cast<double>(j) / steps);
    }
  }
  for (double& x : xs) {
    x = GeoMath::canonicalLongitude(x);
  }
  raster_->fromWGS84(xs, ys);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (!position(xs[i], ys[i]).inside) {
      return false;
    }
  }
  return true;
}

}  // namespace vantorel
