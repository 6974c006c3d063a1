// vantorel-cli: the process around runCommandLine().

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CoverageCommand.h"
#include "cli/SRTMElevationSource.h"
#if VANTOREL_CLI_PICTURES
#include "cli/PictureModule.h"
#endif

int main(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) a write then fails with EFBIG, and the normal
  // error path runs (a message, the temporary file removed, the old file kept),
  // instead of the signal ending the process with the temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  vantorel::cli::CommandEnvironment environment = vantorel::cli::processCommandEnvironment();
#if VANTOREL_CLI_PICTURES
  // Qt is loaded with the painter's module, and only when a picture is painted.
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  environment.paintPicture = vantorel::cli::modulePicturePainter(vantorel::cli::pictureModuleCandidates(
      program.parent_path(), VANTOREL_CLI_PICTURE_MODULE_RELATIVE_DIR, VANTOREL_CLI_PICTURE_MODULE_INSTALL_DIR));
  environment.defaultBaseMapURLText = VANTOREL_MAP_TILE_URL;
#endif
  return vantorel::cli::runCommandLine(arguments, std::cout, std::cerr, environment);
}
