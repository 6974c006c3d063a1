#include "cli/FlagTable.h"

#include <algorithm>
#include <charconv>

#include "core/export/CoverageWriters.h"
#include "core/units/NumberText.h"

namespace vantorel::cli {

NumberCheck atLeast(double lowest) {
  return NumberCheck{[lowest](double value) { return value >= lowest; }, "must be at least " + formatRoundTrip(lowest)};
}

NumberCheck notNegative() {
  return NumberCheck{[](double value) { return value >= 0.0; }, "must not be negative"};
}

NumberCheck from(double lowest, double highest, std::string_view unit) {
  return NumberCheck{[lowest, highest](double value) { return value >= lowest && value <= highest; },
                     "must be from " + formatRoundTrip(lowest) + " to " + formatRoundTrip(highest) + " " +
                         std::string(unit)};
}

ShownDefault shown(std::string_view text) {
  return [text = std::string(text)](const CommandEnvironment&) { return text; };
}

ShownDefault shown(double value) { return shown(formatRoundTrip(value)); }

namespace flagtable {

namespace {

// Stands for a space in a piece the usage keeps on one line; never typed by a user,
// and turned back into a space when the line is written.
constexpr char unbrokenSpace = '\x1f';

}  // namespace

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string unbroken(std::string_view text) {
  std::string joined(text);
  std::replace(joined.begin(), joined.end(), ' ', unbrokenSpace);
  return joined;
}

std::string choiceList(const std::vector<std::string_view>& choices) {
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    text += (i == 0 ? "" : (i + 1 == choices.size() ? " or " : ", ")) + std::string(choices[i]);
  }
  return text;
}

double readNumber(const FlagValue& value) {
  const std::optional<double> read = NumberText::read(value.text);
  if (!read) {
    throw UsageError("option " + std::string(value.flag) + ": " + inQuotes(value.text) + " is not a number");
  }
  return *read;
}

std::int64_t readWholeNumber(const FlagValue& value) {
  // Decimal digits with an optional '-', as numbers are read everywhere (NumberText):
  // no '+'.
  const std::string_view text = value.text;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    throw UsageError("option " + std::string(value.flag) + ": " + inQuotes(value.text) + " is not a whole number");
  }
  return number;
}

std::string valueRefusal(std::string_view flag, std::string_view text, std::string_view rule) {
  std::string stated(rule);
  if (rule.starts_with("must be ")) {
    stated = "is not " + std::string(rule.substr(8));
  } else if (rule.starts_with("must not be ")) {
    stated = "is " + std::string(rule.substr(12));
  }
  return "option " + std::string(flag) + ": " + std::string(text) + " " + stated;
}

void requireWithin(const NumberCheck& check, const FlagValue& value, double number) {
  if (check.accepts && !check.accepts(number)) {
    throw UsageError(valueRefusal(value.flag, value.text, check.rule));
  }
}

namespace {
// Levenshtein's distance: the fewest single-character insertions, deletions and
// substitutions that turn one text into the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}
}  // namespace

std::string nearestSpelling(const std::string& name, const std::vector<std::string>& spellings) {
  if (!name.starts_with("--") || name.size() < 4) {
    return {};
  }
  // A name cut short (--frequency for --frequency-mhz): the shortest it begins.
  std::string best;
  for (const std::string& spelling : spellings) {
    if (spelling.starts_with("--") && spelling.starts_with(name) && (best.empty() || spelling.size() < best.size())) {
      best = spelling;
    }
  }
  if (!best.empty()) {
    return best;
  }
  // A slip: a few characters off, and fewer than a third of the name's.
  std::size_t bestDistance = std::max<std::size_t>(2, (name.size() - 2) / 3) + 1;
  for (const std::string& spelling : spellings) {
    if (!spelling.starts_with("--")) continue;
    const std::size_t distance = editDistance(name, spelling);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = spelling;
    }
  }
  return best;
}

void refuseUnknown(const std::string& argument, const std::string& name, const std::vector<std::string>& spellings) {
  if (argument.empty() || argument.front() != '-') {
    throw UsageError("unexpected argument " + inQuotes(argument));
  }
  const std::string nearest = nearestSpelling(name, spellings);
  throw UsageError("unknown option " + name + (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
}

std::string flagsColumn(const std::vector<std::string>& spellings, const std::string& valueName) {
  std::string text;
  for (const std::string& spelling : spellings) {
    text += (text.empty() ? "" : ", ") + spelling + (valueName.empty() ? "" : " " + valueName);
  }
  return text;
}

namespace {

constexpr std::size_t helpColumn = 28;
constexpr std::size_t lineWidth = 80;

std::string_view sectionHeading(FlagSection section) {
  switch (section) {
    case FlagSection::siteAndStation:
      return "Site and station:";
    case FlagSection::analysis:
      return "Analysis:";
    case FlagSection::longleyRice:
      return "Longley-Rice model (with --model longleyRice, and path-loss):";
    case FlagSection::terrainData:
      return "Terrain data:";
    case FlagSection::pathProfile:
      return "Path profile:";
    case FlagSection::compare:
      return "Compare with signal reports:";
    case FlagSection::pathLoss:
      return "Path loss:";
    case FlagSection::network:
      return "Network:";
    case FlagSection::batch:
      return "Batch:";
    case FlagSection::output:
      return "Output:";
  }
  return {};
}

constexpr FlagSection sectionOrder[] = {FlagSection::siteAndStation, FlagSection::analysis,
                                        FlagSection::longleyRice,    FlagSection::terrainData,
                                        FlagSection::pathProfile,    FlagSection::compare,
                                        FlagSection::pathLoss,       FlagSection::network,
                                        FlagSection::batch,
                                        FlagSection::output};

// The words of the help, then the default as one piece that is not broken, so
// "(default" never ends a line apart from its value.
std::vector<std::string> pieces(const UsageLine& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < line.help.size()) {
    const std::size_t space = line.help.find(' ', start);
    const std::size_t end = space == std::string::npos ? line.help.size() : space;
    if (end > start) {
      words.push_back(line.help.substr(start, end - start));
    }
    start = end + 1;
  }
  if (!line.shownDefault.empty()) {
    words.push_back("(default " + line.shownDefault + ")");
  }
  return words;
}

// "  --flag VALUE" and the help beside it from helpColumn on, wrapped at lineWidth; a
// piece longer than a line stands alone on one. Flags too wide for their column put
// the help on the next line.
std::string formatLine(const UsageLine& line) {
  std::string text;
  std::string current = "  " + line.flags;
  if (current.size() + 2 > helpColumn) {
    text += current + "\n";
    current.clear();
  }
  current.resize(helpColumn, ' ');
  bool lineHasWords = false;
  for (const std::string& piece : pieces(line)) {
    if (lineHasWords && current.size() + 1 + piece.size() > lineWidth) {
      text += current + "\n";
      current.assign(helpColumn, ' ');
      lineHasWords = false;
    }
    current += (lineHasWords ? " " : "") + piece;
    lineHasWords = true;
  }
  text += current + "\n";
  std::replace(text.begin(), text.end(), unbrokenSpace, ' ');
  return text;
}

}  // namespace

std::string formatUsage(const std::vector<UsageLine>& lines) {
  std::string text;
  for (const FlagSection section : sectionOrder) {
    std::string block;
    for (const UsageLine& line : lines) {
      if (line.section == section) {
        block += formatLine(line);
      }
    }
    if (!block.empty()) {
      text += (text.empty() ? "" : "\n") + std::string(sectionHeading(section)) + "\n" + block;
    }
  }
  return text;
}

}  // namespace flagtable

}  // namespace vantorel::cli
