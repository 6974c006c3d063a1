#include "core/engine/itm/TerrainProfileText.h"

#include <algorithm>
#include <cctype>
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

namespace {

// One line of a table: its fields, split at commas or runs of blanks.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  const bool commas = line.find(',') != std::string_view::npos;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    const bool end = i == line.size() || (commas ? line[i] == ',' : (line[i] == ' ' || line[i] == '\t'));
    if (!end) continue;
    std::string_view field = line.substr(start, i - start);
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t' || field.back() == '\r')) field.remove_suffix(1);
    if (commas || !field.empty()) fields.push_back(field);
    start = i + 1;
  }
  return fields;
}

struct TableLine {
  std::int64_t number = 0;
  std::vector<std::string_view> fields;
};

std::vector<TableLine> linesOf(std::string_view text) {
  std::vector<TableLine> lines;
  std::int64_t number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    ++number;
    std::vector<std::string_view> fields = fieldsOf(text.substr(start, end - start));
    if (!std::all_of(fields.begin(), fields.end(), [](std::string_view field) { return field.empty(); })) {
      lines.push_back({number, std::move(fields)});
    }
    start = end + 1;
  }
  return lines;
}

bool isNumber(std::string_view text) { return NumberText::read(text).has_value(); }

// The profile of a table's points: kept when they are evenly spaced to within a
// millimetre, else the heights interpolated linearly onto as many even intervals.
TerrainProfileReading evenProfileOf(const std::vector<double>& distances, const std::vector<double>& heights,
                                    std::int64_t lastLine) {
  TerrainProfileReading reading;
  reading.pointCount = distances.size();
  if (distances.size() < 2) {
    throw TerrainProfileTextError(lastLine, "a path needs at least 2 points, the table has " +
                                                std::to_string(distances.size()));
  }
  const double length = distances.back() - distances.front();
  const auto intervals = static_cast<double>(distances.size() - 1);
  if (!(length <= LongleyRice::maximumPathLengthMeters)) {
    throw TerrainProfileTextError(lastLine, "the path of " + shown(length / 1000.0) + " km is longer than " +
                                                shown(LongleyRice::maximumPathLengthMeters / 1000.0) +
                                                " km, the longest the Longley-Rice model takes");
  }
  const double spacing = length / intervals;
  if (!(spacing >= LongleyRice::minimumProfileSpacingMeters)) {
    throw TerrainProfileTextError(lastLine, "the points lie closer than " +
                                                shown(LongleyRice::minimumProfileSpacingMeters) +
                                                " m apart on average, the closest the Longley-Rice model takes");
  }
  reading.profile.spacingMeters = spacing;
  bool even = true;
  for (std::size_t i = 0; i < distances.size(); ++i) {
    even = even && std::fabs(distances[i] - distances.front() - static_cast<double>(i) * spacing) <= 0.001;
  }
  if (even) {
    reading.profile.elevationsMeters = heights;
    return reading;
  }
  reading.resampled = true;
  std::size_t segment = 0;
  for (std::size_t i = 0; i < distances.size(); ++i) {
    const double at = i + 1 == distances.size() ? distances.back() : distances.front() + static_cast<double>(i) * spacing;
    while (segment + 2 < distances.size() && distances[segment + 1] < at) ++segment;
    const double span = distances[segment + 1] - distances[segment];
    const double t = std::clamp((at - distances[segment]) / span, 0.0, 1.0);
    reading.profile.elevationsMeters.push_back(heights[segment] + (heights[segment + 1] - heights[segment]) * t);
  }
  return reading;
}

double tableNumber(const TableLine& line, std::size_t column, const char* what) {
  if (column >= line.fields.size()) {
    throw TerrainProfileTextError(line.number, std::string("the ") + what + " is missing");
  }
  return number(Item{line.fields[column], line.number}, (std::string("the ") + what).c_str());
}

// The rows from `first` on, the distance and height in the columns given.
TerrainProfileReading readTable(const std::vector<TableLine>& lines, std::size_t first, std::size_t distanceColumn,
                                std::size_t heightColumn) {
  std::vector<double> distances;
  std::vector<double> heights;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const TableLine& line = lines[i];
    const double distance = tableNumber(line, distanceColumn, "distance");
    const double height = tableNumber(line, heightColumn, "height");
    if (!std::isfinite(distance) || (!distances.empty() && !(distance > distances.back()))) {
      throw TerrainProfileTextError(line.number, "the distance " + quoted(line.fields[distanceColumn]) +
                                                     " does not rise from the row before");
    }
    if (!(height >= LongleyRice::minimumGroundHeightMeters && height <= LongleyRice::maximumGroundHeightMeters)) {
      throw TerrainProfileTextError(line.number, "the height " + quoted(line.fields[heightColumn]) + " is not from " +
                                                     shown(LongleyRice::minimumGroundHeightMeters) + " to " +
                                                     shown(LongleyRice::maximumGroundHeightMeters) + " m");
    }
    distances.push_back(distance);
    heights.push_back(height);
  }
  return evenProfileOf(distances, heights, lines.empty() ? 1 : lines.back().number);
}

}  // namespace

TerrainProfileReading readAnyTerrainProfileText(std::string_view text) {
  const std::vector<TableLine> lines = linesOf(text);
  // A header's first field is a name: it begins with a letter.
  const auto isName = [](std::string_view field) {
    return !field.empty() && std::isalpha(static_cast<unsigned char>(field.front()));
  };
  if (!lines.empty() && isName(lines.front().fields.front()) && !isNumber(lines.front().fields.front())) {
    // A header: the path profile's own, or one over distance,height pairs.
    const auto& header = lines.front().fields;
    const auto column = [&header](std::string_view name) {
      return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    if (column("distanceMeters") < header.size() && column("groundElevationMeters") < header.size()) {
      TerrainProfileReading reading = readTable(lines, 1, column("distanceMeters"), column("groundElevationMeters"));
      reading.form = TerrainProfileReading::Form::pathProfileCSV;
      return reading;
    }
    if (header.size() == 2) {
      TerrainProfileReading reading = readTable(lines, 1, 0, 1);
      reading.form = TerrainProfileReading::Form::distanceHeight;
      return reading;
    }
    throw TerrainProfileTextError(lines.front().number,
                                  "a header that names neither distanceMeters and groundElevationMeters nor two "
                                  "columns (distance, height)");
  }
  try {
    TerrainProfileReading reading;
    reading.profile = readTerrainProfileText(text);
    reading.pointCount = reading.profile.elevationsMeters.size();
    return reading;
  } catch (const TerrainProfileTextError&) {
    // Pairs a line that are no published profile: distance, height.
    const bool pairs = lines.size() >= 2 && std::all_of(lines.begin(), lines.end(), [](const TableLine& line) {
                         return line.fields.size() == 2 && isNumber(line.fields[0]) && isNumber(line.fields[1]);
                       });
    if (!pairs) {
      throw;
    }
    TerrainProfileReading reading = readTable(lines, 0, 0, 1);
    reading.form = TerrainProfileReading::Form::distanceHeight;
    return reading;
  }
}

}  // namespace vantorel
