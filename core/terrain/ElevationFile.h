#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "core/elevation/SRTMCell.h"
#include "core/geodesy/GeoCoordinate.h"
#include "core/terrain/RasterFile.h"

namespace vantorel {

// Ground heights from one elevation model file (a GeoTIFF, VRT, IMG, HGT ... that
// GDAL opens), in any coordinate reference system, heights in metres (a file in
// feet is converted).
//
// A height is read as an SRTM tile reads it: the point is taken into the file's
// CRS and the four nearest cell centres are interpolated bilinearly, in the same
// order of operations, each height of 0 or less counting as 0 m (the engine's
// sea level). A file whose cells lie on whole fractions of a degree in a
// geographic CRS is read with the very arithmetic of the tiles, the degree's
// integer part taken first, so a file on the SRTM grid gives the tiles' heights to
// the last bit. A point has no height here when it lies outside the cell centres,
// or when a cell that carries weight in its sum holds no data (the file's NoData,
// NaN, or a height no ground on Earth has: an infinity, or a NoData the file does
// not declare such as -3.4e38 or 32767); a cell on whose line the point lies carries
// none beyond it.
//
// Thread safety: immutable once opened; any number of concurrent reads.
class ElevationFile {
 public:
  // The heights ground has: Everest's summit is 8849 m high, the Challenger Deep
  // 10935 m deep. A cell beyond them, in metres, holds no data.
  static constexpr double highestGroundMeters = 9000.0;
  static constexpr double lowestGroundMeters = -11000.0;

  // Opens the file (openRasterFile) and checks it holds heights. Throws
  // RasterFileError as openRasterFile does, and unsupportedCells for heights in a
  // unit of no known length.
  static std::shared_ptr<const ElevationFile> open(const std::filesystem::path& path);
  explicit ElevationFile(std::shared_ptr<const RasterFile> raster);

  const std::filesystem::path& path() const { return raster_->path(); }

  // For every point not yet answered (answered[i] == 0): its height, metres, into
  // heightsMeters[i], and answered[i] set to 1, where this file has one. Blocks are
  // read through the raster's block cache, each once per call. Returns how many it
  // answered. Throws RasterFileError (unreadable) when a block cannot be read.
  // Precondition: the three spans of one size; coordinates finite.
  std::size_t readHeights(std::span<const GeoCoordinate> coordinates, std::span<double> heightsMeters,
                          std::span<std::uint8_t> answered) const;

  // Reads the blocks under the disc of `radiusMeters` around `center` (its bounding
  // box in the file's grid) side by side, so that a run over the disc finds them at
  // hand rather than each bearing waiting for the blocks the bearings beside it are
  // reading. Does nothing for a disc whose blocks would not stay in the block cache
  // together. Throws RasterFileError (unreadable) when a block cannot be read.
  void readBlocksUnder(const GeoCoordinate& center, double radiusMeters) const;

  // Whether every point of the 1° cell lies among the file's cell centres (whether
  // it holds data there is another matter): such a cell's SRTM tile is read only
  // for the file's gaps.
  bool spans(const SRTMCell& cell) const;

 private:
  struct Axis;
  struct Position;
  Position position(double x, double y) const;

  std::shared_ptr<const RasterFile> raster_;
  // The inverse geotransform: file coordinates to cell coordinates (corner based).
  std::array<double, 6> inverse_{};
  // Cells a degree along each axis of a geographic grid on whole fractions of one;
  // 0 elsewhere. And the column (row) of the cell centre at longitude (latitude) 0.
  std::int64_t columnsPerDegree_ = 0;
  std::int64_t columnAtZero_ = 0;
  std::int64_t rowsPerDegree_ = 0;
  std::int64_t rowAtZero_ = 0;
  double metresPerStoredUnit_ = 1.0;
};

}  // namespace vantorel
