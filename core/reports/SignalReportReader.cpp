#include "core/reports/SignalReportReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/geodesy/GeoCoordinate.h"
#include "core/reports/SMeterReading.h"
#include "core/run/RunRefusals.h"
#include "core/support/UTF8Text.h"
#include "core/units/NumberText.h"

namespace vantorel::SignalReportReader {

namespace {

// ---------------------------------------------------------------------------------
// The bytes of the input, a block at a time, with the line of the next one. CRLF,
// LF and a lone CR each end one line.

class ByteReader {
 public:
  static constexpr int end = -1;

  explicit ByteReader(std::istream& in) : in_(in) {}

  int peek() {
    if (position_ == size_ && !fill()) {
      return end;
    }
    return static_cast<unsigned char>(buffer_[position_]);
  }

  int get() {
    const int c = peek();
    if (c == end) {
      return end;
    }
    ++position_;
    ++consumed_;
    if (c == '\r') {
      ++line_;
    } else if (c == '\n' && !afterCarriageReturn_) {
      ++line_;
    }
    afterCarriageReturn_ = c == '\r';
    return c;
  }

  std::int64_t line() const { return line_; }
  std::uint64_t consumed() const { return consumed_; }

 private:
  bool fill() {
    if (atEnd_) {
      return false;
    }
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    size_ = static_cast<std::size_t>(in_.gcount());
    position_ = 0;
    if (in_.bad()) {
      throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "cannot read file");
    }
    if (size_ < buffer_.size()) {
      atEnd_ = true;
    }
    return size_ > 0;
  }

  std::istream& in_;
  std::array<char, 64 * 1024> buffer_{};
  std::size_t position_ = 0;
  std::size_t size_ = 0;
  bool atEnd_ = false;
  std::int64_t line_ = 1;
  bool afterCarriageReturn_ = false;
  std::uint64_t consumed_ = 0;
};

// Passes a UTF-8 byte order mark and the blank lines before the content.
void skipLeadingBlanks(ByteReader& reader) {
  if (reader.peek() == 0xEF) {
    // Three bytes EF BB BF; anything else starting with EF is content.
    reader.get();
    if (reader.get() != 0xBB || reader.get() != 0xBF) {
      throw SignalReportError(SignalReportError::Kind::notReadable,
                              "the file starts with bytes that are no UTF-8 text");
    }
  }
  for (int c = reader.peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = reader.peek()) {
    reader.get();
  }
}

// ---------------------------------------------------------------------------------
// Text of cells in messages.

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A cell's text as a message quotes it: at most 40 bytes (cut before a UTF-8
// character that would not fit whole), bytes that are no UTF-8 shown as "\xFF".
std::string shown(std::string_view text) {
  constexpr std::size_t longest = 40;
  if (text.size() <= longest) {
    return UTF8Text::escapingInvalid(text);
  }
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return UTF8Text::escapingInvalid(text.substr(0, cut)) + "…";
}

std::string inQuotes(std::string_view text) { return "\"" + shown(text) + "\""; }

std::string shortest(double value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// ---------------------------------------------------------------------------------
// The columns: which inputs there are and the names each goes by, in order of
// preference.

enum class Input { latitude, longitude, levelDbm, sMeter, height };
constexpr std::size_t inputCount = 5;

const std::array<std::vector<std::string_view>, inputCount>& namesOfInputs() {
  static const std::array<std::vector<std::string_view>, inputCount> names = {{
      {"lat", "latitude"},
      {"lon", "lng", "long", "longitude"},
      {"dbm", "rssi", "level", "signal"},
      {"s", "smeter", "s_meter", "s-meter", "s_units"},
      {"height_m"},
  }};
  return names;
}

const std::vector<std::string_view>& namesOf(Input input) { return namesOfInputs()[static_cast<std::size_t>(input)]; }

std::string joinedNames(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += i == 0 ? "" : (i + 1 == names.size() ? " or " : ", ");
    text += names[i];
  }
  return text;
}

// "no latitude column (lat or latitude) and no level column (dbm, …)".
std::string missingInputs(bool latitude, bool longitude, bool level, std::string_view kind) {
  std::vector<std::string> missing;
  const std::string what(kind);
  if (!latitude) missing.push_back("no latitude " + what + " (" + joinedNames(namesOf(Input::latitude)) + ")");
  if (!longitude) missing.push_back("no longitude " + what + " (" + joinedNames(namesOf(Input::longitude)) + ")");
  if (!level) {
    missing.push_back("no level " + what + " (" + joinedNames(namesOf(Input::levelDbm)) + " in dBm, or " +
                      joinedNames(namesOf(Input::sMeter)) + " as an S-meter reading)");
  }
  std::string text;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    text += (i == 0 ? "" : " and ") + missing[i];
  }
  return text;
}

