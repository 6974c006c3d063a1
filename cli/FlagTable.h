#pragma once

// The tool's command line as a table: one row per flag, with its spellings, its
// value, its line in the usage text, how its value is read and checked, where it is
// stored and how it stands to the other flags. The same rows drive the parser and
// print the usage, so what the tool accepts and what its help says cannot part.
//
// A row is a Flag<Options>, Options being the command's options struct. Its value is
// read by a FlagStore, built by the readers below (number, feet, miles, wholeNumber,
// choice, text, on); those of numbers take a NumberCheck where the number has a
// range; a refusal names the flag as the user typed it. Adding a flag with a range
// is one row: .store = number(&Options::field, from(1, 100, "km")).
//
// Thread safety: the tables are built once and only read; parsing keeps its state on
// the stack.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/support/RawValueEnum.h"
#include "core/units/UnitSystem.h"

namespace vantorel::cli {

struct CommandEnvironment;

// One line on the command line that cannot be acted on; what() names the flag.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The groups of the usage text, in the order it prints them.
enum class FlagSection {
  siteAndStation,
  analysis,
  longleyRice,
  terrainData,
  pathProfile,
  compare,
  pathLoss,
  network,
  batch,
  output,
};

// A flag's value as given: the flag as the user spelled it (messages repeat it) and
// the text after it or after "=" (empty for a switch).
struct FlagValue {
  std::string_view flag;
  std::string_view text;
};

// A range a number read from the command line must lie in: `accepts`, and the rule
// ("must be at least 2") whose refusal names the option and the value ("option
// --samples: 1 is not at least 2", valueRefusal); without `accepts`, any number. Whole
// numbers are checked as doubles: the conversion keeps their order, so any bound
// below 2^53 is exact.
struct NumberCheck {
  std::function<bool(double)> accepts = {};
  std::string rule = {};
};

// "must be at least 2".
NumberCheck atLeast(double lowest);
// "must not be negative".
NumberCheck notNegative();
// "must be from 64 to 8192 pixels", both ends included; NaN is outside.
NumberCheck from(double lowest, double highest, std::string_view unit);

// A condition on the options once the whole line is read, and how a message names it;
// without `holds`, none. Name one before the table rather than writing it in braces
// inside a row: g++ 12 crashes on a lambda there.
template <typename Options>
struct Condition {
  std::function<bool(const Options&)> holds = {};
  std::string text = {};
};

// Reads one flag's value, checks it and stores it; throws UsageError naming the flag.
template <typename Options>
using FlagStore = std::function<void(Options&, const FlagValue&)>;

// What the usage shows as a flag's "(default …)": a value of the program, or one the
// process around the command knows (the tile server the build was made for). Empty,
// or an empty text: none shown.
using ShownDefault = std::function<std::string(const CommandEnvironment&)>;

ShownDefault shown(std::string_view text);
// The value in its shortest exact form: 30.48, 100, 146.52.
ShownDefault shown(double value);

template <typename Options>
struct Flag {
  // The first spelling is the one the usage shows first and messages use when the
  // flag was not typed at all ("option --lat is required").
  std::vector<std::string> spellings = {};
  // The value's name in the usage ("DEG"); empty: a switch, which takes no value.
  std::string valueName = {};
  FlagSection section = FlagSection::output;
  std::string help = {};
  ShownDefault shownDefault = {};
  FlagStore<Options> store = {};
  // The first spelling of a flag this one can't be used with (the same input in other
  // units); named on one of the two rows.
  std::string excludes = {};
  // Given, this flag needs the condition to hold: "option --width needs --format png".
  Condition<Options> needs = {};
  // The flag must be given unless the condition holds: "option --lat is required (or
  // --profile FILE)"; an empty text leaves the bracket out.
  Condition<Options> requiredUnless = {};
  // --help: the rest of the line is not read, and nothing is checked.
  bool endsParsing = false;
};

// Text pieces of the usage and the parser, the same for every table.
namespace flagtable {

template <typename Field>
struct StoredValue {
  using type = Field;
};
template <typename Value>
struct StoredValue<std::optional<Value>> {
  using type = Value;
};
template <typename Field>
using Stored = typename StoredValue<Field>::type;

std::string inQuotes(std::string_view text);
// The text as one piece the usage does not break across lines ("0 to 600").
std::string unbroken(std::string_view text);
// "a or b" and "a, b, c or d".
std::string choiceList(const std::vector<std::string_view>& choices);
// The value as a number (NumberText), or UsageError "option X: "v" is not a number".
double readNumber(const FlagValue& value);
// A whole number, decimal digits with an optional "-", or UsageError "... is not a
// whole number".
std::int64_t readWholeNumber(const FlagValue& value);
void requireWithin(const NumberCheck& check, const FlagValue& value, double number);
// A value refused by a rule, the option and the value first: "option --lat: 95 is not
// from -90 to 90" for the rule "must be from -90 to 90" ("must not be negative"
// gives "is negative").
std::string valueRefusal(std::string_view flag, std::string_view text, std::string_view rule);
// "unknown option --frequency (did you mean --frequency-mhz?)": the nearest of the
// long `spellings`, the one that `name` begins, else the closest by edit distance
// when it is near enough to be a slip; no suggestion for a short option.
[[noreturn]] void refuseUnknown(const std::string& argument, const std::string& name,
                                const std::vector<std::string>& spellings);
// The spelling suggested for `name` as refuseUnknown() chooses it; empty for none.
std::string nearestSpelling(const std::string& name, const std::vector<std::string>& spellings);

// One line of the usage text.
struct UsageLine {
  FlagSection section;
  std::string flags;  // "--output FILE, -o FILE"
  std::string help;
  std::string shownDefault;
};
std::string flagsColumn(const std::vector<std::string>& spellings, const std::string& valueName);
// The lines grouped by section in FlagSection's order, each under its heading, help
// wrapped beside the flags; sections apart by a blank line.
std::string formatUsage(const std::vector<UsageLine>& lines);

// "a, b or c": the raw values of the enum's cases.
template <typename Enum>
std::string choicesOf() {
  return rawValueChoices<Enum>();
}

}  // namespace flagtable

// A number, stored as read.
template <typename Options, typename Field>
FlagStore<Options> number(Field Options::*field, NumberCheck check = {}) {
  return [field, check](Options& options, const FlagValue& value) {
    const double read = flagtable::readNumber(value);
    flagtable::requireWithin(check, value, read);
    options.*field = read;
  };
}

// A height typed in feet, stored in metres; the check is on the feet.
template <typename Options, typename Field>
FlagStore<Options> feet(Field Options::*field, NumberCheck check = {}) {
  return [field, check](Options& options, const FlagValue& value) {
    const double read = flagtable::readNumber(value);
    flagtable::requireWithin(check, value, read);
    options.*field = metersFromHeight(UnitSystem::imperial, read);
  };
}

// A distance typed in miles, stored in kilometres; the check is on the miles.
template <typename Options, typename Field>
FlagStore<Options> miles(Field Options::*field, NumberCheck check = {}) {
  return [field, check](Options& options, const FlagValue& value) {
    const double read = flagtable::readNumber(value);
    flagtable::requireWithin(check, value, read);
    options.*field = kilometersFromDistance(UnitSystem::imperial, read);
  };
}

// A whole number. A field narrower than 64 bits needs a check that keeps the value
// inside it; a value the check lets through that still does not fit is refused as
// not a whole number rather than wrapped.
template <typename Options, typename Field>
FlagStore<Options> wholeNumber(Field Options::*field, NumberCheck check = {}) {
  using Value = flagtable::Stored<Field>;
  return [field, check](Options& options, const FlagValue& value) {
    const std::int64_t read = flagtable::readWholeNumber(value);
    flagtable::requireWithin(check, value, static_cast<double>(read));
    if (!std::in_range<Value>(read)) {
      throw UsageError("option " + std::string(value.flag) + ": " + flagtable::inQuotes(value.text) +
                       " is not a whole number");
    }
    options.*field = static_cast<Value>(read);
  };
}

// One case of an enum with raw values, spelled exactly: "option --model: "x" is not
// simpleLineOfSight or terrainDiffraction".
template <typename Options, typename Field>
FlagStore<Options> choice(Field Options::*field) {
  using Enum = flagtable::Stored<Field>;
  return [field](Options& options, const FlagValue& value) {
    const std::optional<Enum> chosen = fromRawValue<Enum>(value.text);
    if (!chosen) {
      throw UsageError("option " + std::string(value.flag) + ": " + flagtable::inQuotes(value.text) + " is not " +
                       flagtable::choicesOf<Enum>());
    }
    options.*field = *chosen;
  };
}

// Text that must not be empty (a URL, a file or folder name): "option --cache-dir
// needs a folder".
template <typename Options, typename Field>
FlagStore<Options> text(Field Options::*field, std::string_view what) {
  using Value = flagtable::Stored<Field>;
  return [field, what = std::string(what)](Options& options, const FlagValue& value) {
    if (value.text.empty()) {
      throw UsageError("option " + std::string(value.flag) + " needs " + what);
    }
    options.*field = Value(std::string(value.text));
  };
}

// Text that must not be empty, once for every time the flag is given, in the order
// given (a list of files): "option --dem needs a file name".
template <typename Options, typename Item>
FlagStore<Options> appended(std::vector<Item> Options::*field, std::string_view what) {
  return [field, what = std::string(what)](Options& options, const FlagValue& value) {
    if (value.text.empty()) {
      throw UsageError("option " + std::string(value.flag) + " needs " + what);
    }
    (options.*field).push_back(Item(std::string(value.text)));
  };
}

// A switch: sets the field.
template <typename Options>
FlagStore<Options> on(bool Options::*field) {
  return [field](Options& options, const FlagValue&) { options.*field = true; };
}

// The row of another command whose options are a part of these: stored into, and
// its conditions read from, `part`.
template <typename Outer, typename Inner>
Flag<Outer> within(Inner Outer::*part, const Flag<Inner>& flag) {
  const auto lifted = [part](const Condition<Inner>& condition) -> Condition<Outer> {
    if (!condition.holds) {
      return {};
    }
    return Condition<Outer>{[part, holds = condition.holds](const Outer& options) { return holds(options.*part); },
                            condition.text};
  };
  return Flag<Outer>{
      .spellings = flag.spellings,
      .valueName = flag.valueName,
      .section = flag.section,
      .help = flag.help,
      .shownDefault = flag.shownDefault,
      .store = [part, store = flag.store](Outer& options, const FlagValue& value) { store(options.*part, value); },
      .excludes = flag.excludes,
      .needs = lifted(flag.needs),
      .requiredUnless = lifted(flag.requiredUnless),
      .endsParsing = flag.endsParsing,
  };
}

// Reads `arguments` by the table: "--flag value", "--flag=value" or, for a switch,
// "--flag". The value is the next argument even when it starts with "-" (longitudes
// west of Greenwich are negative). The last of a repeated flag wins (a row whose
// store appends keeps every one). Throws
// UsageError for an argument that is no flag ("unexpected argument "x""), an unknown
// flag, a switch given a value, a missing value, a value the row refuses, two flags
// that exclude each other, then (once the line is read) a required flag left out and
// a flag whose need is not met, each in the table's order.
template <typename Options>
Options parseFlags(const std::vector<Flag<Options>>& flags, std::span<const std::string> arguments) {
  const auto names = [](const Flag<Options>& flag, const std::string& spelling) {
    for (const std::string& name : flag.spellings) {
      if (name == spelling) {
        return true;
      }
    }
    return false;
  };
  Options options;
  // Each flag given, with the spelling last typed for it, in the order first given.
  std::vector<std::pair<const Flag<Options>*, std::string>> given;
  const auto typed = [&given](const Flag<Options>& flag) -> std::string* {
    for (auto& [row, spelling] : given) {
      if (row == &flag) {
        return &spelling;
      }
    }
    return nullptr;
  };

  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    std::string name = argument;
    std::optional<std::string> value;
    if (argument.starts_with("--")) {
      if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
    }
    const Flag<Options>* flag = nullptr;
    for (const Flag<Options>& row : flags) {
      if (names(row, name)) {
        flag = &row;
        break;
      }
    }
    if (flag == nullptr) {
      std::vector<std::string> spellings;
      for (const Flag<Options>& row : flags) {
        spellings.insert(spellings.end(), row.spellings.begin(), row.spellings.end());
      }
      flagtable::refuseUnknown(argument, name, spellings);
    }
    if (flag->valueName.empty()) {
      if (value) {
        throw UsageError("option " + name + " takes no value");
      }
    } else if (!value) {
      if (index + 1 >= arguments.size()) {
        throw UsageError("option " + name + " needs a value");
      }
      value = arguments[++index];
    }
    for (const auto& [other, spelling] : given) {
      if (other != flag && ((!flag->excludes.empty() && names(*other, flag->excludes)) ||
                            (!other->excludes.empty() && names(*flag, other->excludes)))) {
        throw UsageError("options " + spelling + " and " + name + " can't be used together");
      }
    }
    flag->store(options, FlagValue{name, value ? std::string_view(*value) : std::string_view()});
    if (std::string* spelling = typed(*flag)) {
      *spelling = name;
    } else {
      given.emplace_back(flag, name);
    }
    if (flag->endsParsing) {
      return options;
    }
  }

  for (const Flag<Options>& flag : flags) {
    if (flag.requiredUnless.holds && typed(flag) == nullptr && !flag.requiredUnless.holds(options)) {
      const std::string& alternative = flag.requiredUnless.text;
      throw UsageError("option " + flag.spellings.front() + " is required" +
                       (alternative.empty() ? "" : " (or " + alternative + ")"));
    }
  }
  for (const Flag<Options>& flag : flags) {
    const std::string* spelling = typed(flag);
    if (spelling != nullptr && flag.needs.holds && !flag.needs.holds(options)) {
      throw UsageError("option " + *spelling + " needs " + flag.needs.text);
    }
  }
  return options;
}

// The usage lines of a table's rows, defaults filled in from `environment`.
template <typename Options>
void addUsageLines(std::vector<flagtable::UsageLine>& lines, const std::vector<Flag<Options>>& flags,
                   const CommandEnvironment& environment) {
  for (const Flag<Options>& flag : flags) {
    lines.push_back(flagtable::UsageLine{flag.section, flagtable::flagsColumn(flag.spellings, flag.valueName),
                                         flag.help, flag.shownDefault ? flag.shownDefault(environment) : ""});
  }
}

}  // namespace vantorel::cli
