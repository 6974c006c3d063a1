#pragma once

// GdalModule's zip archives, through GDAL's /vsizip/: no other library is needed for
// them, and it reads an entry's size from the archive's directory before a byte is
// inflated. Inside the GDAL module only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::gdalfiles {

std::optional<std::vector<std::string>> zipEntries(const std::filesystem::path& archive);
std::optional<std::uint64_t> zipEntrySize(const std::filesystem::path& archive, const std::string& entry);
std::optional<std::size_t> readZipEntry(const std::filesystem::path& archive, const std::string& entry,
                                        std::span<std::uint8_t> bytes);

}  // namespace vantorel::gdalfiles
