#pragma once

// GdalModule's XML: CPL's parser and serialiser over XmlNode trees. Inside the GDAL
// module only.

#include <optional>
#include <string>
#include <vector>

#include "core/gdal/GdalModule.h"

namespace vantorel::gdalfiles {

std::optional<std::vector<XmlNode>> parseXml(const std::string& text);
std::string serializeXml(const XmlNode& node);

}  // namespace vantorel::gdalfiles
