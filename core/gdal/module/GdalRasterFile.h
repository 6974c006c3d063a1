#pragma once

// RasterFile through GDAL: the terrain and land-cover rasters (see RasterFile.h).
// Inside the GDAL module only.

#include <filesystem>
#include <memory>

#include "core/terrain/RasterFile.h"

namespace vantorel::gdalfiles {

// openRasterFile's work (RasterFile.h).
std::shared_ptr<const RasterFile> openGdalRasterFile(const std::filesystem::path& path);

}  // namespace vantorel::gdalfiles
