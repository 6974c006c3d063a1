#include "cli/CommandOutput.h"

#include "cli/AtomicOutputFile.h"
#include "cli/CoverageCommand.h"

namespace vantorel::cli {

void printLine(std::ostream& err, const std::string& message) { err << "vantorel-cli: " << message << '\n'; }

bool writesToFile(const std::optional<std::filesystem::path>& outputPath) {
  return outputPath && *outputPath != "-";
}

bool outputIsWritable(const std::optional<std::filesystem::path>& outputPath, std::ostream& err) {
  if (!writesToFile(outputPath)) {
    return true;
  }
  try {
    AtomicOutputFile trial(*outputPath);
  } catch (const OutputFileError& error) {
    printLine(err, error.what());
    return false;
  }
  return true;
}

int deliverOutput(std::string_view rendered, const std::optional<std::filesystem::path>& outputPath,
                  std::ostream& out, std::ostream& err) {
  if (writesToFile(outputPath)) {
    try {
      AtomicOutputFile(*outputPath).commit(rendered);
    } catch (const OutputFileError& error) {
      printLine(err, error.what());
      return exitFailure;
    }
    return exitSuccess;
  }
  out << rendered << std::flush;
  if (!out) {
    printLine(err, "Couldn't write the result to standard output.");
    return exitFailure;
  }
  return exitSuccess;
}

}  // namespace vantorel::cli
