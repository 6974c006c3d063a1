// The command line takes any arguments: whatever they are, runCommandLine ends with
// one of the tool's three exit codes, writes its messages as UTF-8, and never
// crashes or trips a precondition while reading and checking them.
//
// The input is split at line ends into arguments. Every '/' becomes '_', and the
// process works in a scratch folder of its own, so that a file the arguments name
// (--output, --profile, --pattern) is one there: a fuzzer running as root must not
// write over a file of the system. No terrain source can be made, so a run that gets
// past the checks ends at once with exit status 1 and touches no network.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "cli/CoverageCommand.h"
#include "core/elevation/ElevationError.h"
#include "core/support/UTF8Text.h"

namespace {

// The terrain source cannot even be made, so a run that passes every check ends at
// once, before any lookup (a large fan of failing lookups would take seconds).
vantorel::cli::CommandEnvironment offlineEnvironment() {
  vantorel::cli::CommandEnvironment environment;
  environment.defaultTileServerURL = "https://tiles.invalid/skadi/";
  environment.makeElevationSource = [](const vantorel::ElevationSourceOptions&) -> vantorel::ElevationSource {
    throw vantorel::ElevationError::network("offline");
  };
  return environment;
}

// The scratch folder, and the folder the fuzzer itself runs in (its corpus paths are
// relative to it, so each run goes into the scratch folder and comes back).
std::string scratchFolder;
std::string ownFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratchFolder = (std::filesystem::temp_directory_path() / "vantorel-fuzz-cli-XXXXXX").string();
  if (::mkdtemp(scratchFolder.data()) == nullptr) std::abort();
  ownFolder = std::filesystem::current_path().string();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      arguments.emplace_back();
    } else {
      arguments.back() += c == '/' ? '_' : c;
    }
  }
  if (size == 0) arguments.clear();
  if (arguments.size() > 64) return -1;  // not worth keeping in the corpus

  static const vantorel::cli::CommandEnvironment environment = offlineEnvironment();
  std::ostringstream out;
  std::ostringstream err;
  if (::chdir(scratchFolder.c_str()) != 0) std::abort();
  const int exitCode = vantorel::cli::runCommandLine(arguments, out, err, environment);
  if (::chdir(ownFolder.c_str()) != 0) std::abort();
  if (exitCode != vantorel::cli::exitSuccess && exitCode != vantorel::cli::exitFailure &&
      exitCode != vantorel::cli::exitUsage) {
    std::abort();
  }
  if (!vantorel::UTF8Text::isValid(err.str())) std::abort();
  // A run always fails without terrain, so success is only ever the usage or the
  // version line.
  if (exitCode == vantorel::cli::exitSuccess && out.str().rfind("Usage: vantorel-cli", 0) != 0 &&
      out.str().rfind("vantorel-cli ", 0) != 0) {
    std::abort();
  }
  return 0;
}
