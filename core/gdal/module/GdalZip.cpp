#include "core/gdal/module/GdalZip.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include "core/gdal/module/GdalFiles.h"

namespace vantorel::gdalfiles {

namespace {

// Keeps GDAL quiet on this thread for the object's life: an archive that is not one
// is an answer here, not a message on standard error.
struct QuietGdal {
  QuietGdal() {
    registerDrivers();
    CPLPushErrorHandler(CPLQuietErrorHandler);
  }
  ~QuietGdal() { CPLPopErrorHandler(); }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

// The braces keep a path that itself holds ".zip" whole.
std::string archivePath(const std::filesystem::path& archive) { return "/vsizip/{" + archive.string() + "}"; }

}  // namespace

std::optional<std::vector<std::string>> zipEntries(const std::filesystem::path& archive) {
  const QuietGdal quiet;
  char** listed = VSIReadDirRecursive(archivePath(archive).c_str());
  if (listed == nullptr) {
    return std::nullopt;
  }
  std::vector<std::string> entries;
  for (char** name = listed; *name != nullptr; ++name) {
    entries.emplace_back(*name);
  }
  CSLDestroy(listed);
  return entries;
}

std::optional<std::uint64_t> zipEntrySize(const std::filesystem::path& archive, const std::string& entry) {
  const QuietGdal quiet;
  VSIStatBufL stat;
  if (VSIStatL((archivePath(archive) + "/" + entry).c_str(), &stat) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(stat.st_size);
}

std::optional<std::size_t> readZipEntry(const std::filesystem::path& archive, const std::string& entry,
                                        std::span<std::uint8_t> bytes) {
  const QuietGdal quiet;
  VSILFILE* file = VSIFOpenL((archivePath(archive) + "/" + entry).c_str(), "rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  const std::size_t got = VSIFReadL(bytes.data(), 1, bytes.size(), file);
  VSIFCloseL(file);
  return got;
}

}  // namespace vantorel::gdalfiles