// "; the columns found are "time", "snr"" (at most 30 named). `kinds` is the plural.
std::string namesFound(const std::vector<std::string>& names, std::string_view kinds) {
  if (names.empty()) {
    return "; the file has no " + std::string(kinds);
  }
  constexpr std::size_t listed = 30;
  std::string text = "; the " + std::string(kinds) + " found are ";
  for (std::size_t i = 0; i < names.size() && i < listed; ++i) {
    text += (i == 0 ? "" : ", ") + inQuotes(names[i]);
  }
  if (names.size() > listed) {
    text += " and " + std::to_string(names.size() - listed) + " more";
  }
  return text;
}

// ---------------------------------------------------------------------------------
// One row's values, wherever they came from, and what they make.

// A value as the file holds it: text (a CSV cell, a JSON string), a JSON number, or
// another JSON value (true, an object...), which no input takes, as JSON writes it.
struct Cell {
  std::string_view text;
  std::optional<double> number = {};
  std::string otherValue = {};

  bool empty() const { return !number && otherValue.empty() && trimmed(text).empty(); }
  // As a message shows it: a number as written, anything else in quotes.
  std::string written() const {
    if (number) return shortest(*number);
    if (!otherValue.empty()) return shown(otherValue);
    const std::string_view value = trimmed(text);
    return NumberText::read(value) ? shown(value) : inQuotes(value);
  }
};

struct RowCells {
  Cell latitude;
  Cell longitude;
  Cell levelDbm;
  Cell sMeter;
  Cell height;
};

// A number as report files write it; a leading "+" is passed over.
std::optional<double> numberOf(const Cell& cell) {
  if (cell.number) return cell.number;
  if (!cell.otherValue.empty()) return std::nullopt;
  std::string_view text = trimmed(cell.text);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
    text.remove_prefix(1);
  }
  return NumberText::read(text);
}

// The level in dBm, with an optional "dBm" after the number ("-95 dBm", "-95dBm").
std::optional<double> levelOf(const Cell& cell) {
  if (cell.number || !cell.otherValue.empty()) return numberOf(cell);
  std::string_view text = trimmed(cell.text);
  if (text.size() > 3 && lowerAscii(text.substr(text.size() - 3)) == "dbm") {
    text = trimmed(text.substr(0, text.size() - 3));
  }
  return numberOf(Cell{text});
}

using RowOutcome = std::variant<SignalReport, std::string>;

