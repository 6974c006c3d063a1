// The entry point of vantorel-gdal.so, the shared module that holds the program's
// GDAL code (see core/gdal/GdalModule.h). It is the module's only exported symbol.

#include "core/gdal/GdalModule.h"
#include "core/gdal/module/GdalAreas.h"
#include "core/gdal/module/GdalFiles.h"
#include "core/gdal/module/GdalRasterFile.h"
#include "core/gdal/module/GdalXml.h"
#include "core/gdal/module/GdalZip.h"

namespace vantorel::gdalfiles {
namespace {

// Implements the program's module interface by handing each call on to a free function of this
// namespace. It has no data members, so one const object can serve every caller, and what those
// functions throw passes through, since nothing is caught here.
class ModuleFunctions final : public GdalModule {
 public:
  void writeGeoTIFF(const std::filesystem::path& path, const GeoTIFFImage& image,
                    std::string_view format) const override {
    // The namespace must be spelled out: inside the class the bare name finds this method first,
    // and the call would go back to itself.
    gdalfiles::writeGeoTIFF(path, image, format);
  }
  void writeColoredKMZ(const std::filesystem::path& path, const SignalRasterLayout& layout,
                       const std::function<Rgba8(std::int64_t column, std::int64_t row)>& colorAt,
                       const std::string& name, const std::string& descriptionHtml,
                       const std::string& documentKml) const override {
    gdalfiles::writeColoredKMZ(path, layout, colorAt, name, descriptionHtml, documentKml);
  }
  std::vector<float> readSignalGeoTIFFValues(const std::filesystem::path& path, std::int64_t columnCount,
                                             std::int64_t rowCount) const override {
    return gdalfiles::readSignalGeoTIFFValues(path, columnCount, rowCount);
  }
  std::vector<TracedArea> traceAreas(const SignalRasterLayout& layout, std::span<const std::uint8_t> cells,
                                     std::uint8_t noValue) const override {
    return gdalfiles::traceAreas(layout, cells, noValue);
  }
  std::optional<std::vector<std::string>> zipEntries(const std::filesystem::path& archive) const override {
    return gdalfiles::zipEntries(archive);
  }
  std::optional<std::uint64_t> zipEntrySize(const std::filesystem::path& archive,
                                            const std::string& entry) const override {
    return gdalfiles::zipEntrySize(archive, entry);
  }
  std::optional<std::size_t> readZipEntry(const std::filesystem::path& archive, const std::string& entry,
                                          std::span<std::uint8_t> bytes) const override {
    return gdalfiles::readZipEntry(archive, entry, bytes);
  }
  std::optional<std::vector<XmlNode>> parseXml(const std::string& text) const override {
    return gdalfiles::parseXml(text);
  }
  std::string serializeXml(const XmlNode& node) const override { return gdalfiles::serializeXml(node); }
  // The returned file's virtual methods and its deleter are code of this module, so the module
  // must stay loaded until the last copy of the pointer is gone.
  std::shared_ptr<const RasterFile> openRasterFile(const std::filesystem::path& path) const override {
    return openGdalRasterFile(path);
  }
};

}  // namespace
}  // namespace vantorel::gdalfiles

// C linkage keeps the name unmangled, so that it can be looked up as plain text.
extern "C" [[gnu::visibility("default")]] const vantorel::GdalModule* vantorel_gdal_module(int interfaceVersion) {
  // Built on the first call, which C++ makes safe between threads. The module keeps ownership:
  // callers must not delete it.
  static const vantorel::gdalfiles::ModuleFunctions functions;
  // The versions must be equal, not merely close: a request one higher or lower gets null, before
  // any virtual call could go through a differing table.
  return interfaceVersion == vantorel::gdalmodule::interfaceVersion ? &functions : nullptr;
}

// The entry's type is the one the program looks it up as.
static_assert(std::is_same_v<decltype(&vantorel_gdal_module), vantorel::gdalmodule::Entry>);
