#pragma once

// Text the raster files' documents share: numbers in their exact form and the
// legends' HTML.

#include <string>
#include <string_view>

#include "core/engine/CoverageBand.h"

namespace vantorel::rastertext {

// The shortest text that reads back to the same double; never the locale's.
std::string exactNumber(double value);

// Text safe inside HTML, as the KMZ's description carries it into KML.
std::string escapeHtml(std::string_view text);

// "#rrggbb".
std::string hexColor(const ColorRGBA& color);

}  // namespace vantorel::rastertext
