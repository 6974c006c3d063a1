#pragma once

// How every command of the tool begins: its arguments read (a usage error printed,
// exitUsage), --help answered with the usage text, and the inputs of its run
// resolved with their refusals (exitUsage) and failures (exitFailure) printed in the
// same words whichever command it is.

#include <algorithm>
#include <exception>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/CommandOutput.h"
#include "cli/CoverageCommand.h"
#include "cli/FlagTable.h"
#include "core/support/ErrorText.h"

namespace vantorel::cli {

// Whether the options ask for --help, wherever the command's options hold the flag:
// its own, or those of the command whose options it holds (`run`, `network`).
template <class Options>
bool asksForHelp(const Options& options) {
  if constexpr (requires { options.help; }) {
    return options.help;
  } else if constexpr (requires { options.run; }) {
    return asksForHelp(options.run);
  } else {
    return asksForHelp(options.network);
  }
}

// Prints the usage text on `out` for --help; gives the exit code, a failure when
// standard output did not take it.
int printUsage(std::ostream& out, const CommandEnvironment& environment);

// Reads a command's arguments into `options` with `parse`, which throws UsageError
// for a command line it refuses. Gives nothing when the command is to run, else the
// exit code to end it with, having printed the usage error or, for --help, the usage.
template <class Options, class Parse>
std::optional<int> startCommand(Options& options, Parse&& parse, std::span<const std::string> arguments,
                                std::ostream& out, std::ostream& err, const CommandEnvironment& environment) {
  try {
    options = std::forward<Parse>(parse)(arguments);
  } catch (const UsageError& error) {
    printLine(err, error.what());
    return exitUsage;
  }
  if (asksForHelp(options)) {
    return printUsage(out, environment);
  }
  return std::nullopt;
}

// Runs `resolve`, which reads and checks the inputs a command names. Gives nothing
// when it succeeds, else the exit code, having printed the reason: a UsageError's
// (exitUsage), or any other failure's in plain words (errorText; exitFailure), such
// as a profile that does not read.
template <class Resolve>
std::optional<int> resolveInputs(Resolve&& resolve, std::ostream& err) {
  try {
    std::forward<Resolve>(resolve)();
  } catch (const UsageError& error) {
    printLine(err, error.what());
    return exitUsage;
  } catch (const std::exception& error) {
    printLine(err, errorText(error));
    return exitFailure;
  }
  return std::nullopt;
}

// The inputs of a run (resolveRunInputs), or the exit code when there are none to run
// with, having printed why: a refusal (exitUsage), a file that does not read
// (exitFailure), or an --output that is one of the files the run reads, those of
// `alsoRead` among them (exitUsage).
std::variant<RunInputs, int> runInputsOf(const CoverageOptions& options, std::ostream& err,
                                         std::vector<NamedInput> alsoRead = {});

// A command's flags made of coverage's, held in `part` of its options, then its own
// (`own`): a flag of coverage that the command spells too is left out for its own.
template <class Options>
std::vector<Flag<Options>> coverageFlagsWith(CoverageOptions Options::*part, const std::vector<Flag<Options>>& own) {
  const auto ownSpelling = [&own](const std::string& spelling) {
    for (const Flag<Options>& flag : own) {
      if (std::find(flag.spellings.begin(), flag.spellings.end(), spelling) != flag.spellings.end()) {
        return true;
      }
    }
    return false;
  };
  std::vector<Flag<Options>> flags;
  for (const Flag<CoverageOptions>& flag : coverageFlags()) {
    if (std::none_of(flag.spellings.begin(), flag.spellings.end(), ownSpelling)) {
      flags.push_back(within(part, flag));
    }
  }
  flags.insert(flags.end(), own.begin(), own.end());
  return flags;
}

}  // namespace vantorel::cli
