// vantorel-cli: the process around runCommandLine().

#include <iostream>
#include <string>
#include <vector>

#include "cli/CoverageCommand.h"
#include "cli/SRTMElevationSource.h"
#if VANTOREL_CLI_PICTURES
#include "cli/CoveragePicture.h"
#endif

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  vantorel::cli::CommandEnvironment environment = vantorel::cli::processCommandEnvironment();
#if VANTOREL_CLI_PICTURES
  environment.paintPicture = vantorel::cli::makeCoveragePicturePainter();
  environment.defaultBaseMapURLText = vantorel::MapTileModel::defaultUrlTemplate().toStdString();
#endif
  return vantorel::cli::runCommandLine(arguments, std::cout, std::cerr, environment);
}
