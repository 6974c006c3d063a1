#include "core/gdal/module/GdalRasterFile.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <thread>
#include <string_view>
#include <utility>
#include <vector>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "core/gdal/module/GdalFiles.h"
#include "core/support/Precondition.h"
#include "platform/files/Files.h"

namespace vantorel::gdalfiles {

namespace {

namespace fs = std::filesystem;

// Keeps GDAL quiet on this thread for the object's life and keeps its first
// failure's text. GDAL's handler stack is per thread.
class GdalErrors {
 public:
  GdalErrors() { CPLPushErrorHandlerEx(&handle, this); }
  ~GdalErrors() { CPLPopErrorHandler(); }
  GdalErrors(const GdalErrors&) = delete;
  GdalErrors& operator=(const GdalErrors&) = delete;

  // The first failure GDAL reported, or `otherwise`.
  std::string firstOr(std::string_view otherwise) const {
    return first_.empty() ? std::string(otherwise) : first_;
  }

 private:
  static void CPL_STDCALL handle(CPLErr level, CPLErrorNum, const char* text) {
    auto* self = static_cast<GdalErrors*>(CPLGetErrorHandlerUserData());
    if (level >= CE_Failure && self->first_.empty() && text != nullptr) {
      self->first_ = text;
    }
  }
  std::string first_;
};

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
};

std::optional<RasterSampleType> sampleTypeOf(GDALDataType type) {
  switch (type) {
    case GDT_Byte:
      return RasterSampleType::uint8;
    case GDT_Int16:
      return RasterSampleType::int16;
    case GDT_UInt16:
      return RasterSampleType::uint16;
    case GDT_Int32:
      return RasterSampleType::int32;
    case GDT_UInt32:
      return RasterSampleType::uint32;
    case GDT_Float32:
      return RasterSampleType::float32;
    case GDT_Float64:
      return RasterSampleType::float64;
    default:
      return std::nullopt;
  }
}

GDALDataType dataTypeOf(RasterSampleType type) {
  switch (type) {
    case RasterSampleType::uint8:
      return GDT_Byte;
    case RasterSampleType::int16:
      return GDT_Int16;
    case RasterSampleType::uint16:
      return GDT_UInt16;
    case RasterSampleType::int32:
      return GDT_Int32;
    case RasterSampleType::uint32:
      return GDT_UInt32;
    case RasterSampleType::float32:
      return GDT_Float32;
    case RasterSampleType::float64:
      return GDT_Float64;
  }
  return GDT_Float64;
}

std::string lowered(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Metres per unit of a unit's name as GDAL drivers write it; none for no length.
std::optional<double> metresPerNamedUnit(std::string_view name) {
  const std::string unit = lowered(name);
  if (unit == "m" || unit == "metre" || unit == "meter" || unit == "metres" || unit == "meters") {
    return 1.0;
  }
  if (unit == "ft" || unit == "foot" || unit == "feet" || unit == "international foot") {
    return 0.3048;
  }
  // The US survey foot: exactly 1200/3937 m.
  if (unit == "us-ft" || unit == "ftus" || unit == "us survey foot" || unit == "foot_us" ||
      unit == "us_survey_foot" || unit == "foot (us survey)") {
    return 1200.0 / 3937.0;
  }
  return std::nullopt;
}

// WGS 84 longitude, latitude (EPSG:4326 in GIS order).
OGRSpatialReference wgs84() {
  OGRSpatialReference reference;
  reference.importFromEPSG(4326);
  reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return reference;
}

class GdalRasterFile final : public RasterFile {
 public:
  GdalRasterFile(fs::path path, std::unique_ptr<GDALDataset, DatasetCloser> dataset, RasterGrid grid,
                 std::unique_ptr<OGRCoordinateTransformation> transformation)
      : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
    state_->grid = std::move(grid);
    state_->prototype = std::move(transformation);
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < std::min(threads, maximumHandles); ++i) {
      state_->handles.push_back(std::make_unique<Handle>());
    }
    state_->handles.front()->dataset = std::move(dataset);
    const RasterGrid& kept = state_->grid;
    state_->blockBytes = static_cast<std::uint64_t>(kept.blockColumnCount * kept.blockRowCount) *
                         static_cast<std::uint64_t>(GDALGetDataTypeSizeBytes(dataTypeOf(kept.sampleType)));
    state_->heldBytesLimit = static_cast<std::uint64_t>(std::max<GIntBig>(GDALGetCacheMax64(), 0)) / 2;
  }