RowOutcome readRow(const RowCells& cells, double frequencyMHz) {
  SignalReport report;

  const auto coordinate = [](const Cell& cell, const char* name, double bound) -> std::variant<double, std::string> {
    if (cell.empty()) return std::string("no ") + name;
    const std::optional<double> value = numberOf(cell);
    if (!value) return std::string(name) + " " + cell.written() + " is not a number";
    if (!(std::fabs(*value) <= bound)) {
      return std::string(name) + " " + cell.written() + " is not from -" + shortest(bound) + " to " + shortest(bound);
    }
    return *value;
  };
  const auto latitude = coordinate(cells.latitude, "latitude", 90.0);
  if (const auto* reason = std::get_if<std::string>(&latitude)) return *reason;
  const auto longitude = coordinate(cells.longitude, "longitude", 180.0);
  if (const auto* reason = std::get_if<std::string>(&longitude)) return *reason;
  report.location = GeoCoordinate(std::get<double>(latitude), std::get<double>(longitude));

  const auto measurable = [](double dbm) { return dbm >= minimumMeasuredDbm && dbm <= maximumMeasuredDbm; };
  const std::string measurableRange =
      "from " + shortest(minimumMeasuredDbm) + " to " + shortest(maximumMeasuredDbm) + " dBm";
  if (!cells.levelDbm.empty()) {
    const std::optional<double> level = levelOf(cells.levelDbm);
    if (!level) return "level " + cells.levelDbm.written() + " is not a number of dBm";
    if (!std::isfinite(*level)) return "level " + cells.levelDbm.written() + " is not a finite number";
    if (!measurable(*level)) return "level " + cells.levelDbm.written() + " is not " + measurableRange;
    report.measuredDbm = *level;
  } else if (!cells.sMeter.empty()) {
    std::string reading;
    if (cells.sMeter.number) {
      reading = shortest(*cells.sMeter.number);
    } else if (cells.sMeter.otherValue.empty()) {
      reading = std::string(cells.sMeter.text);
    }
    const std::optional<double> level = SMeterReading::dbm(reading, frequencyMHz);
    if (!level) return "S-meter reading " + cells.sMeter.written() + " is not S1 to S9 or S9+N dB";
    if (!measurable(*level)) {
      return "S-meter reading " + cells.sMeter.written() + " is " + shortest(*level) + " dBm, not " + measurableRange;
    }
    report.measuredDbm = *level;
  } else {
    return "no level";
  }

  if (!cells.height.empty()) {
    const std::optional<double> height = numberOf(cells.height);
    if (!height) return "height_m " + cells.height.written() + " is not a number";
    if (!(*height >= RunRefusals::minimumReceiverHeightMeters && *height <= RunRefusals::maximumReceiverHeightMeters)) {
      return "height_m " + cells.height.written() + " is not from " +
             shortest(RunRefusals::minimumReceiverHeightMeters) + " to " +
             shortest(RunRefusals::maximumReceiverHeightMeters) + " m";
    }
    report.stationHeightMeters = *height;
  }
  return report;
}

void keep(SignalReportSet& set, RowOutcome outcome, std::int64_t line) {
  if (auto* report = std::get_if<SignalReport>(&outcome)) {
    report->lineNumber = line;
    set.reports.push_back(*report);
  } else {
    set.skipped.push_back(SkippedReport{line, std::move(std::get<std::string>(outcome))});
  }
}

[[noreturn]] void refuseTooManyRows(std::string_view what) {
  throw SignalReportError(SignalReportError::Kind::tooManyRows,
                          "the file holds more than " + std::to_string(maximumRows) + " " + std::string(what) +
                              "; split it into files of at most that many");
}

// ---------------------------------------------------------------------------------
// CSV

// Reads records from a source of bytes (ByteReader, or the header's own text).
template <class Source>
class RecordReader {
 public:
  RecordReader(Source& source, char separator) : source_(source), separator_(separator) {}

  // The next record's fields (without quotes, unquoted ones trimmed) and the line
  // it starts on; false at the end of the input.
  bool next(std::vector<std::string>& fields, std::int64_t& line) {
    fields.clear();
    if (source_.peek() == ByteReader::end) {
      return false;
    }
    line = source_.line();
    std::size_t bytes = 0;
    std::string field;
    const auto take = [&]() {
      const int c = source_.get();
      if (++bytes > maximumRowBytes) {
        throw SignalReportError(SignalReportError::Kind::notReadable,
                                "line " + std::to_string(line) + " is longer than " +
                                    std::to_string(maximumRowBytes / 1024 / 1024) +
                                    " MiB; no reports file has such rows");
      }
      return c;
    };
    for (;;) {
      field.clear();
      bool wasQuoted = false;
      while (isBlank(static_cast<char>(source_.peek()))) {
        field += static_cast<char>(take());
      }
      if (source_.peek() == '"') {
        wasQuoted = true;
        field.clear();
        take();
        for (;;) {
          const int c = take();
          if (c == ByteReader::end) {
            throw SignalReportError(SignalReportError::Kind::notReadable,
                                    "the quoted field that starts on line " + std::to_string(line) + " never ends");
          }
          if (c == '"') {
            if (source_.peek() == '"') {
              take();
              field += '"';
              continue;
            }
            break;
          }
          field += static_cast<char>(c);
        }
      }
      // Up to the separator or the line end; after a closing quote, anything there
      // is kept as it is (files written by hand put spaces there, or a unit).
      for (int c = source_.peek(); c != ByteReader::end && c != separator_ && c != '\r' && c != '\n';
           c = source_.peek()) {
        field += static_cast<char>(take());
      }
      fields.push_back(wasQuoted ? std::string(trimmedAfterQuote(field)) : std::string(trimmed(field)));
      const int c = source_.peek();
      if (c == separator_) {
        take();
        continue;
      }
      if (c == '\r') {
        take();
        if (source_.peek() == '\n') take();
      } else if (c == '\n') {
        take();
      }
      return true;
    }
  }

