#include "cli/CommandOutput.h"

#include <sys/stat.h>

#include "cli/CoverageCommand.h"
#include "core/support/UTF8Text.h"
#include "platform/files/AtomicFile.h"

namespace vantorel::cli {

namespace {

// "Couldn't write <file>: <the system's reason>".
std::string writeFailure(const std::filesystem::path& file, const std::filesystem::filesystem_error& error) {
  return "Couldn't write " + file.string() + ": " + error.code().message();
}

}  // namespace

void printLine(std::ostream& err, const std::string& message) {
  err << "vantorel-cli: " << UTF8Text::escapingInvalid(message) << '\n';
}

bool writesToFile(const std::optional<std::filesystem::path>& outputPath) {
  return outputPath && *outputPath != "-";
}

bool outputIsAnInput(const std::optional<std::filesystem::path>& outputPath, const std::vector<NamedInput>& inputs,
                     std::ostream& err) {
  struct stat output {};
  if (!writesToFile(outputPath) || ::stat(outputPath->c_str(), &output) != 0) {
    return false;
  }
  for (const NamedInput& input : inputs) {
    struct stat read {};
    if (input.path && ::stat(input.path->c_str(), &read) == 0 && read.st_dev == output.st_dev &&
        read.st_ino == output.st_ino) {
      printLine(err, "option --output: \"" + outputPath->string() + "\" is the same file as " +
                         input.option + " \"" + input.path->string() + "\", which the result would replace");
      return true;
    }
  }
  return false;
}

bool outputIsWritable(const std::optional<std::filesystem::path>& outputPath, std::ostream& err) {
  if (!writesToFile(outputPath)) {
    return true;
  }
  try {
    const files::AtomicFile trial(*outputPath);
  } catch (const std::filesystem::filesystem_error& error) {
    printLine(err, writeFailure(*outputPath, error));
    return false;
  }
  return true;
}

int deliverOutput(std::string_view rendered, const std::optional<std::filesystem::path>& outputPath,
                  std::ostream& out, std::ostream& err) {
  if (writesToFile(outputPath)) {
    try {
      files::AtomicFile(*outputPath).commit(rendered);
    } catch (const std::filesystem::filesystem_error& error) {
      printLine(err, writeFailure(*outputPath, error));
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