  const fs::path& path() const override { return state_->path; }
  const RasterGrid& grid() const override { return state_->grid; }

  RasterBlock block(std::int64_t blockColumn, std::int64_t blockRow) const override {
    const RasterGrid& grid = state_->grid;
    VANTOREL_PRECONDITION(blockColumn >= 0 && blockRow >= 0 &&
                              blockColumn * grid.blockColumnCount < grid.columnCount &&
                              blockRow * grid.blockRowCount < grid.rowCount,
                          "a block of the grid");
    const auto blocksAcross = (grid.columnCount + grid.blockColumnCount - 1) / grid.blockColumnCount;
    const auto key = static_cast<std::uint64_t>(blockRow * blocksAcross + blockColumn);
    {
      // Every bearing of a run starts in the site's block: the blocks in use are
      // found without waiting behind a block being read.
      std::shared_lock lock(state_->heldMutex);
      if (const auto held = state_->held.find(key); held != state_->held.end()) {
        return handedOut(held->second);
      }
    }
    // Any free dataset of the file reads it, so blocks are read (and decompressed)
    // on as many threads at once as there are datasets; two threads after the same
    // block at once may both read it, and the first one held is handed out.
    Handle& handle = freeHandle();
    GDALRasterBlock* block = nullptr;
    {
      std::lock_guard lock(handle.mutex, std::adopt_lock);
      GdalErrors errors;
      if (!handle.dataset) {
        handle.dataset.reset(GDALDataset::Open(state_->path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        if (!handle.dataset) {
          throw RasterFileError(RasterFileError::Reason::unreadable, state_->path,
                                "it could not be opened again (" + errors.firstOr("no reason given") + ")");
        }
      }
      block = handle.dataset->GetRasterBand(1)->GetLockedBlockRef(static_cast<int>(blockColumn),
                                                                  static_cast<int>(blockRow));
      if (block == nullptr) {
        throw RasterFileError(RasterFileError::Reason::unreadable, state_->path,
                              "its block " + std::to_string(blockColumn) + ", " + std::to_string(blockRow) +
                                  " could not be read (" + errors.firstOr("no reason given") + ")");
      }
    }
    // A locked block stays in GDAL's cache, its samples where they are, until the
    // lock is dropped; the lock count is atomic, so the last copy may drop it on any
    // thread.
    std::shared_ptr<const void> samples(block->GetDataRef(), [block](const void*) { block->DropLock(); });
    RasterBlock read{std::move(samples), grid.sampleType, grid.blockColumnCount};
    std::unique_lock lock(state_->heldMutex);
    const auto [entry, inserted] = state_->held.emplace(key, read);
    if (inserted) {
      state_->heldOrder.push_back(key);
      state_->heldBytes += state_->blockBytes;
      // Within half of GDAL's cache, the oldest let go first: GDAL may then drop
      // them once no lookup holds them.
      while (state_->heldBytes > state_->heldBytesLimit && state_->heldOrder.size() > 1) {
        state_->held.erase(state_->heldOrder.front());
        state_->heldOrder.pop_front();
        state_->heldBytes -= state_->blockBytes;
      }
    }
    return handedOut(entry->second);
  }

  std::uint64_t heldBlockLimit() const override {
    return state_->blockBytes == 0 ? 0 : state_->heldBytesLimit / state_->blockBytes;
  }

  void fromWGS84(std::span<double> longitudeToX, std::span<double> latitudeToY) const override {
    VANTOREL_PRECONDITION(longitudeToX.size() == latitudeToY.size(), "one y per x");
    if (!state_->prototype || longitudeToX.empty()) {
      return;
    }
    // A transformation serves one thread at a time: each call takes an idle one, or
    // clones the prototype when all are busy, and gives it back. GDAL hands a
    // transformation moved between threads the context of the thread using it.
    std::unique_ptr<OGRCoordinateTransformation> transformation;
    {
      std::lock_guard lock(state_->transformationMutex);
      if (!state_->idleTransformations.empty()) {
        transformation = std::move(state_->idleTransformations.back());
        state_->idleTransformations.pop_back();
      } else {
        transformation.reset(state_->prototype->Clone());
      }
    }
    std::vector<int> succeeded(longitudeToX.size(), 0);
    {
      GdalErrors errors;
      transformation->Transform(longitudeToX.size(), longitudeToX.data(), latitudeToY.data(), nullptr,
                                succeeded.data());
    }
    for (std::size_t i = 0; i < succeeded.size(); ++i) {
      if (!succeeded[i]) {
        longitudeToX[i] = std::numeric_limits<double>::quiet_NaN();
        latitudeToY[i] = std::numeric_limits<double>::quiet_NaN();
      }
    }
    std::lock_guard lock(state_->transformationMutex);
    state_->idleTransformations.push_back(std::move(transformation));
  }

 private:
  // Datasets of the file open at once, for reading blocks on that many threads.
  static constexpr unsigned maximumHandles = 16;

  // One dataset of the file, opened when first needed; GDAL's dataset and its band
  // serve one caller at a time.
  struct Handle {
    std::mutex mutex;
    std::unique_ptr<GDALDataset, DatasetCloser> dataset;
  };

  // Its members go in the reverse order: the held blocks' locks are dropped before
  // the datasets close.
  struct State {
    fs::path path;
    RasterGrid grid;
    std::vector<std::unique_ptr<Handle>> handles;
    // The blocks handed out lately, by block number, kept locked in GDAL's cache.
    std::shared_mutex heldMutex;
    std::unordered_map<std::uint64_t, RasterBlock> held;
    std::deque<std::uint64_t> heldOrder;  // oldest first
    std::uint64_t heldBytes = 0;
    std::uint64_t blockBytes = 0;
    std::uint64_t heldBytesLimit = 0;
    // From WGS 84 to the file's CRS; none when they are the same. Only cloned, under
    // transformationMutex; the clones transform.
    std::unique_ptr<OGRCoordinateTransformation> prototype;
    std::mutex transformationMutex;
    std::vector<std::unique_ptr<OGRCoordinateTransformation>> idleTransformations;
  };
  // A copy of a held block for a caller, which keeps the file's datasets open for as
  // long as it lives; the held ones do not, so that the state they are part of can
  // go once no caller holds a block.
  RasterBlock handedOut(const RasterBlock& held) const {
    struct Kept {
      std::shared_ptr<const State> state;
      std::shared_ptr<const void> samples;
    };
    auto kept = std::make_shared<const Kept>(Kept{state_, held.samples});
    return RasterBlock{std::shared_ptr<const void>(kept, held.samples.get()), held.sampleType, held.columnCount};
  }

  // A dataset whose mutex this thread now holds: the first free one from a place of
  // the thread's own, else (all busy) that place's, waited for.
  Handle& freeHandle() const {
    const auto& handles = state_->handles;
    const std::size_t start = std::hash<std::thread::id>{}(std::this_thread::get_id()) % handles.size();
    for (std::size_t i = 0; i < handles.size(); ++i) {
      Handle& handle = *handles[(start + i) % handles.size()];
      if (handle.mutex.try_lock()) {
        return handle;
      }
    }
    handles[start]->mutex.lock();
    return *handles[start];
  }

  std::shared_ptr<State> state_;
};

}  // namespace

std::shared_ptr<const RasterFile> openGdalRasterFile(const fs::path& path) {
  registerDrivers();
  GdalErrors errors;
  using Reason = RasterFileError::Reason;
  std::error_code error;
  if (!fs::exists(path, error)) {
    // Nothing there, or the system's reason it cannot tell (a loop of links, a
    // folder it may not search).
    throw RasterFileError(Reason::cannotOpen, path,
                          "cannot be opened: " + (error ? error.message() : std::string("there is no such file")));
  }
  // GDAL reads a raster where it likes, which a pipe or a device does not allow; a
  // named pipe nobody writes would hold its opening for good (a window's too).
  if (files::isPipeOrDevice(path)) {
    throw RasterFileError(Reason::cannotOpen, path,
                          "cannot be opened as a raster: it is a named pipe or a device, not a file");
  }
  std::unique_ptr<GDALDataset, DatasetCloser> dataset(
      GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset) {
    throw RasterFileError(Reason::cannotOpen, path,
                          "cannot be opened as a raster (" + errors.firstOr("GDAL knows no such format") + ")");
  }
  const int bandCount = dataset->GetRasterCount();
  if (bandCount == 0) {
    throw RasterFileError(Reason::cannotOpen, path, "cannot be opened as a raster: it holds no band");
  }
  if (bandCount > 1) {
    throw RasterFileError(Reason::severalBands, path,
                          "it has " + std::to_string(bandCount) + " bands; give a file of one band (one height "
                                                                  "or class a cell)");
  }
  const OGRSpatialReference* reference = dataset->GetSpatialRef();
  if (reference == nullptr || reference->IsEmpty()) {
    throw RasterFileError(Reason::noCoordinateSystem, path, "it has no coordinate reference system");
  }
  RasterGrid grid;
  if (dataset->GetGeoTransform(grid.geoTransform.data()) != CE_None) {
    throw RasterFileError(Reason::noCoordinateSystem, path, "its cells are not georeferenced (no geotransform)");
  }
  GDALRasterBand* band = dataset->GetRasterBand(1);
  const std::optional<RasterSampleType> sampleType = sampleTypeOf(band->GetRasterDataType());
  if (!sampleType) {
    throw RasterFileError(Reason::unsupportedCells, path,
                          std::string("its cells are of type ") + GDALGetDataTypeName(band->GetRasterDataType()) +
                              ", which is no height or class");
  }
  grid.sampleType = *sampleType;
  grid.columnCount = dataset->GetRasterXSize();
  grid.rowCount = dataset->GetRasterYSize();
  int blockColumns = 0;
  int blockRows = 0;
  band->GetBlockSize(&blockColumns, &blockRows);
  grid.blockColumnCount = std::max(blockColumns, 1);
  grid.blockRowCount = std::max(blockRows, 1);
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  if (hasNoData) {
    grid.noDataValue = noData;
  }
  grid.scale = band->GetScale();
  grid.offset = band->GetOffset();

  OGRSpatialReference horizontal(*reference);
  horizontal.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  // The unit of the heights: the band's own, else that of a vertical CRS, else metres.
  grid.unitName = band->GetUnitType() != nullptr ? band->GetUnitType() : "";
  if (!grid.unitName.empty()) {
    grid.metresPerUnit = metresPerNamedUnit(grid.unitName);
  } else if (horizontal.IsCompound() || horizontal.IsVertical()) {
    const char* name = nullptr;
    const double metres = horizontal.GetTargetLinearUnits("VERT_CS", &name);
    grid.unitName = name != nullptr ? name : "";
    grid.metresPerUnit = metres > 0.0 ? std::optional<double>(metres) : std::nullopt;
  }
  // The horizontal position alone is transformed: a vertical CRS would ask PROJ for
  // a geoid model, and the heights are read as stored.
  if (horizontal.IsCompound()) {
    horizontal.StripVertical();
  }
  const OGRSpatialReference source = wgs84();
  grid.isGeographic = horizontal.IsGeographic() != 0;
  grid.isWGS84Geographic = horizontal.IsSame(&source) != 0;
  std::unique_ptr<OGRCoordinateTransformation> transformation;
  if (!grid.isWGS84Geographic) {
    transformation.reset(OGRCreateCoordinateTransformation(&source, &horizontal));
    if (!transformation) {
      throw RasterFileError(Reason::noCoordinateSystem, path,
                            "its coordinate reference system cannot be reached from WGS 84 (" +
                                errors.firstOr("PROJ found no transformation") + ")");
    }
  }
  return std::make_shared<GdalRasterFile>(path, std::move(dataset), std::move(grid), std::move(transformation));
}

}  // namespace vantorel::gdalfiles