 private:
  // A quoted field keeps its blanks; what follows the closing quote loses its own.
  static std::string_view trimmedAfterQuote(std::string_view field) {
    while (!field.empty() && isBlank(field.back())) field.remove_suffix(1);
    return field;
  }

  Source& source_;
  char separator_;
};

// The header line as text, to pick the separator from before it is split.
class TextSource {
 public:
  TextSource(std::string_view text, std::int64_t line) : text_(text), line_(line) {}
  int peek() const { return position_ < text_.size() ? static_cast<unsigned char>(text_[position_]) : ByteReader::end; }
  int get() {
    const int c = peek();
    if (c != ByteReader::end) ++position_;
    return c;
  }
  std::int64_t line() const { return line_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::int64_t line_;
};

// The bytes of the first record, line ends inside quotes included, and the line end
// after it consumed.
std::string headerText(ByteReader& reader) {
  std::string text;
  bool inQuotes = false;
  for (int c = reader.peek(); c != ByteReader::end; c = reader.peek()) {
    if (!inQuotes && (c == '\r' || c == '\n')) {
      reader.get();
      if (c == '\r' && reader.peek() == '\n') reader.get();
      break;
    }
    if (c == '"') inQuotes = !inQuotes;
    text += static_cast<char>(reader.get());
    if (text.size() > maximumRowBytes) {
      throw SignalReportError(SignalReportError::Kind::notReadable,
                              "the header line is longer than 1 MiB; no reports file has such a header");
    }
  }
  return text;
}

// The comma, unless the header holds more semicolons or tabs (outside quotes).
char separatorOf(std::string_view header) {
  std::size_t commas = 0, semicolons = 0, tabs = 0;
  bool inQuotes = false;
  for (const char c : header) {
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  if (semicolons > commas && semicolons >= tabs) return ';';
  if (tabs > commas && tabs > semicolons) return '\t';
  return ',';
}

bool isBlankRecord(const std::vector<std::string>& fields) {
  return std::all_of(fields.begin(), fields.end(), [](const std::string& field) { return field.empty(); });
}

SignalReportSet readCSVFrom(ByteReader& reader, double frequencyMHz) {
  SignalReportSet set;
  set.format = SignalReportFormat::csv;
  skipLeadingBlanks(reader);
  if (reader.peek() == ByteReader::end) {
    throw SignalReportError(SignalReportError::Kind::empty, "the file is empty");
  }
  const std::int64_t headerLine = reader.line();
  const std::string header = headerText(reader);
  const char separator = separatorOf(header);
  std::vector<std::string> names;
  {
    TextSource source(header, headerLine);
    RecordReader<TextSource> headerReader(source, separator);
    std::int64_t line = 0;
    headerReader.next(names, line);
  }

  // The column of each input: the first of its names, in their order, present.
  std::array<std::optional<std::size_t>, inputCount> columns{};
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) {
    keys.push_back(columnKey(name));
  }
  for (std::size_t input = 0; input < inputCount; ++input) {
    for (const std::string_view alias : namesOfInputs()[input]) {
      const auto found = std::find(keys.begin(), keys.end(), alias);
      if (found != keys.end()) {
        columns[input] = static_cast<std::size_t>(found - keys.begin());
        break;
      }
    }
  }
  const auto column = [&columns](Input input) { return columns[static_cast<std::size_t>(input)]; };
  const bool hasLevel = column(Input::levelDbm) || column(Input::sMeter);
  if (!column(Input::latitude) || !column(Input::longitude) || !hasLevel) {
    std::vector<std::string> written;
    for (const std::string& name : names) {
      if (!name.empty()) written.push_back(name);
    }
    throw SignalReportError(SignalReportError::Kind::noUsableColumns,
                            missingInputs(column(Input::latitude).has_value(), column(Input::longitude).has_value(),
                                          hasLevel, "column") +
                                namesFound(written, "columns"));
  }

  RecordReader<ByteReader> records(reader, separator);
  std::vector<std::string> fields;
  std::int64_t line = 0;
  std::int64_t rows = 0;
  while (records.next(fields, line)) {
    if (isBlankRecord(fields)) {
      continue;
    }
    if (++rows > maximumRows) {
      refuseTooManyRows("rows");
    }
    const auto cell = [&](Input input) {
      const auto index = column(input);
      return Cell{index && *index < fields.size() ? std::string_view(fields[*index]) : std::string_view()};
    };
    keep(set,
         readRow(RowCells{cell(Input::latitude), cell(Input::longitude), cell(Input::levelDbm), cell(Input::sMeter),
                          cell(Input::height)},
                 frequencyMHz),
         line);
  }
  return set;
}

// ---------------------------------------------------------------------------------
// GeoJSON

// The value the parser is holding in memory: a feature, or a member of the document
// beside its features. Each is held whole until it ends, and a value's memory is
// many times its text (a million nested "[" are a million arrays), so its text is
// held to maximumRowBytes, as a CSV row is.
struct HeldValue {
  std::uint64_t startByte = 0;
  std::int64_t startLine = 1;
  std::string what = "the JSON value";

