/*
 * Loads the shared GDAL module once per process and hands out its interface. gdalModule() works
 * out the candidate paths and remembers the outcome, while load() opens the file, calls its entry
 * point and checks that both sides agree on the interface version.
 */
#include "core/gdal/GdalModule.h"

#include <mutex>

#include "platform/modules/SharedModule.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace gdalmodule {

// Never closed: GDAL keeps threads, caches and handlers of its own once started.
const GdalModule& load(const std::vector<fs::path>& candidates) {
  modules::SharedModuleEntry opened;
  try {
    opened = modules::openSharedModule(candidates, entryName, "the GDAL module");
  } catch (const modules::SharedModuleError& error) {
    throw GdalModuleError(error.what());
  }
  const GdalModule* loaded = reinterpret_cast<Entry>(opened.address)(interfaceVersion);
  if (loaded == nullptr) {
    throw GdalModuleError("the GDAL module " + opened.file.string() + " belongs to another build of the program");
  }
  return *loaded;
}

}  // namespace gdalmodule

const GdalModule& gdalModule() {
  static std::once_flag once;
  static const GdalModule* loaded = nullptr;
  static std::string failure;
  // A GdalModuleError is caught inside the callback, so the flag counts as done after a failed
  // load too: it is not tried again, and later calls throw the same stored text.
  std::call_once(once, [] {
    try {
      loaded = &gdalmodule::load(modules::moduleCandidates(
          gdalmodule::fileName, modules::runningProgramFolder(), VANTOREL_GDAL_MODULE_BUILD_TREE,
          VANTOREL_GDAL_MODULE_BUILD_PATH, VANTOREL_GDAL_MODULE_RELATIVE_DIR, VANTOREL_GDAL_MODULE_INSTALL_DIR));
    } catch (const GdalModuleError& cannot) {
      failure = cannot.what();
    }
  });
  if (loaded == nullptr) {
    throw GdalModuleError(failure);
  }
  return *loaded;
}

}  // namespace vantorel
