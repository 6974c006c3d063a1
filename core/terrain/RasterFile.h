#pragma once

// The one door to raster files (elevation models, land cover): what a file's grid
// is, its blocks of cells, and the way from WGS 84 to its own coordinates. GDAL
// stands behind it, in the GDAL module (core/gdal/GdalModule.h,
// module/GdalRasterFile.cpp), and nothing else in the program sees GDAL for these
// files.

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel {

// Why a raster file cannot be used: what() names the file and the reason, as the
// user reads it ("terrain.tif: it has no coordinate reference system").
class RasterFileError : public std::runtime_error {
 public:
  enum class Reason {
    cannotOpen,          // no raster GDAL can open (missing, unreadable, another kind of file)
    noCoordinateSystem,  // no CRS, or no georeferencing to place its cells
    severalBands,        // more than one band, and none chosen
    unsupportedCells,    // cells that are no real numbers, or heights in a unit of no length
    unreadable,          // a block could not be read while a run used the file
  };

  RasterFileError(Reason reason, const std::filesystem::path& path, const std::string& detail)
      : std::runtime_error(path.string() + ": " + detail), reason_(reason), path_(path) {}

  Reason reason() const { return reason_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  Reason reason_;
  std::filesystem::path path_;
};

// The type of a block's samples in memory, as the file stores them.
enum class RasterSampleType { uint8, int16, uint16, int32, uint32, float32, float64 };

// What a single-band raster is. The cells' place is GDAL's affine geotransform: the
// corner of cell (column c, row r) lies at x = t[0] + c t[1] + r t[2],
// y = t[3] + c t[4] + r t[5] in the file's CRS, so the centre of that cell is at
// (c + 0.5, r + 0.5) in those terms.
struct RasterGrid {
  std::int64_t columnCount = 0;
  std::int64_t rowCount = 0;
  std::array<double, 6> geoTransform{0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  // The file's natural blocks (tiles or strips): the unit read from disk.
  std::int64_t blockColumnCount = 1;  // cells across one block
  std::int64_t blockRowCount = 1;     // cells down one block
  RasterSampleType sampleType = RasterSampleType::float64;
  // A stored value that means "no data"; NaN is no data whatever this says.
  std::optional<double> noDataValue;
  // A stored value v means v × scale + offset in the file's unit, which is
  // metresPerUnit metres (1 for metres, 0.3048 for feet): the band's unit, else the
  // vertical CRS's, else metres. None for a unit of no length we know, named in
  // unitName; only heights use it.
  double scale = 1.0;
  double offset = 0.0;
  std::optional<double> metresPerUnit = 1.0;
  std::string unitName;
  // Whether the file's coordinates are WGS 84 longitude and latitude already (no
  // transformation, and heights read with the arithmetic of SRTM tiles).
  bool isWGS84Geographic = false;
  // Whether its coordinates are longitude and latitude of any datum.
  bool isGeographic = false;
};

// One block of cells, kept in memory for as long as the value lives: blockRowCount
// rows of blockColumnCount samples of the grid's sampleType (cells past the grid's
// edge in a last block hold nothing of use).
struct RasterBlock {
  std::shared_ptr<const void> samples;
  RasterSampleType sampleType = RasterSampleType::float64;
  std::int64_t columnCount = 0;

  // Sample (column, row) of the block, converted to a double as stored. Not checked.
  double at(std::int64_t column, std::int64_t row) const {
    const std::int64_t index = row * columnCount + column;
    switch (sampleType) {
      case RasterSampleType::uint8:
        return static_cast<const std::uint8_t*>(samples.get())[index];
      case RasterSampleType::int16:
        return static_cast<const std::int16_t*>(samples.get())[index];
      case RasterSampleType::uint16:
        return static_cast<const std::uint16_t*>(samples.get())[index];
      case RasterSampleType::int32:
        return static_cast<const std::int32_t*>(samples.get())[index];
      case RasterSampleType::uint32:
        return static_cast<const std::uint32_t*>(samples.get())[index];
      case RasterSampleType::float32:
        return static_cast<const float*>(samples.get())[index];
      case RasterSampleType::float64:
        return static_cast<const double*>(samples.get())[index];
    }
    return 0.0;
  }
};

// An open single-band raster file.
//
// Thread safety: every member may be called from any number of threads at once.
// Blocks are read through GDAL's block cache, several files' worth of threads at a
// time (each block belongs to one of a few datasets of the file, so it is read
// once); a block handed out stays in memory, and is read without any lock, until its
// last copy goes.
class RasterFile {
 public:
  virtual ~RasterFile() = default;

  virtual const std::filesystem::path& path() const = 0;
  virtual const RasterGrid& grid() const = 0;

  // The block in block column `blockColumn`, block row `blockRow`. Throws
  // RasterFileError (unreadable) when the file fails to give it.
  // Precondition: both within the grid's blocks.
  virtual RasterBlock block(std::int64_t blockColumn, std::int64_t blockRow) const = 0;

  // How many blocks block() keeps at hand at once (the ones handed out last), within
  // the block cache: more are read again when asked for after.
  virtual std::uint64_t heldBlockLimit() const = 0;

  // WGS 84 longitudes and latitudes (degrees), to the file's own x and y in place.
  // A point the transformation cannot take becomes NaN. Does nothing for a file
  // whose coordinates are WGS 84 longitude and latitude (isWGS84Geographic).
  // Precondition: both spans of one size.
  virtual void fromWGS84(std::span<double> longitudeToX, std::span<double> latitudeToY) const = 0;
};

// The inverse of a geotransform: (x, y) in the file's CRS to (column, row) in cell
// units from the grid's corner, [0] + [1] x + [2] y and [3] + [4] x + [5] y; none for
// one that puts every cell on a line.
inline std::optional<std::array<double, 6>> inverseGeoTransform(const std::array<double, 6>& t) {
  const double determinant = t[1] * t[5] - t[2] * t[4];
  if (!(determinant != 0.0) || !std::isfinite(determinant)) {
    return std::nullopt;
  }
  return std::array<double, 6>{(t[2] * t[3] - t[0] * t[5]) / determinant, t[5] / determinant, -t[2] / determinant,
                               (-t[1] * t[3] + t[0] * t[4]) / determinant, -t[4] / determinant,
                               t[1] / determinant};
}

// The cells of one batch of lookups, each block fetched once: a path crosses a few
// dozen at most, and a point mostly lies in the block of the one before, which is
// then found without a division. Not shared between threads.
class RasterBlockReader {
 public:
  explicit RasterBlockReader(const RasterFile& raster) : raster_(raster), grid_(raster.grid()) {}

  // The stored value of cell (column, row). Precondition: a cell of the grid.
  double at(std::int64_t column, std::int64_t row) {
    const Held& held = holding(column, row);
    return held.block.at(column - held.firstColumn, row - held.firstRow);
  }

  // The four cells (column0, row0), (column1, row0), (column0, row1), (column1,
  // row1), in that order, as at() reads them. Precondition: cells of the grid.
  void four(std::int64_t column0, std::int64_t row0, std::int64_t column1, std::int64_t row1, double (&out)[4]) {
    const Held& held = holding(column0, row0);
    if (!contains(held, column1, row1)) {
      out[0] = at(column0, row0);
      out[1] = at(column1, row0);
      out[2] = at(column0, row1);
      out[3] = at(column1, row1);
      return;
    }
    const std::int64_t width = held.block.columnCount;
    const std::int64_t north = (row0 - held.firstRow) * width;
    const std::int64_t south = (row1 - held.firstRow) * width;
    const std::int64_t west = column0 - held.firstColumn;
    const std::int64_t east = column1 - held.firstColumn;
    const auto read = [&](const auto* samples) {
      out[0] = samples[north + west];
      out[1] = samples[north + east];
      out[2] = samples[south + west];
      out[3] = samples[south + east];
    };
    const void* samples = held.block.samples.get();
    switch (held.block.sampleType) {
      case RasterSampleType::uint8:
        return read(static_cast<const std::uint8_t*>(samples));
      case RasterSampleType::int16:
        return read(static_cast<const std::int16_t*>(samples));
      case RasterSampleType::uint16:
        return read(static_cast<const std::uint16_t*>(samples));
      case RasterSampleType::int32:
        return read(static_cast<const std::int32_t*>(samples));
      case RasterSampleType::uint32:
        return read(static_cast<const std::uint32_t*>(samples));
      case RasterSampleType::float32:
        return read(static_cast<const float*>(samples));
      case RasterSampleType::float64:
        return read(static_cast<const double*>(samples));
    }
  }

 private:
  struct Held {
    std::int64_t firstColumn;
    std::int64_t firstRow;
    RasterBlock block;
  };

  bool contains(const Held& held, std::int64_t column, std::int64_t row) const {
    return static_cast<std::uint64_t>(column - held.firstColumn) <
               static_cast<std::uint64_t>(grid_.blockColumnCount) &&
           static_cast<std::uint64_t>(row - held.firstRow) < static_cast<std::uint64_t>(grid_.blockRowCount);
  }

  const Held& holding(std::int64_t column, std::int64_t row) {
    if (last_ < blocks_.size() && contains(blocks_[last_], column, row)) {
      return blocks_[last_];
    }
    const std::int64_t firstColumn = column / grid_.blockColumnCount * grid_.blockColumnCount;
    const std::int64_t firstRow = row / grid_.blockRowCount * grid_.blockRowCount;
    last_ = 0;
    while (last_ < blocks_.size() &&
           (blocks_[last_].firstColumn != firstColumn || blocks_[last_].firstRow != firstRow)) {
      ++last_;
    }
    if (last_ == blocks_.size()) {
      blocks_.push_back(Held{firstColumn, firstRow,
                             raster_.block(firstColumn / grid_.blockColumnCount, firstRow / grid_.blockRowCount)});
    }
    return blocks_[last_];
  }

  const RasterFile& raster_;
  const RasterGrid& grid_;
  std::vector<Held> blocks_;
  std::size_t last_ = 0;
};

// Opens `path` through GDAL. Throws RasterFileError: cannotOpen (what GDAL said),
// noCoordinateSystem (no CRS, no georeferencing), severalBands (more than one band;
// none at all is cannotOpen), unsupportedCells (complex, signed 8-bit or 64-bit
// integer cells); cannotOpen too when the GDAL module cannot be loaded, saying why.
std::shared_ptr<const RasterFile> openRasterFile(const std::filesystem::path& path);

}  // namespace vantorel
