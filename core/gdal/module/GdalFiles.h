#pragma once

// The raster writers of the GDAL module (GdalModule.h), and what they share: its
// drivers registered once, its failures caught as the error's text, a scratch
// folder in its memory file system, the georeference of a layout. Inside the module
// only; GDAL's headers stay out of every header of the program outside it.
//
// Thread safety: every function may run on several threads at once, each on
// datasets of its own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <cpl_error.h>
#include <gdal_priv.h>

#include "core/gdal/GdalModule.h"
#include "core/raster/SignalColorRamp.h"
#include "core/raster/SignalRaster.h"

namespace vantorel::gdalfiles {

void registerDrivers();

// Keeps GDAL quiet on this thread while a file is built and remembers its first
// failure, which becomes the error's text. GDAL's handler stack is per thread.
class GdalErrorCapture {
 public:
  GdalErrorCapture();
  ~GdalErrorCapture();
  GdalErrorCapture(const GdalErrorCapture&) = delete;
  GdalErrorCapture& operator=(const GdalErrorCapture&) = delete;

  bool failed() const { return !firstFailure_.empty(); }
  // GDAL's first failure; empty when there was none.
  const std::string& firstFailure() const { return firstFailure_; }

  // Throws SignalRasterWriteError "Could not write the <format> file: " and GDAL's
  // first failure, or `step` when GDAL said nothing.
  [[noreturn]] void fail(std::string_view format, std::string_view step) const;

 private:
  static void CPL_STDCALL handle(CPLErr level, CPLErrorNum, const char* text);
  std::string firstFailure_;
};

// A folder of GDAL's in-memory file system that is this call's alone, removed with
// everything in it when the call ends. GDAL writes the file there; its bytes then go
// to the destination through the one atomic writer, so the destination never holds
// a half-written file and no temporary file of GDAL's is left beside it.
class MemoryFolder {
 public:
  MemoryFolder();
  ~MemoryFolder();
  MemoryFolder(const MemoryFolder&) = delete;
  MemoryFolder& operator=(const MemoryFolder&) = delete;

  std::string file(std::string_view name) const { return path_ + std::string(name); }

 private:
  std::string path_;
};

// The bytes of `memoryFile` to `path`, replaced atomically.
void copyToDestination(const std::string& memoryFile, const std::filesystem::path& path, std::string_view format,
                       const GdalErrorCapture& errors);

struct GdalDatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, GdalDatasetCloser>;

// Georeferences `dataset` in EPSG:4326 with longitude first, as GIS tools and the
// GeoTIFF keys expect it: the layout's cells, from the given north-west corner.
void georeference(GDALDataset& dataset, double westLongitude, double northLatitude, const SignalRasterLayout& layout,
                  std::string_view format, const GdalErrorCapture& errors);

// GdalModule::readSignalGeoTIFFValues.
std::vector<float> readSignalGeoTIFFValues(const std::filesystem::path& path, std::int64_t columnCount,
                                           std::int64_t rowCount);

// GdalModule::writeGeoTIFF.
void writeGeoTIFF(const std::filesystem::path& path, const GeoTIFFImage& image, std::string_view format);

// A KMZ super-overlay (writeSuperOverlay, the archive of GDAL's KMLSUPEROVERLAY
// driver) of the layout's cells coloured by `colorAt(column, row)` (called from
// several threads at once), as a pyramid of RGBA PNG tiles, each a GroundOverlay
// with its LatLonBox; `name` and the HTML `descriptionHtml` (the legend: the driver
// takes no screen overlay) are the document's, and `documentKml` (when not empty:
// Placemarks, Folders) goes into its doc.kml after the overlays. Throws
// SignalRasterWriteError or std::filesystem::filesystem_error.
void writeColoredKMZ(const std::filesystem::path& path, const SignalRasterLayout& layout,
                     const std::function<Rgba8(std::int64_t column, std::int64_t row)>& colorAt,
                     const std::string& name, const std::string& descriptionHtml,
                     const std::string& documentKml = {});

}  // namespace vantorel::gdalfiles
