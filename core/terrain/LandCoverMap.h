#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/engine/StationSurroundings.h"
#include "core/geodesy/GeoCoordinate.h"
#include "core/terrain/Clutter.h"
#include "core/terrain/RasterFile.h"

namespace vantorel {

// A land-cover class file that does not read: what() names the file and the line.
class LandCoverClassesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which clutter each class of a land-cover raster stands for; a class it does not
// list is no clutter.
class LandCoverLegend {
 public:
  // ESA WorldCover's classes (CC BY 4.0): 10 tree cover and 95 mangroves are trees,
  // 50 built-up is urban, every other class (shrubland, grassland, cropland, bare
  // ground, snow, water, wetland, moss) no clutter.
  static LandCoverLegend worldCover();

  // The largest class file read; a legend has a few dozen classes.
  static constexpr std::size_t maximumFileBytes = 1024 * 1024;

  // A CSV file of `class,clutter` lines: a whole number, then a Clutter raw value
  // (none, suburban, urban, trees, denseUrban). A first line "class,clutter" is a
  // header; empty lines and lines starting with '#' are skipped. Throws
  // LandCoverClassesError "FILE: line N: ..." for a line that does not read, a class
  // given twice, a file with no class and one larger than maximumFileBytes (read no
  // further), std::filesystem::filesystem_error when it cannot be read.
  static LandCoverLegend readFile(const std::filesystem::path& path);
  // The same reading of a file's text; messages (and the legend's name) say
  // `sourceName` where readFile says the file.
  static LandCoverLegend parse(std::string_view text, const std::string& sourceName);

  Clutter clutterOf(std::int64_t landCoverClass) const;
  // Every class it lists, with its clutter.
  const std::map<std::int64_t, Clutter>& clutterByClass() const { return clutterByClass_; }
  // "ESA WorldCover", or the class file's name.
  const std::string& name() const { return name_; }
  bool isWorldCover() const { return worldCover_; }

 private:
  std::map<std::int64_t, Clutter> clutterByClass_;
  std::string name_;
  bool worldCover_ = false;
};

// A land-cover raster (any CRS GDAL and PROJ know): the class of the cell a point
// lies in, its nearest cell centre, read through the legend.
//
// Thread safety: immutable once opened; any number of concurrent reads.
class LandCoverMap {
 public:
  // Throws RasterFileError as openRasterFile does.
  static std::shared_ptr<const LandCoverMap> open(const std::filesystem::path& path, LandCoverLegend legend);
  LandCoverMap(std::shared_ptr<const RasterFile> raster, LandCoverLegend legend);

  const std::filesystem::path& path() const { return raster_->path(); }
  const LandCoverLegend& legend() const { return legend_; }

  // clutter[i] at coordinates[i]; none outside the raster and on its NoData cells.
  // Throws RasterFileError (unreadable) when a block cannot be read.
  // Precondition: both spans of one size.
  void clutterAt(std::span<const GeoCoordinate> coordinates, std::span<Clutter> clutter) const;

 private:
  std::shared_ptr<const RasterFile> raster_;
  LandCoverLegend legend_;
  std::array<double, 6> inverse_{};
};

// The receiving station's surroundings from a land-cover map: where the station
// stands in clutter with its antenna below the clutter's representative height R
// (HeightGainTerminalCorrection), the path is computed with the antenna at R and
// the correction's loss for the antenna's real height is added; at or above R, and
// without clutter, nothing changes.
class LandCoverClutter final : public StationSurroundings {
 public:
  explicit LandCoverClutter(std::shared_ptr<const LandCoverMap> map);

  void corrections(std::span<const GeoCoordinate> coordinates, double antennaHeightAGL, double frequencyMHz,
                   std::span<std::optional<StationCorrection>> corrections) const override;
  StationSurroundingsNote note() const override;

  const LandCoverMap& map() const { return *map_; }

 private:
  std::shared_ptr<const LandCoverMap> map_;
};

}  // namespace vantorel
