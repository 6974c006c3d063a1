#include "core/gdal/GdalModule.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <system_error>

#include <dlfcn.h>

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

const GdalModule& load(const std::vector<fs::path>& candidates) {
  std::string tried;
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) {
      tried += (tried.empty() ? "" : ", ") + candidate.string();
      continue;
    }
    // Never closed: GDAL keeps threads, caches and handlers of its own once started.
    void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      throw GdalModuleError(std::string("the GDAL module could not be loaded: ") + ::dlerror());
    }
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, entryName));
    if (entry == nullptr) {
      throw GdalModuleError("the GDAL module " + candidate.string() + " has no entry " + entryName);
    }
    const GdalModule* loaded = entry(interfaceVersion);
    if (loaded == nullptr) {
      throw GdalModuleError("the GDAL module " + candidate.string() + " belongs to another build of the program");
    }
    return *loaded;
  }
  throw GdalModuleError("the GDAL module is missing (looked for " + tried + ")");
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
