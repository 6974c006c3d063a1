#pragma once

// Opening one of the program's own shared modules, so that what a module links (Qt,
// GDAL) is loaded only by the runs that need it. The module is looked for among
// candidate files, the first that exists winning, and its one extern "C" entry
// point is found by name.
//
// Thread safety: may be called from any thread; each caller opens its module once.

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vantorel::modules {

// A module that could not be opened: the text names the module as its caller does
// ("the GDAL module") and says why.
class SharedModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The entry point of an opened module, and the file it was opened from.
struct SharedModuleEntry {
  std::filesystem::path file;
  void* address = nullptr;
};

// Opens the first of `candidates` that is a regular file and finds `entryName` in
// it. The module is never closed: what it starts (threads, caches, handlers) lives
// as long as the process. Throws SharedModuleError "<module> is missing (looked for
// A, B)" when no candidate exists, "<module> could not be loaded: <the loader's
// reason>" and "<module> <file> has no entry <entryName>"; `module` is how the
// messages name it ("the picture module").
SharedModuleEntry openSharedModule(const std::vector<std::filesystem::path>& candidates, const char* entryName,
                                   std::string_view module);

}  // namespace vantorel::modules
