#include "core/export/SignalRasterWriters.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/engine/PropagationModelType.h"
#include "core/raster/SignalColorRamp.h"
#include "platform/files/AtomicFile.h"

namespace vantorel {

namespace {

void registerDrivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

// Keeps GDAL quiet on this thread while a file is built and remembers its first
// failure, which becomes the error's text. GDAL's handler stack is per thread.
class GdalErrorCapture {
 public:
  GdalErrorCapture() { CPLPushErrorHandlerEx(&handle, this); }
  ~GdalErrorCapture() { CPLPopErrorHandler(); }
  GdalErrorCapture(const GdalErrorCapture&) = delete;
  GdalErrorCapture& operator=(const GdalErrorCapture&) = delete;

  bool failed() const { return !firstFailure_.empty(); }

  [[noreturn]] void fail(std::string_view format, std::string_view step) const {
    std::string message = "Could not write the " + std::string(format) + " file: ";
    message += firstFailure_.empty() ? std::string(step) : firstFailure_;
    throw SignalRasterWriteError(message);
  }

 private:
  static void CPL_STDCALL handle(CPLErr level, CPLErrorNum, const char* text) {
    auto* self = static_cast<GdalErrorCapture*>(CPLGetErrorHandlerUserData());
    if (level >= CE_Failure && self->firstFailure_.empty() && text != nullptr) {
      self->firstFailure_ = text;
    }
  }
  std::string firstFailure_;
};

// A folder of GDAL's in-memory file system that is this call's alone, removed with
// everything in it when the call ends. GDAL writes the file there; its bytes then go
// to the destination through the one atomic writer, so the destination never holds
// a half-written file and no temporary file of GDAL's is left beside it.
class MemoryFolder {
 public:
  MemoryFolder() {
    static std::atomic<std::uint64_t> counter{0};
    path_ = "/vsimem/vantorel-signal-" + std::to_string(counter.fetch_add(1)) + "/";
    VSIMkdir(path_.c_str(), 0755);
  }
  ~MemoryFolder() { VSIRmdirRecursive(path_.c_str()); }
  MemoryFolder(const MemoryFolder&) = delete;
  MemoryFolder& operator=(const MemoryFolder&) = delete;

  std::string file(std::string_view name) const { return path_ + std::string(name); }

