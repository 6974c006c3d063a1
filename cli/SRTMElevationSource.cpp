#include "cli/SRTMElevationSource.h"

#include <unistd.h>

#include "core/elevation/SRTMElevationProvider.h"
#include "platform/http/CurlHttpClient.h"

namespace vantorel::cli {

ElevationSource makeSRTMElevationSource(const ElevationSourceOptions& options) {
  return makeSRTMElevationSource(options, CurlHttpClient::shared());
}

ElevationSource makeSRTMElevationSource(const ElevationSourceOptions& options, std::shared_ptr<HttpClient> session) {
  SRTMElevationProvider::Settings settings;
  settings.tileServerURL = options.tileServerURL;
  auto provider = std::make_shared<SRTMElevationProvider>(options.cacheDirectory, std::move(session), std::move(settings));
  ElevationSource source;
  source.provider = provider;
  source.missingTileKeys = [provider] { return provider->missingTileKeys(); };
  source.heightFileDirectory = provider->cacheDirectory();
  return source;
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
  return environment;
}

}  // namespace vantorel::cli
