#include "platform/modules/SharedModule.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <system_error>

#include <dlfcn.h>

namespace vantorel::modules {

namespace fs = std::filesystem;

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

std::vector<fs::path> moduleCandidates(const fs::path& fileName, const fs::path& programFolder,
                                       const fs::path& buildTree, const fs::path& buildTreeModule,
                                       const fs::path& relativeInstallFolder, const fs::path& installFolder) {
  std::vector<fs::path> found;
  if (!buildTree.empty() && !buildTreeModule.empty() && inside(programFolder, buildTree)) {
    found.push_back(buildTreeModule);
  }
  found.push_back(programFolder / relativeInstallFolder / fileName);
  found.push_back(installFolder / fileName);
  return found;
}

fs::path runningProgramFolder() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path();
}

SharedModuleEntry openSharedModule(const std::vector<fs::path>& candidates, const char* entryName,
                                   std::string_view module) {
  const std::string name(module);
  std::string tried;
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) {
      tried += (tried.empty() ? "" : ", ") + candidate.string();
      continue;
    }
    void* opened = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (opened == nullptr) {
      throw SharedModuleError(name + " could not be loaded: " + ::dlerror());
    }
    void* entry = ::dlsym(opened, entryName);
    if (entry == nullptr) {
      throw SharedModuleError(name + " " + candidate.string() + " has no entry " + entryName);
    }
    return SharedModuleEntry{candidate, entry};
  }
  throw SharedModuleError(name + " is missing (looked for " + tried + ")");
}

}  // namespace vantorel::modules