 private:
  std::string path_;
};

void copyToDestination(const std::string& memoryFile, const std::filesystem::path& path, std::string_view format,
                       const GdalErrorCapture& errors) {
  vsi_l_offset length = 0;
  const GByte* bytes = VSIGetMemFileBuffer(memoryFile.c_str(), &length, FALSE);
  if (bytes == nullptr) {
    errors.fail(format, "GDAL produced no file");
  }
  files::writeFileAtomically(path, std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(length)));
}

// The shortest text that reads back to the same double; never the locale's.
std::string exactNumber(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

struct GdalDatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, GdalDatasetCloser>;

// Georeferences `dataset` in EPSG:4326 with longitude first, as GIS tools and the
// GeoTIFF keys expect it: the raster's cells, from the given north-west corner.
void georeference(GDALDataset& dataset, double westLongitude, double northLatitude, const SignalRasterLayout& layout,
                  std::string_view format, const GdalErrorCapture& errors) {
  std::array<double, 6> transform{westLongitude, layout.cellWidthDegrees, 0.0,
                                  northLatitude, 0.0, -layout.cellHeightDegrees};
  OGRSpatialReference wgs84;
  if (wgs84.importFromEPSG(4326) != OGRERR_NONE) {
    errors.fail(format, "EPSG:4326 is unknown to GDAL");
  }
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (dataset.SetGeoTransform(transform.data()) != CE_None || dataset.SetSpatialRef(&wgs84) != CE_None) {
    errors.fail(format, "the raster could not be georeferenced");
  }
}

// GDAL's super-overlay driver builds its pyramid by halving the longer side until it
// is at most 400 pixels (one level each time) and then cuts each level into whole
// tiles of that size, leaving out whatever a side has beyond them: on an odd-sized
// raster it silently drops the northern rows and eastern columns, a sliver of the
// circle. The coloured raster is therefore laid on a canvas whose sides divide by
// 2^levels, the extra cells transparent. They go on the side away from the
// antimeridian and the pole, so the canvas stays inside the raster's checks (it
// grows by less than one part in 200 of a side).
struct CanvasForTiles {
  std::int64_t columnCount, rowCount;
  std::int64_t columnsLeft, rowsAbove;  // transparent cells west of and north of the raster
  double westLongitude, northLatitude;
};

int superOverlayLevels(std::int64_t longerSide) {
  int levels = 0;
  for (double side = static_cast<double>(longerSide); side > 400.0; side /= 2.0) ++levels;
  return levels;
}

CanvasForTiles canvasForTiles(const SignalRasterLayout& layout) {
  std::int64_t columns = layout.columnCount;
  std::int64_t rows = layout.rowCount;
  // Padding can lengthen the longer side past a halving; settle on sizes the levels
  // of their own longer side divide.
  for (;;) {
    const std::int64_t multiple = std::int64_t{1} << superOverlayLevels(std::max(columns, rows));
    const std::int64_t paddedColumns = (columns + multiple - 1) / multiple * multiple;
    const std::int64_t paddedRows = (rows + multiple - 1) / multiple * multiple;
    if (paddedColumns == columns && paddedRows == rows) break;
    columns = paddedColumns;
    rows = paddedRows;
  }
  const std::int64_t columnsLeft = layout.site.longitude > 0.0 ? columns - layout.columnCount : 0;
  const std::int64_t rowsAbove = layout.site.latitude < 0.0 ? rows - layout.rowCount : 0;
  return CanvasForTiles{columns,
                        rows,
                        columnsLeft,
                        rowsAbove,
                        layout.westLongitude() - static_cast<double>(columnsLeft) * layout.cellWidthDegrees,
                        layout.northLatitude() + static_cast<double>(rowsAbove) * layout.cellHeightDegrees};
}

std::string escapeHtml(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string hexColor(const ColorRGBA& color) {
  const Rgba8 rgba = toRgba8(color);
  static constexpr char digits[] = "0123456789abcdef";
  std::string text = "#";
  for (std::uint8_t component : {rgba.r, rgba.g, rgba.b}) {
    text += digits[component >> 4];
    text += digits[component & 0xf];
  }
  return text;
}

// The legend: what the colours measure, the run behind them, and one row per band
// from the strongest down, each with its colour (opaque here; the map draws it
// with the band's own opacity) and the score at which it starts.
std::string legendHtml(const SignalRaster& raster, const SiteParameters& parameters,
                       std::span<const CoverageBand> bands) {
  const std::string unit(rawValue(raster.unit));
  std::string html = "<p><b>" + escapeHtml(signalBandDescription(raster.unit)) + "</b></p>";
  html += "<p>" + escapeHtml(displayName(parameters.propagationModel)) + ", " +
          exactNumber(parameters.frequencyMHz) + " MHz, site " + exactNumber(raster.layout.site.latitude) + ", " +
          exactNumber(raster.layout.site.longitude) + ", radius " + exactNumber(raster.radiusMeters / 1000.0) +
          " km.</p>";
  const SignalColorRamp ramp(bands);
  std::vector<CoverageBand> strongestFirst(bands.begin(), bands.end());
  std::stable_sort(strongestFirst.begin(), strongestFirst.end(),
                   [](const CoverageBand& a, const CoverageBand& b) { return a.minimumScore > b.minimumScore; });
  html += "<table>";
  for (const CoverageBand& band : strongestFirst) {
    html += "<tr><td bgcolor=\"" + hexColor(band.colorRGBA) + "\">&#160;&#160;&#160;&#160;</td><td>" +
            escapeHtml(exactNumber(band.minimumScore) + " " + unit) + " and above</td><td>" +
            escapeHtml(band.label) + "</td></tr>";
  }
  if (!ramp.stops().empty()) {
    html += "<tr><td></td><td>below " + escapeHtml(exactNumber(ramp.stops().front().score) + " " + unit) +
            "</td><td>not shown</td></tr>";
  }
  html += "</table><p>The colours blend continuously from one threshold to the next.</p>";
  return html;
}

}  // namespace

std::string signalBandDescription(SignalUnit unit) {
  return std::string(quantityName(unit)) + " (" + std::string(rawValue(unit)) + ")";
}

void writeSignalGeoTIFF(const std::filesystem::path& path, const SignalRaster& raster,
                        const SiteParameters& parameters, const std::optional<StationSurroundingsNote>& clutter) {
  static constexpr std::string_view format = "GeoTIFF";
  registerDrivers();
  const GdalErrorCapture errors;
  const MemoryFolder folder;
  const std::string file = folder.file("signal.tif");
  const SignalRasterLayout& layout = raster.layout;
  {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (driver == nullptr) errors.fail(format, "GDAL has no GTiff driver");
    CPLStringList options;
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", "256");
    options.SetNameValue("BLOCKYSIZE", "256");
    options.SetNameValue("COMPRESS", "DEFLATE");
    const DatasetPtr dataset(driver->Create(file.c_str(), static_cast<int>(layout.columnCount),
                                            static_cast<int>(layout.rowCount), 1, GDT_Float32, options.List()));
    if (!dataset) errors.fail(format, "GDAL could not create the dataset");
    georeference(*dataset, layout.westLongitude(), layout.northLatitude(), layout, format, errors);

    namespace key = SignalRasterMetadata;
    const std::array<std::pair<const char*, std::string>, 9> metadata{{
        {key::unit, std::string(rawValue(raster.unit))},
        {key::model, std::string(rawValue(parameters.propagationModel))},
        {key::frequencyMHz, exactNumber(parameters.frequencyMHz)},
        {key::siteLatitude, exactNumber(layout.site.latitude)},
        {key::siteLongitude, exactNumber(layout.site.longitude)},
        {key::radiusMeters, exactNumber(raster.radiusMeters)},
        {key::bearings, std::to_string(raster.bearingCount)},
        {key::samples, std::to_string(raster.samplesPerBearing)},
        {key::cellSizeMeters, exactNumber(layout.cellSizeMeters)},
    }};
    for (const auto& [name, value] : metadata) {
      dataset->SetMetadataItem(name, value.c_str());
    }
    if (clutter) {
      dataset->SetMetadataItem(key::clutter, describe(*clutter).c_str());
    }
    dataset->SetMetadataItem("TIFFTAG_SOFTWARE", "Vantorel");

    GDALRasterBand* band = dataset->GetRasterBand(1);
    band->SetDescription(signalBandDescription(raster.unit).c_str());
    band->SetUnitType(std::string(rawValue(raster.unit)).c_str());
    if (band->SetNoDataValue(SignalRaster::noDataValue) != CE_None) {
      errors.fail(format, "the NoData value could not be set");
    }
    // GDAL's RasterIO takes a non-const buffer even for writing; it does not change it.
    if (band->RasterIO(GF_Write, 0, 0, static_cast<int>(layout.columnCount), static_cast<int>(layout.rowCount),
                       const_cast<float*>(raster.values.data()), static_cast<int>(layout.columnCount),
                       static_cast<int>(layout.rowCount), GDT_Float32, 0, 0, nullptr) != CE_None) {
      errors.fail(format, "the values could not be written");
    }
  }
  // Closing writes the last tiles and can fail too; the capture holds why.
  if (errors.failed()) errors.fail(format, "GDAL could not close the dataset");
  copyToDestination(file, path, format, errors);
}

void writeSignalKMZ(const std::filesystem::path& path, const SignalRaster& raster, const SiteParameters& parameters,
                    std::span<const CoverageBand> bands) {
  static constexpr std::string_view format = "KMZ";
  registerDrivers();
  const GdalErrorCapture errors;
  const MemoryFolder folder;
  const std::string file = folder.file("signal.kmz");
  const SignalRasterLayout& layout = raster.layout;

  const CanvasForTiles canvas = canvasForTiles(layout);
  const auto width = static_cast<int>(canvas.columnCount);
  const auto height = static_cast<int>(canvas.rowCount);

  // The coloured raster, pixel-interleaved RGBA; the padding stays transparent.
  const SignalColorRamp ramp(bands);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, layout.rowCount), [&](const auto& rows) {
    for (std::int64_t row = rows.begin(); row != rows.end(); ++row) {
      std::uint8_t* out = pixels.data() + (static_cast<std::size_t>(row + canvas.rowsAbove) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(canvas.columnsLeft)) * 4;
      for (std::int64_t column = 0; column < layout.columnCount; ++column, out += 4) {
        const float value = raster.value(column, row);
        const Rgba8 color = value == SignalRaster::noDataValue ? Rgba8{} : toRgba8(ramp.colorAt(value));
        out[0] = color.r;
        out[1] = color.g;
        out[2] = color.b;
        out[3] = color.a;
      }
    }
  });

  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDriver* superOverlay = GetGDALDriverManager()->GetDriverByName("KMLSUPEROVERLAY");
  if (memory == nullptr || superOverlay == nullptr) errors.fail(format, "GDAL has no MEM or KMLSUPEROVERLAY driver");
  const DatasetPtr colored(memory->Create("", width, height, 4, GDT_Byte, nullptr));
  if (!colored) errors.fail(format, "GDAL could not create the coloured raster");
  georeference(*colored, canvas.westLongitude, canvas.northLatitude, layout, format, errors);
  static constexpr std::array<GDALColorInterp, 4> channels{GCI_RedBand, GCI_GreenBand, GCI_BlueBand, GCI_AlphaBand};
  for (int b = 0; b < 4; ++b) {
    colored->GetRasterBand(b + 1)->SetColorInterpretation(channels[static_cast<std::size_t>(b)]);
  }
  std::array<int, 4> bandMap{1, 2, 3, 4};
  if (colored->RasterIO(GF_Write, 0, 0, width, height, pixels.data(), width, height, GDT_Byte, 4, bandMap.data(), 4,
                        static_cast<GSpacing>(width) * 4, 1, nullptr) != CE_None) {
    errors.fail(format, "the colours could not be written");
  }

  CPLStringList options;
  options.SetNameValue("FORMAT", "PNG");
  options.SetNameValue("NAME", ("Signal map: " + signalBandDescription(raster.unit)).c_str());
  options.SetNameValue("DESCRIPTION", legendHtml(raster, parameters, bands).c_str());
  {
    const DatasetPtr kmz(superOverlay->CreateCopy(file.c_str(), colored.get(), FALSE, options.List(), nullptr, nullptr));
    if (!kmz) errors.fail(format, "GDAL could not build the super-overlay");
  }
  if (errors.failed()) errors.fail(format, "GDAL could not close the archive");
  copyToDestination(file, path, format, errors);
}

}  // namespace vantorel