  void restart(const ByteReader& reader, std::string name) {
    startByte = reader.consumed();
    startLine = reader.line();
    what = std::move(name);
  }
};

// The reader's bytes as the JSON parser takes them, one at a time, so the parser
// streams the file and the reader knows the line it has come to.
class JsonBytes {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  JsonBytes() = default;
  JsonBytes(ByteReader* reader, const HeldValue* held) : reader_(reader), held_(held) {}

  char operator*() const { return static_cast<char>(reader_->peek()); }
  JsonBytes& operator++() {
    reader_->get();
    if (reader_->consumed() > maximumGeoJSONBytes) {
      throw SignalReportError(SignalReportError::Kind::tooManyRows,
                              "the file is larger than " + std::to_string(maximumGeoJSONBytes >> 30) +
                                  " GiB; split it into smaller files");
    }
    if (reader_->consumed() - held_->startByte > maximumRowBytes) {
      throw SignalReportError(SignalReportError::Kind::notReadable,
                              held_->what + " that starts on line " + std::to_string(held_->startLine) +
                                  " is longer than " + std::to_string(maximumRowBytes / 1024 / 1024) +
                                  " MiB; no reports file has such values");
    }
    return *this;
  }
  JsonBytes operator++(int) {
    JsonBytes before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const JsonBytes& a, const JsonBytes& b) { return a.atEnd() == b.atEnd(); }

 private:
  bool atEnd() const { return reader_ == nullptr || reader_->peek() == ByteReader::end; }
  ByteReader* reader_ = nullptr;
  const HeldValue* held_ = nullptr;
};

using Json = nlohmann::json;

Cell cellOf(const Json& value) {
  if (value.is_null()) return Cell{};
  if (value.is_number()) return Cell{{}, value.get<double>()};
  if (value.is_string()) return Cell{value.get_ref<const std::string&>()};
  return Cell{{}, std::nullopt, value.dump()};
}

class FeatureReader {
 public:
  FeatureReader(SignalReportSet& set, double frequencyMHz) : set_(set), frequencyMHz_(frequencyMHz) {}

