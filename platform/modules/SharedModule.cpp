#include "platform/modules/SharedModule.h"

#include <string>
#include <system_error>

#include <dlfcn.h>

namespace vantorel::modules {

namespace fs = std::filesystem;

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
