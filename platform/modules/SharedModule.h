#pragma once

// Opening one of the program's own shared modules, so that what a module links (Qt,
// GDAL, libcurl) is loaded only by the runs that need it. The module is looked for
// among candidate files, the first that exists winning, and its one extern "C" entry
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
// Where a module of the installed kind (GDAL's, HTTP's) is looked for, first found
// wins: `buildTreeModule` when `programFolder` lies inside `buildTree` (a program run
// from the build tree takes the module built with it), then `programFolder` /
// `relativeInstallFolder` (the installation's module folder, found from the
// program's own), then `installFolder` (the configured install prefix's), each with
// `fileName`. Never anywhere a variable or a file names. An empty `buildTree` or
// `buildTreeModule` (a packaged build) leaves the build tree out.
std::vector<std::filesystem::path> moduleCandidates(const std::filesystem::path& fileName,
                                                    const std::filesystem::path& programFolder,
                                                    const std::filesystem::path& buildTree,
                                                    const std::filesystem::path& buildTreeModule,
                                                    const std::filesystem::path& relativeInstallFolder,
                                                    const std::filesystem::path& installFolder);

// The folder of the running program's executable; empty when it cannot be read.
std::filesystem::path runningProgramFolder();

SharedModuleEntry openSharedModule(const std::vector<std::filesystem::path>& candidates, const char* entryName,
                                   std::string_view module);

}  // namespace vantorel::modules