  // One element of "features" (or the whole document when it is one Feature).
  void read(const Json& feature, std::int64_t line) {
    if (++features_ > maximumRows) {
      refuseTooManyRows("features");
    }
    keep(set_, outcomeOf(feature), line);
  }

  std::int64_t featureCount() const { return features_; }
  bool anyLevelProperty() const { return anyLevelProperty_; }
  const std::vector<std::string>& propertyNames() const { return propertyNames_; }

 private:
  RowOutcome outcomeOf(const Json& feature) {
    if (!feature.is_object() || feature.value("type", Json()) != "Feature") {
      return std::string("not a GeoJSON Feature");
    }
    const auto geometry = feature.find("geometry");
    if (geometry == feature.end() || !geometry->is_object()) {
      return std::string("no geometry");
    }
    const Json type = geometry->value("type", Json());
    if (type != "Point") {
      return "the geometry is " + (type.is_string() ? type.get<std::string>() : std::string("no type")) +
             ", not a Point";
    }
    const auto coordinates = geometry->find("coordinates");
    if (coordinates == geometry->end() || !coordinates->is_array() || coordinates->size() < 2) {
      return std::string("the Point has no [longitude, latitude] coordinates");
    }
    if (!(*coordinates)[0].is_number() || !(*coordinates)[1].is_number()) {
      return std::string("the Point's coordinates are not numbers");
    }
    RowCells cells;
    cells.longitude = cellOf((*coordinates)[0]);
    cells.latitude = cellOf((*coordinates)[1]);

    // Each property by the name it is looked up by; of two that read the same, the
    // first (the names in the order JSON sorts them).
    std::vector<std::pair<std::string, const Json*>> byKey;
    if (const auto properties = feature.find("properties"); properties != feature.end() && properties->is_object()) {
      for (const auto& [name, value] : properties->items()) {
        remember(name);
        std::string key = columnKey(name);
        if (std::none_of(byKey.begin(), byKey.end(), [&key](const auto& entry) { return entry.first == key; })) {
          byKey.emplace_back(std::move(key), &value);
        }
      }
    }
    const auto cell = [&byKey](Input input) {
      for (const std::string_view name : namesOf(input)) {
        for (const auto& [key, value] : byKey) {
          if (key == name) return cellOf(*value);
        }
      }
      return Cell{};
    };
    const auto has = [&byKey](Input input) {
      const auto& names = namesOf(input);
      return std::any_of(byKey.begin(), byKey.end(), [&names](const auto& entry) {
        return std::find(names.begin(), names.end(), entry.first) != names.end();
      });
    };
    if (has(Input::levelDbm) || has(Input::sMeter)) {
      anyLevelProperty_ = true;
    }
    cells.levelDbm = cell(Input::levelDbm);
    cells.sMeter = cell(Input::sMeter);
    cells.height = cell(Input::height);
    return readRow(cells, frequencyMHz_);
  }

  void remember(const std::string& name) {
    constexpr std::size_t kept = 64;
    if (propertyNames_.size() < kept &&
        std::find(propertyNames_.begin(), propertyNames_.end(), name) == propertyNames_.end()) {
      propertyNames_.push_back(name);
    }
  }

