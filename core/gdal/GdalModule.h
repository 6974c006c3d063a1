#pragma once

// Everything the program asks of GDAL, behind one small interface, and the module
// that holds it. GDAL and the hundred-odd libraries it brings take tens of
// milliseconds and megabytes to load, which a run that writes no raster and reads
// no raster file would pay for nothing; so GDAL lives in the shared module
// "vantorel-gdal.so" (core/gdal/module/), which is loaded the first time one of these
// is called and kept for the process's life. Its callers are the raster writers
// (core/export) and the reader of their GeoTIFFs, the band areas traced for GeoJSON and KML, the network's KML (which
// takes its sites' KML apart with GDAL's XML parser), the zipped tiles of the
// elevation cache and the raster files of core/terrain; none of them sees GDAL.
//
// The module is looked for as every module of the installation is
// (modules::moduleCandidates): the build tree's for a program run from the build
// tree, then the installation's "vantorel" folder under its library folder, found
// from the program's own folder, then at the configured install prefix.
//
// Thread safety: gdalModule() may be called from any number of threads at once (the
// first call loads); so may every member of the module, each on files of its own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geodesy/GeoCoordinate.h"
#include "core/raster/SignalColorRamp.h"
#include "core/raster/SignalRaster.h"
#include "core/terrain/RasterFile.h"

namespace vantorel {

// The module could not be loaded: what() names the files tried, or the loader's
// own reason ("the GDAL module could not be loaded: …").
class GdalModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One band of a Float32 GeoTIFF. `values` gives the band's cells, row-major, north
// row first: its own, or `scratch` filled (sized to the cells) and given back, so a
// band worked out per cell needs one buffer for all the bands.
struct GeoTIFFBand {
  std::function<std::span<const float>(std::vector<float>& scratch)> values;
  std::string description;
  std::string unit;
  std::vector<std::pair<std::string, std::string>> metadata;
};

// A GeoTIFF over a layout's cells in EPSG:4326, longitude first: DEFLATE-compressed
// 256 × 256 tiles, several bands stored band after band, every band's NoData
// `noDataValue`, the dataset's metadata items in the order given.
struct GeoTIFFImage {
  SignalRasterLayout layout;
  float noDataValue = SignalRaster::noDataValue;
  std::vector<std::pair<std::string, std::string>> metadata;
  std::vector<GeoTIFFBand> bands;
};

// One area of equal cells traced from a raster: the cells' value, and its rings as
// GDAL traces them (the outer ring first, then its holes), each without the point
// that repeats its first.
struct TracedArea {
  int value = 0;
  std::vector<std::vector<GeoCoordinate>> rings;
};

// A node of an XML tree as GDAL's XML parser (CPL's) reads it: an element (value:
// its name, children: its attributes, then what it holds), an attribute (value: its
// name, one text child: its value), text, a comment, or a literal (<!DOCTYPE …>).
struct XmlNode {
  enum class Kind { element, text, attribute, comment, literal };
  Kind kind = Kind::element;
  std::string value;
  std::vector<XmlNode> children;
};

class GdalModule {
 public:
  virtual ~GdalModule() = default;

  // `image` as a GeoTIFF at `path`, replaced atomically. Throws
  // SignalRasterWriteError ("Could not write the <format> file: " and GDAL's own
  // message) or std::filesystem::filesystem_error. Precondition: at least one band.
  virtual void writeGeoTIFF(const std::filesystem::path& path, const GeoTIFFImage& image,
                            std::string_view format) const = 0;

  // A KMZ super-overlay at `path` of the layout's cells coloured by
  // `colorAt(column, row)` (called from several threads at once), as a pyramid of
  // RGBA PNG tiles; `name` and the HTML `descriptionHtml` are the document's, and
  // `documentKml`, when not empty, goes into its doc.kml after the overlays. Throws
  // as writeGeoTIFF.
  virtual void writeColoredKMZ(const std::filesystem::path& path, const SignalRasterLayout& layout,
                               const std::function<Rgba8(std::int64_t column, std::int64_t row)>& colorAt,
                               const std::string& name, const std::string& descriptionHtml,
                               const std::string& documentKml) const = 0;

  // readSignalGeoTIFFValues (SignalRasterWriters.h): the one Float32 band of a
  // signal map's GeoTIFF, read back. Throws SignalRasterReadError.
  virtual std::vector<float> readSignalGeoTIFFValues(const std::filesystem::path& path, std::int64_t columnCount,
                                                     std::int64_t rowCount) const = 0;

  // The areas of equal value of `cells` (the layout's, row-major, north row first),
  // those of `noValue` left out. Throws std::runtime_error with GDAL's reason.
  virtual std::vector<TracedArea> traceAreas(const SignalRasterLayout& layout, std::span<const std::uint8_t> cells,
                                             std::uint8_t noValue) const = 0;

  // The files in the zip archive at `archive`, by their paths inside it; none when
  // it is no zip archive or an empty one. The archive's directory is read, nothing
  // is inflated.
  virtual std::optional<std::vector<std::string>> zipEntries(const std::filesystem::path& archive) const = 0;
  // The unpacked size of one of them, from the archive's directory; none when it
  // cannot be read.
  virtual std::optional<std::uint64_t> zipEntrySize(const std::filesystem::path& archive,
                                                    const std::string& entry) const = 0;
  // The entry unpacked into `bytes`, which has its size: how many bytes it gave;
  // none when it cannot be opened.
  virtual std::optional<std::size_t> readZipEntry(const std::filesystem::path& archive, const std::string& entry,
                                                  std::span<std::uint8_t> bytes) const = 0;

  // The nodes at the top of the XML document `text` (the declaration, the root
  // element), as CPL's parser reads them; none when it is no XML.
  virtual std::optional<std::vector<XmlNode>> parseXml(const std::string& text) const = 0;
  // `node`, with what it holds, as CPL's serialiser writes it.
  virtual std::string serializeXml(const XmlNode& node) const = 0;

  // openRasterFile (RasterFile.h): a raster file opened through GDAL.
  virtual std::shared_ptr<const RasterFile> openRasterFile(const std::filesystem::path& path) const = 0;
};

// The module, loaded on the first call. Throws GdalModuleError when it cannot be.
const GdalModule& gdalModule();

namespace gdalmodule {

// The module's one entry point, extern "C" so that dlsym() finds it by name: the
// module's GdalModule when `interfaceVersion` is the one it was built with, else
// null (a module of another build).
inline constexpr const char* entryName = "vantorel_gdal_module";
// Changes with every change of GdalModule and the types it takes.
inline constexpr int interfaceVersion = 1;
using Entry = const GdalModule* (*)(int interfaceVersion);

inline constexpr const char* fileName = "vantorel-gdal.so";

// Loads the module from the first of `candidates` that exists. Throws
// GdalModuleError naming the files tried, or the loader's reason.
const GdalModule& load(const std::vector<std::filesystem::path>& candidates);

}  // namespace gdalmodule

}  // namespace vantorel
