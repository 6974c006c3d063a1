#include "cli/SRTMElevationSource.h"

#include <unistd.h>

#include "core/elevation/SRTMElevationProvider.h"
#include "platform/http/CurlHttpClient.h"

namespace vantorel::cli {

ElevationSource makeSRTMElevationSource(const ElevationSourceOptions& options) {
  SRTMElevationProvider::Settings settings;
  settings.tileServerURL = options.tileServerURL;
  auto provider =
      std::make_shared<SRTMElevationProvider>(options.cacheDirectory, CurlHttpClient::shared(), std::move(settings));
  ElevationSource source;
  source.provider = provider;
  source.missingTileKeys = [provider] { return provider->missingTileKeys(); };
  return source;
}

CommandEnvironment processCommandEnvironment() {
  CommandEnvironment environment;
  environment.makeElevationSource = makeSRTMElevationSource;
  environment.standardErrorIsTerminal = ::isatty(STDERR_FILENO) == 1;
  environment.defaultTileServerURL = SRTMElevationProvider::defaultTileServerURL();
  return environment;
}

}  // namespace vantorel::cli
