/*
 * Answers --help and resolves a run's inputs, refusing an output that is one of the files read.
 */
#include "cli/CommandStart.h"

namespace vantorel::cli {

int printUsage(std::ostream& out, const CommandEnvironment& environment) {
  out << usageText(environment);
  return out.flush() ? exitSuccess : exitFailure;
}

std::variant<RunInputs, int> runInputsOf(const CoverageOptions& options, std::ostream& err,
                                         std::vector<NamedInput> alsoRead) {
  RunInputs inputs;
  if (const std::optional<int> code = resolveInputs([&] { inputs = resolveRunInputs(options); }, err)) {
    return *code;
  }
  // A copy, so that `alsoRead` takes part in the check without entering the returned inputs.
  std::vector<NamedInput> readFiles = inputs.readFiles;
  readFiles.insert(readFiles.end(), alsoRead.begin(), alsoRead.end());
  if (outputIsAnInput(options.outputPath, readFiles, err)) {
    return exitUsage;
  }
  return inputs;
}

}  // namespace vantorel::cli
