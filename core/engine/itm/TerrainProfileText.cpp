#include "core/engine/itm/TerrainProfileText.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "core/engine/itm/LongleyRice.h"
#include "core/units/NumberText.h"

namespace vantorel {

static_assert((LongleyRice::maximumPathLengthMeters / LongleyRice::minimumProfileSpacingMeters + 3.0) * 32.0 <=
                  static_cast<double>(maximumTerrainProfileTextBytes),
              "the longest profile the model takes must fit under the limit on its text");

namespace {

bool isSeparator(char c) {
  return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One item of the text and the line it stands on.
struct Item {
  std::string_view text;
  std::int64_t line = 1;
};

// Walks the items one at a time, counting lines.
class Items {
 public:
  explicit Items(std::string_view text) : text_(text) {}

  std::optional<Item> next() {
    while (position_ < text_.size() && isSeparator(text_[position_])) {
      if (text_[position_] == '\n') ++line_;
      ++position_;
    }
    if (position_ == text_.size()) {
      return std::nullopt;
    }
    const std::size_t start = position_;
    while (position_ < text_.size() && !isSeparator(text_[position_])) ++position_;
    return Item{text_.substr(start, position_ - start), line_};
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::int64_t line_ = 1;
};

std::string quoted(std::string_view text) {
  // An item is shown whole unless it is long enough to swamp the message.
  constexpr std::size_t longest = 40;
  return "\"" + std::string(text.substr(0, longest)) + (text.size() > longest ? "..." : "") + "\"";
}

// The shortest text that reads back as `value`.
std::string shown(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, error == std::errc() ? end : buffer);
}

double number(const Item& item, const char* what) {
  const std::optional<double> value = NumberText::read(item.text);
  if (!value) {
    throw TerrainProfileTextError(item.line, std::string(what) + " " + quoted(item.text) + " is not a number");
  }
  return *value;
}

}  // namespace

TerrainProfileTextError::TerrainProfileTextError(std::int64_t line, const std::string& reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line) {}

EvenlySpacedElevations readTerrainProfileText(std::string_view text) {
  Items items(text);
  const std::optional<Item> countItem = items.next();
  if (!countItem) {
    throw TerrainProfileTextError(1,
                                  "no profile: expected the number of intervals, the spacing in metres and the "
                                  "heights in metres");
  }
  const double count = number(*countItem, "the number of intervals");
  // Below 2^53 every whole number is exact, and the heights it asks for can be counted.
  if (!(count >= 1.0 && count <= 9007199254740992.0 && std::floor(count) == count)) {
    throw TerrainProfileTextError(countItem->line, "the number of intervals " + quoted(countItem->text) +
                                                       " is not a whole number of at least 1 (a path needs 2 points)");
  }
  const auto intervals = static_cast<std::int64_t>(count);

  const std::optional<Item> spacingItem = items.next();
  if (!spacingItem) {
    throw TerrainProfileTextError(countItem->line, "the spacing in metres is missing after the number of intervals");
  }
  EvenlySpacedElevations profile;
  profile.spacingMeters = number(*spacingItem, "the spacing");
  if (!(profile.spacingMeters > 0.0 && std::isfinite(profile.spacingMeters))) {
    throw TerrainProfileTextError(spacingItem->line,
                                  "the spacing " + quoted(spacingItem->text) + " is not a positive number of metres");
  }
  if (profile.spacingMeters < LongleyRice::minimumProfileSpacingMeters) {
    throw TerrainProfileTextError(spacingItem->line, "the spacing " + quoted(spacingItem->text) + " is under " +
                                                         shown(LongleyRice::minimumProfileSpacingMeters) +
                                                         " m, the closest points the Longley-Rice model takes");
  }
  // Compared as a product of doubles: an overflow to infinity is over the bound too.
  if (!(count * profile.spacingMeters <= LongleyRice::maximumPathLengthMeters)) {
    const std::string intervalsText =
        std::to_string(intervals) + (intervals == 1 ? " interval of " : " intervals of ") + quoted(spacingItem->text);
    throw TerrainProfileTextError(spacingItem->line, intervalsText + " m make a path longer than " +
                                                         shown(LongleyRice::maximumPathLengthMeters / 1000.0) +
                                                         " km, the longest the Longley-Rice model takes");
  }

  const std::string expected = std::to_string(intervals) + " intervals need " + std::to_string(intervals + 1) +
                               " heights";
  std::int64_t lastLine = spacingItem->line;
  while (const std::optional<Item> item = items.next()) {
    lastLine = item->line;
    if (static_cast<std::int64_t>(profile.elevationsMeters.size()) == intervals + 1) {
      throw TerrainProfileTextError(item->line, expected + "; " + quoted(item->text) + " is one too many");
    }
    const double height = number(*item, "the height");
    if (!std::isfinite(height)) {
      throw TerrainProfileTextError(item->line, "the height " + quoted(item->text) + " is not a finite number");
    }
    if (!(height >= LongleyRice::minimumGroundHeightMeters && height <= LongleyRice::maximumGroundHeightMeters)) {
      throw TerrainProfileTextError(item->line, "the height " + quoted(item->text) + " is not from " +
                                                    shown(LongleyRice::minimumGroundHeightMeters) + " to " +
                                                    shown(LongleyRice::maximumGroundHeightMeters) + " m");
    }
    profile.elevationsMeters.push_back(height);
  }
  if (static_cast<std::int64_t>(profile.elevationsMeters.size()) != intervals + 1) {
    throw TerrainProfileTextError(lastLine, expected + ", the file has " +
                                                    std::to_string(profile.elevationsMeters.size()));
  }
  return profile;
}

}  // namespace vantorel
