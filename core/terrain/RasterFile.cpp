#include "core/terrain/RasterFile.h"

#include <string>

#include "core/gdal/GdalModule.h"

namespace vantorel {

std::shared_ptr<const RasterFile> openRasterFile(const std::filesystem::path& path) {
  const GdalModule* gdal = nullptr;
  try {
    gdal = &gdalModule();
  } catch (const GdalModuleError& error) {
    // As any file that cannot be opened, so that every reader says which.
    throw RasterFileError(RasterFileError::Reason::cannotOpen, path, "cannot be opened: " + std::string(error.what()));
  }
  return gdal->openRasterFile(path);
}

}  // namespace vantorel