  SignalReportSet& set_;
  double frequencyMHz_;
  std::int64_t features_ = 0;
  bool anyLevelProperty_ = false;
  std::vector<std::string> propertyNames_;
};

SignalReportSet readGeoJSONFrom(ByteReader& reader, double frequencyMHz) {
  SignalReportSet set;
  set.format = SignalReportFormat::geojson;
  skipLeadingBlanks(reader);
  if (reader.peek() == ByteReader::end) {
    throw SignalReportError(SignalReportError::Kind::empty, "the file is empty");
  }
  FeatureReader features(set, frequencyMHz);
  // Each feature is taken apart as soon as it is read and then dropped, so the
  // document never holds more than one.
  std::string topKey;
  std::int64_t featureLine = 0;
  std::int64_t documentLine = reader.line();
  HeldValue held;
  held.restart(reader, "the JSON value");
  const Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
    using Event = Json::parse_event_t;
    if (depth == 1 && event == Event::key) {
      topKey = parsed.get<std::string>();
      held.restart(reader, "the member \"" + UTF8Text::escapingInvalid(topKey.substr(0, 64)) + "\"");
      return true;
    }
    if (depth == 1 && event == Event::array_start && topKey == "features") {
      // The collection of features is not held: each of them is, one at a time.
      held.restart(reader, "the feature");
      return true;
    }
    if (depth != 2 || topKey != "features") {
      return true;
    }
    if (event == Event::object_start) {
      featureLine = reader.line();
      held.startLine = featureLine;
      return true;
    }
    if (event == Event::object_end || event == Event::value) {
      features.read(parsed, event == Event::value ? reader.line() : featureLine);
      held.restart(reader, "the feature");
      return false;
    }
    if (event == Event::array_start) {
      featureLine = reader.line();
      held.startLine = featureLine;
    } else if (event == Event::array_end) {
      features.read(parsed, featureLine);
      held.restart(reader, "the feature");
      return false;
    }
    return true;
  };

  Json document;
  try {
    document = Json::parse(JsonBytes(&reader, &held), JsonBytes(), callback);
  } catch (const Json::parse_error&) {
    throw SignalReportError(SignalReportError::Kind::notReadable,
                            "the file is not JSON (line " + std::to_string(reader.line()) + ")");
  } catch (const Json::out_of_range&) {
    throw SignalReportError(SignalReportError::Kind::notReadable, "the file holds a number too large to read");
  }

  const Json type = document.is_object() ? document.value("type", Json()) : Json();
  if (type == "Feature") {
    features.read(document, documentLine);
  } else if (type != "FeatureCollection" || !document.contains("features") || !document["features"].is_array()) {
    // The features read meanwhile were of no collection: drop them.
    throw SignalReportError(SignalReportError::Kind::notReadable,
                            "the file is JSON but no GeoJSON FeatureCollection or Feature");
  }
  if (features.featureCount() == 0) {
    throw SignalReportError(SignalReportError::Kind::empty, "the FeatureCollection has no features");
  }
  if (!features.anyLevelProperty()) {
    throw SignalReportError(SignalReportError::Kind::noUsableColumns,
                            missingInputs(true, true, false, "property") +
                                namesFound(features.propertyNames(), "properties"));
  }
  return set;
}

}  // namespace

std::string columnKey(std::string_view header) {
  std::string_view name = trimmed(header);
  // One unit at the end: "(dBm)", "[deg]".
  if (!name.empty() && (name.back() == ')' || name.back() == ']')) {
    const char open = name.back() == ')' ? '(' : '[';
    const std::size_t start = name.rfind(open);
    if (start != std::string_view::npos && start > 0) {
      name = trimmed(name.substr(0, start));
    }
  }
  return lowerAscii(name);
}

SignalReportSet read(std::istream& in, double frequencyMHz) {
  ByteReader reader(in);
  skipLeadingBlanks(reader);
  if (reader.peek() == '{') {
    return readGeoJSONFrom(reader, frequencyMHz);
  }
  return readCSVFrom(reader, frequencyMHz);
}

SignalReportSet readCSV(std::istream& in, double frequencyMHz) {
  ByteReader reader(in);
  return readCSVFrom(reader, frequencyMHz);
}

SignalReportSet readGeoJSON(std::istream& in, double frequencyMHz) {
  ByteReader reader(in);
  return readGeoJSONFrom(reader, frequencyMHz);
}

SignalReportSet readFile(const std::filesystem::path& path, double frequencyMHz) {
  // A folder opens as a stream that reads as empty, which would be reported as an
  // empty file.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    throw std::filesystem::filesystem_error("cannot read file", path, std::make_error_code(std::errc::is_a_directory));
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::filesystem::filesystem_error("cannot open file", path, std::error_code(errno, std::generic_category()));
  }
  try {
    return read(file, frequencyMHz);
  } catch (const std::system_error& error) {
    throw std::filesystem::filesystem_error(error.what(), path, error.code());
  }
}

}  // namespace vantorel::SignalReportReader
