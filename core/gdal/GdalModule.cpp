#include "core/gdal/GdalModule.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <system_error>

#include "platform/modules/SharedModule.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace gdalmodule {

namespace {

bool inside(const fs::path& folder, const fs::path& tree) {
  std::error_code error;
  const fs::path canonicalFolder = fs::weakly_canonical(folder, error);
  if (error) return false;
  const fs::path canonicalTree = fs::weakly_canonical(tree, error);
  if (error || canonicalTree.empty()) return false;
  const auto [treeEnd, folderAt] =
      std::mismatch(canonicalTree.begin(), canonicalTree.end(), canonicalFolder.begin(), canonicalFolder.end());
  // A trailing separator of the tree's own name reads as an empty last part.
  return treeEnd == canonicalTree.end() || (std::next(treeEnd) == canonicalTree.end() && treeEnd->empty());
}

}  // namespace

std::vector<fs::path> candidates(const fs::path& programFolder, const fs::path& buildTree,
                                 const fs::path& buildTreeModule, const fs::path& relativeInstallFolder,
                                 const fs::path& installFolder) {
  std::vector<fs::path> found;
  if (!buildTree.empty() && !buildTreeModule.empty() && inside(programFolder, buildTree)) {
    found.push_back(buildTreeModule);
  }
  found.push_back(programFolder / relativeInstallFolder / fileName);
  found.push_back(installFolder / fileName);
  return found;
}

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
  std::call_once(once, [] {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    try {
      loaded = &gdalmodule::load(gdalmodule::candidates(program.parent_path(), VANTOREL_GDAL_MODULE_BUILD_TREE,
                                                        VANTOREL_GDAL_MODULE_BUILD_PATH,
                                                        VANTOREL_GDAL_MODULE_RELATIVE_DIR,
                                                        VANTOREL_GDAL_MODULE_INSTALL_DIR));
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
