#include "core/gdal/module/GdalFiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <time.h>  // localtime_r
#include <mutex>
#include <span>
#include <vector>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <ogr_spatialref.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/export/SignalRasterWriters.h"
#include "core/gdal/module/SuperOverlay.h"
#include "core/export/detail/ZipEntryDates.h"
#include "core/support/Precondition.h"
#include "platform/files/AtomicFile.h"

namespace vantorel::gdalfiles {

namespace {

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
  // The middle of the raster: its site for a map of one.
  const std::int64_t columnsLeft =
      layout.westLongitude() + layout.eastLongitude() > 0.0 ? columns - layout.columnCount : 0;
  const std::int64_t rowsAbove = layout.northLatitude() + layout.southLatitude() < 0.0 ? rows - layout.rowCount : 0;
  return CanvasForTiles{columns,
                        rows,
                        columnsLeft,
                        rowsAbove,
                        layout.westLongitude() - static_cast<double>(columnsLeft) * layout.cellWidthDegrees,
                        layout.northLatitude() + static_cast<double>(rowsAbove) * layout.cellHeightDegrees};
}

}  // namespace

void registerDrivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

GdalErrorCapture::GdalErrorCapture() { CPLPushErrorHandlerEx(&handle, this); }
GdalErrorCapture::~GdalErrorCapture() { CPLPopErrorHandler(); }

void GdalErrorCapture::fail(std::string_view format, std::string_view step) const {
  std::string message = "Could not write the " + std::string(format) + " file: ";
  message += firstFailure_.empty() ? std::string(step) : firstFailure_;
  throw SignalRasterWriteError(message);
}

void CPL_STDCALL GdalErrorCapture::handle(CPLErr level, CPLErrorNum, const char* text) {
  auto* self = static_cast<GdalErrorCapture*>(CPLGetErrorHandlerUserData());
  if (level >= CE_Failure && self->firstFailure_.empty() && text != nullptr) {
    self->firstFailure_ = text;
  }
}

MemoryFolder::MemoryFolder() {
  static std::atomic<std::uint64_t> counter{0};
  path_ = "/vsimem/vantorel-signal-" + std::to_string(counter.fetch_add(1)) + "/";
  VSIMkdir(path_.c_str(), 0755);
}

MemoryFolder::~MemoryFolder() { VSIRmdirRecursive(path_.c_str()); }

void copyToDestination(const std::string& memoryFile, const std::filesystem::path& path, std::string_view format,
                       const GdalErrorCapture& errors) {
  vsi_l_offset length = 0;
  const GByte* bytes = VSIGetMemFileBuffer(memoryFile.c_str(), &length, FALSE);
  if (bytes == nullptr) {
    errors.fail(format, "GDAL produced no file");
  }
  files::writeFileAtomically(path, std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(length)));
}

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

void writeGeoTIFF(const std::filesystem::path& path, const GeoTIFFImage& image, std::string_view format) {
  VANTOREL_PRECONDITION(!image.bands.empty(), "a GeoTIFF needs at least one band");
  registerDrivers();
  const GdalErrorCapture errors;
  const MemoryFolder folder;
  const std::string file = folder.file("raster.tif");
  const SignalRasterLayout& layout = image.layout;
  const auto columns = static_cast<int>(layout.columnCount);
  const auto rows = static_cast<int>(layout.rowCount);
  {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (driver == nullptr) errors.fail(format, "GDAL has no GTiff driver");
    CPLStringList options;
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", "256");
    options.SetNameValue("BLOCKYSIZE", "256");
    options.SetNameValue("COMPRESS", "DEFLATE");
    // Tiles compressed on every core, for this dataset only: each tile is compressed
    // on its own either way, so the file's bytes are the same. (GDAL_NUM_THREADS,
    // the global setting, would reach the KMZ writer's PNG tiles too.)
    options.SetNameValue("NUM_THREADS", "ALL_CPUS");
    // Several bands are stored one after the other, so that a reader of one band
    // reads none of the others, and a tile of one band is written whole before the
    // next.
    if (image.bands.size() > 1) options.SetNameValue("INTERLEAVE", "BAND");
    const DatasetPtr dataset(
        driver->Create(file.c_str(), columns, rows, static_cast<int>(image.bands.size()), GDT_Float32, options.List()));
    if (!dataset) errors.fail(format, "GDAL could not create the dataset");
    georeference(*dataset, layout.westLongitude(), layout.northLatitude(), layout, format, errors);
    for (const auto& [name, value] : image.metadata) {
      dataset->SetMetadataItem(name.c_str(), value.c_str());
    }
    std::vector<float> scratch;
    for (std::size_t index = 0; index < image.bands.size(); ++index) {
      const GeoTIFFBand& source = image.bands[index];
      GDALRasterBand* band = dataset->GetRasterBand(static_cast<int>(index) + 1);
      band->SetDescription(source.description.c_str());
      band->SetUnitType(source.unit.c_str());
      for (const auto& [name, value] : source.metadata) {
        band->SetMetadataItem(name.c_str(), value.c_str());
      }
      if (band->SetNoDataValue(image.noDataValue) != CE_None) {
        errors.fail(format, "the NoData value could not be set");
      }
      const std::span<const float> values = source.values(scratch);
      VANTOREL_PRECONDITION(values.size() == static_cast<std::size_t>(layout.columnCount * layout.rowCount),
                            "one value a cell");
      // GDAL's RasterIO takes a non-const buffer even for writing; it does not change it.
      if (band->RasterIO(GF_Write, 0, 0, columns, rows, const_cast<float*>(values.data()), columns, rows, GDT_Float32,
                         0, 0, nullptr) != CE_None) {
        errors.fail(format, "the values could not be written");
      }
    }
  }
  // Closing writes the last tiles and can fail too; the capture holds why.
  if (errors.failed()) errors.fail(format, "GDAL could not close the dataset");
  copyToDestination(file, path, format, errors);
}

