// vantorel-cli: the process around runCommandLine().

#include <iostream>
#include <string>
#include <vector>

#include "cli/CoverageCommand.h"
#include "cli/SRTMElevationSource.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vantorel::cli::runCommandLine(arguments, std::cout, std::cerr,
                                       vantorel::cli::processCommandEnvironment());
}
