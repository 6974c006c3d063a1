#include "cli/SRTMElevationSource.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/elevation/SRTMElevationProvider.h"
#include "platform/http/HttpModule.h"

namespace vantorel::cli {

ElevationSource makeSRTMElevationSource(const ElevationSourceOptions& options) {
  return vantorel::makeSRTMElevationSource(options, sharedHttpClient());
}

CommandEnvironment processCommandEnvironment() {
  CommandEnvironment environment;
  environment.makeElevationSource = [](const ElevationSourceOptions& options) {
    return makeSRTMElevationSource(options);
  };
  environment.standardErrorIsTerminal = ::isatty(STDERR_FILENO) == 1;
  environment.standardOutputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  environment.defaultTileServerURL = SRTMElevationProvider::defaultTileServerURL();
  environment.defaultCacheDirectoryText = SRTMElevationProvider::defaultCacheDirectory().string();
  environment.environmentVariable = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
  };
  return environment;
}

}  // namespace vantorel::cli