std::vector<float> readSignalGeoTIFFValues(const std::filesystem::path& path, std::int64_t columnCount,
                                           std::int64_t rowCount) {
  registerDrivers();
  const GdalErrorCapture errors;
  const char* const drivers[] = {"GTiff", nullptr};
  const DatasetPtr dataset(GDALDataset::FromHandle(
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr)));
  const auto refuse = [&path](const std::string& problem) {
    throw SignalRasterReadError("Couldn't read " + path.string() + ": " + problem);
  };
  if (!dataset) {
    refuse(errors.failed() ? errors.firstFailure() : "it is not a GeoTIFF file");
  }
  if (dataset->GetRasterCount() != 1 || dataset->GetRasterBand(1)->GetRasterDataType() != GDT_Float32) {
    refuse("it is not a signal map of one band of Float32 values");
  }
  if (dataset->GetRasterXSize() != columnCount || dataset->GetRasterYSize() != rowCount) {
    refuse("it holds " + std::to_string(dataset->GetRasterXSize()) + " × " +
           std::to_string(dataset->GetRasterYSize()) + " cells, not the " + std::to_string(columnCount) + " × " +
           std::to_string(rowCount) + " of its site");
  }
  std::vector<float> values(static_cast<std::size_t>(columnCount * rowCount));
  if (dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, static_cast<int>(columnCount), static_cast<int>(rowCount),
                                          values.data(), static_cast<int>(columnCount), static_cast<int>(rowCount),
                                          GDT_Float32, 0, 0, nullptr) != CE_None) {
    refuse(errors.failed() ? errors.firstFailure() : "its values could not be read");
  }
  return values;
}

void writeColoredKMZ(const std::filesystem::path& path, const SignalRasterLayout& layout,
                     const std::function<Rgba8(std::int64_t column, std::int64_t row)>& colorAt,
                     const std::string& name, const std::string& descriptionHtml, const std::string& documentKml) {
  static constexpr std::string_view format = "KMZ";
  registerDrivers();
  const GdalErrorCapture errors;
  const MemoryFolder folder;
  const std::string file = folder.file("map.kmz");

  const CanvasForTiles canvas = canvasForTiles(layout);
  const auto width = static_cast<int>(canvas.columnCount);
  const auto height = static_cast<int>(canvas.rowCount);

  // The coloured raster, pixel-interleaved RGBA; the padding stays transparent.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, layout.rowCount), [&](const auto& rows) {
    for (std::int64_t row = rows.begin(); row != rows.end(); ++row) {
      std::uint8_t* out = pixels.data() + (static_cast<std::size_t>(row + canvas.rowsAbove) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(canvas.columnsLeft)) * 4;
      for (std::int64_t column = 0; column < layout.columnCount; ++column, out += 4) {
        const Rgba8 color = colorAt(column, row);
        out[0] = color.r;
        out[1] = color.g;
        out[2] = color.b;
        out[3] = color.a;
      }
    }
  });

  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  if (memory == nullptr) errors.fail(format, "GDAL has no MEM driver");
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
  writeSuperOverlay(file, *colored, name, descriptionHtml, documentKml, format, errors);
  // GDAL leaves the entries' dates zeroed (day 0): they get the time of writing.
  vsi_l_offset length = 0;
  if (GByte* bytes = VSIGetMemFileBuffer(file.c_str(), &length, FALSE)) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) {
      stampZipEntries(std::span<std::uint8_t>(bytes, static_cast<std::size_t>(length)), dosDateTime(local));
    }
  }
  copyToDestination(file, path, format, errors);
}

}  // namespace vantorel::gdalfiles
