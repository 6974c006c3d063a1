#pragma once

// The one door to raster files (elevation models, land cover): what a file's grid
// is, its blocks of cells, and the way from WGS 84 to its own coordinates. GDAL
// stands behind it (GdalRasterFile.cpp) and nothing else in the program sees GDAL
// for these files, so the reading can move into a module of its own without the
// readers above noticing.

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
// Blocks are read through GDAL's block cache, one at a time per file; a block handed
// out stays in memory, and is read without any lock, until its last copy goes.
class RasterFile {
 public:
  virtual ~RasterFile() = default;

  virtual const std::filesystem::path& path() const = 0;
  virtual const RasterGrid& grid() const = 0;

  // The block in block column `blockColumn`, block row `blockRow`. Throws
  // RasterFileError (unreadable) when the file fails to give it.
  // Precondition: both within the grid's blocks.
  virtual RasterBlock block(std::int64_t blockColumn, std::int64_t blockRow) const = 0;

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
// dozen at most, and a point mostly lies in the block of the one before. Not shared
// between threads.
class RasterBlockReader {
 public:
  explicit RasterBlockReader(const RasterFile& raster) : raster_(raster), grid_(raster.grid()) {}

  // The stored value of cell (column, row). Precondition: a cell of the grid.
  double at(std::int64_t column, std::int64_t row) {
    const std::int64_t blockColumn = column / grid_.blockColumnCount;
    const std::int64_t blockRow = row / grid_.blockRowCount;
    if (last_ >= blocks_.size() || blocks_[last_].column != blockColumn || blocks_[last_].row != blockRow) {
      last_ = 0;
      while (last_ < blocks_.size() && (blocks_[last_].column != blockColumn || blocks_[last_].row != blockRow)) {
        ++last_;
      }
      if (last_ == blocks_.size()) {
        blocks_.push_back(Held{blockColumn, blockRow, raster_.block(blockColumn, blockRow)});
      }
    }
    return blocks_[last_].block.at(column - blockColumn * grid_.blockColumnCount,
                                   row - blockRow * grid_.blockRowCount);
  }

 private:
  struct Held {
    std::int64_t column;
    std::int64_t row;
    RasterBlock block;
  };
  const RasterFile& raster_;
  const RasterGrid& grid_;
  std::vector<Held> blocks_;
  std::size_t last_ = 0;
};

// Opens `path` through GDAL. Throws RasterFileError: cannotOpen (what GDAL said),
// noCoordinateSystem (no CRS, no georeferencing), severalBands (more than one band;
// none at all is cannotOpen), unsupportedCells (complex, signed 8-bit or 64-bit
// integer cells).
std::shared_ptr<const RasterFile> openRasterFile(const std::filesystem::path& path);

}  // namespace vantorel
