#pragma once

// GdalModule::traceAreas: GDAL's polygonizer over a raster of small values. Inside
// the GDAL module only.

#include <cstdint>
#include <span>
#include <vector>

#include "core/gdal/GdalModule.h"

namespace vantorel::gdalfiles {

std::vector<TracedArea> traceAreas(const SignalRasterLayout& layout, std::span<const std::uint8_t> cells,
                                   std::uint8_t noValue);

}  // namespace vantorel::gdalfiles
