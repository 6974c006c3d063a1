/*
 * Turns the bytes of a CSV sites file into a list of sites, or throws with the line and column at
 * fault. A reader walks the text once and yields one record at a time; the first record that is
 * not empty becomes the header, and later ones become sites through the header's column indexes
 * and a table of numeric columns. Records carry the line they start on, so refusals and repeated
 * names can point to it. The first fault ends the whole parse.
 */
#include "core/network/SitesFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "core/run/RunRefusals.h"
#include "core/support/UTF8Text.h"
#include "core/units/NumberText.h"

namespace vantorel {

namespace {

std::string describedAt(std::size_t line, const std::string& column, const std::string& problem) {
  if (line == 0) {
    return problem;
  }
  return "line " + std::to_string(line) + (column.empty() ? "" : ", column " + column) + ": " + problem;
}

// One record of the file: its values as written (quotes removed, unquoted values
// trimmed) and the line it starts on.
struct Record {
  std::size_t line = 0;
  std::vector<std::string> values;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only narrows the view, so the result is valid as long as the text behind it; a text of nothing
// but blanks becomes empty.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// RFC 4180 records, any of the three line ends. Hands each record to `take` as it is
// read, so a file of too many rows is refused without holding them all.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : text_(text) {
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would stick to the first column name, and a leading "name" would no
    // longer be recognised.
    if (text_.starts_with(byteOrderMark)) position_ = byteOrderMark.size();
  }

  // The next record, or none at the end of the text.
  std::optional<Record> next() {
    // Tested before a record begins, so a line end at the very end of the text adds no empty
    // record: "a,b\n" is one record.
    if (position_ >= text_.size()) {
      return std::nullopt;
    }
    Record record;
    record.line = line_;
    for (;;) {
      // Runs once more after a comma even when the text ends there, so "a," gives two values, the
      // second empty.
      record.values.push_back(readValue(record.line));
      if (position_ >= text_.size()) break;
      const char c = text_[position_];
      if (c == ',') {
        ++position_;
        continue;
      }
      endLine();  // at a line end: readValue stops only at a comma or one of these
      break;
    }
    return record;
  }

 private:
  // The caller must have checked that position_ is still inside the text.
  bool atLineEnd() const { return text_[position_] == '\n' || text_[position_] == '\r'; }

  void endLine() {
    // Steps over the CR of a CRLF here and the LF below, so the pair counts as one line end.
    if (text_[position_] == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n') ++position_;
    ++position_;
    ++line_;
  }

  // Reads one value and leaves position_ at the comma or line end after it, or at the end of the
  // text. Blanks are skipped before looking for a quote, so a quote after spaces still opens a
  // quoted value, while one in the middle of an unquoted value is an ordinary character.
  std::string readValue(std::size_t recordLine) {
    std::size_t start = position_;
    while (start < text_.size() && isBlank(text_[start])) ++start;
    if (start < text_.size() && text_[start] == '"') {
      position_ = start + 1;
      std::string value;
      for (;;) {
        if (position_ >= text_.size()) {
          // Names the line the record starts on: line_ has by now run on to the end of the text,
          // far from the open quote.
          throw SitesFileError(recordLine, "", "a quoted value is not closed");
        }
        const char c = text_[position_];
        if (c == '"') {
          // A doubled quote stands for one quote character and does not close the value: "a ""b""
          // c" reads as a "b" c.
          if (position_ + 1 < text_.size() && text_[position_ + 1] == '"') {
            value += '"';
            position_ += 2;
            continue;
          }
          ++position_;
          break;
        }
        // Line ends inside quotes belong to the value but still have to be counted, or later
        // records would report wrong lines. The CR of a CRLF is passed over here and its LF
        // counted on the next round, so the pair adds one.
        if (c == '\n' || (c == '\r' && !(position_ + 1 < text_.size() && text_[position_ + 1] == '\n'))) ++line_;
        value += c;
        ++position_;
      }
      while (position_ < text_.size() && isBlank(text_[position_])) ++position_;
      if (position_ < text_.size() && text_[position_] != ',' && !atLineEnd()) {
        // Uses line_ rather than recordLine, because a value spread over several lines may close
        // well below the start of its record.
        throw SitesFileError(line_, "", "text follows the closing quote of a value");
      }
      return value;
    }
    position_ = start;
    while (position_ < text_.size() && text_[position_] != ',' && !atLineEnd()) ++position_;
    return std::string(trimmed(text_.substr(start, position_ - start)));
  }

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t line_ = 1;
};

// Changes only A to Z, so the result does not depend on the process locale and UTF-8 bytes pass
// through untouched.
std::string lowercase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

// A bound in words, as numbers are written in the program's messages.
std::string number(double value) { return NumberText::fixed(value, value == std::floor(value) ? 0 : 1); }

// A value as the message quotes it: as written, but never bytes a terminal garbles.
std::string shown(const std::string& text) { return UTF8Text::escapingInvalid(text); }

// How one numeric column is read: its range, in words for the refusal ("is not from
// -90 to 90"), and the field it sets.
struct NumberColumn {
  std::string_view column;
  std::function<bool(double)> accepts;
  // Continues the sentence the value begins: "95" and "is not from -90 to 90".
  std::string refusal;
  std::function<void(NetworkSite&, double)> store;
};

// Built on first use and then shared. readSite looks up each known column other than name and
// pattern here and uses what it finds without a test for the end, so a numeric column added to
// isKnownColumn needs an entry here too.
const std::vector<NumberColumn>& numberColumns() {
  using namespace SitesFile;
  namespace R = RunRefusals;
  static const std::vector<NumberColumn> columns{
      {Column::latitude, [](double v) { return v >= -90.0 && v <= 90.0; }, "is not from -90 to 90",
       [](NetworkSite& site, double v) { site.location.latitude = v; }},
      {Column::longitude, [](double v) { return v >= -180.0 && v <= 180.0; }, "is not from -180 to 180",
       [](NetworkSite& site, double v) { site.location.longitude = v; }},
      {Column::antennaHeight, [](double v) { return v >= 0.0 && v <= R::maximumAntennaHeightMeters; },
       "is not from 0 to " + number(R::maximumAntennaHeightMeters) + " m",
       [](NetworkSite& site, double v) { site.antennaHeightAboveGroundMeters = v; }},
      {Column::antennaGain, [](double v) { return v >= R::minimumAntennaGainDbi && v <= R::maximumAntennaGainDbi; },
       "is not from " + number(R::minimumAntennaGainDbi) + " to " + number(R::maximumAntennaGainDbi) + " dBi",
       [](NetworkSite& site, double v) { site.antennaGainDbi = v; }},
      {Column::transmitPower, [](double v) { return v > 0.0 && v <= R::maximumTransmitPowerWatts; },
       "is not more than 0 and at most " + number(R::maximumTransmitPowerWatts) + " W",
       [](NetworkSite& site, double v) { site.transmitPowerWatts = v; }},
      {Column::frequency, [](double v) { return v >= R::minimumFrequencyMHz && v <= R::maximumFrequencyMHz; },
       "is not from " + number(R::minimumFrequencyMHz) + " to " + number(R::maximumFrequencyMHz) + " MHz",
       [](NetworkSite& site, double v) { site.frequencyMHz = v; }},
      {Column::feedlineLoss, [](double v) { return v >= 0.0 && v <= R::maximumFeedLineLossDb; },
       "is not from 0 to " + number(R::maximumFeedLineLossDb) + " dB",
       [](NetworkSite& site, double v) { site.feedlineLossDb = v; }},
      {Column::azimuth, [](double v) { return isValidAzimuth(v); }, "is not at least 0 and less than 360 degrees",
       [](NetworkSite& site, double v) { site.antennaAzimuthDegrees = v; }},
      {Column::downtilt, [](double v) { return isValidDowntilt(v); },
       "is not from -" + number(maximumDowntiltDegrees) + " to " + number(maximumDowntiltDegrees) + " degrees",
       [](NetworkSite& site, double v) { site.antennaDowntiltDegrees = v; }},
  };
  return columns;
}

// What the header says: the column of each known name, by index; unknown names are
// left out.
struct Header {
  // The transparent comparator lets find() search by string_view without building a string.
  std::map<std::string, std::size_t, std::less<>> columnOf;  // lowercase name → index
  // Keeps unknown columns too, so its size is the header's full width and its indexes match those
  // of a row's values.
  std::vector<std::string> spelled;                          // as written, by index
  std::size_t line = 1;

  std::optional<std::size_t> find(std::string_view name) const {
    const auto found = columnOf.find(name);
    return found == columnOf.end() ? std::nullopt : std::optional(found->second);
  }
};

// A name not listed here is ignored without an error, even when numberColumns() has an entry for
// it.
bool isKnownColumn(std::string_view name) {
  using namespace SitesFile::Column;
  static constexpr std::array known{SitesFile::Column::name, latitude,     longitude, antennaHeight,
                                    antennaGain,             transmitPower, frequency, feedlineLoss,
                                    pattern,                 azimuth,       downtilt};
  return std::find(known.begin(), known.end(), name) != known.end();
}

Header readHeader(const Record& record) {
  Header header;
  header.line = record.line;
  header.spelled = record.values;
  for (std::size_t index = 0; index < record.values.size(); ++index) {
    const std::string name = lowercase(record.values[index]);
    if (!isKnownColumn(name)) continue;
    // The names are already in lowercase, so "Lat" and "lat" are the same column twice. Unknown
    // names were skipped above and may repeat.
    if (!header.columnOf.emplace(name, index).second) {
      throw SitesFileError(record.line, record.values[index], "the header names this column twice");
    }
  }
  // parse() later relies on this check when it dereferences the result of looking up the name
  // column.
  for (const std::string_view required :
       {SitesFile::Column::name, SitesFile::Column::latitude, SitesFile::Column::longitude}) {
    if (!header.find(required)) {
      throw SitesFileError(record.line, "", "the header names no \"" + std::string(required) +
                                                "\" column (it needs name, lat and lon)");
    }
  }
  return header;
}

// A blank line reads as one empty value and ",,," as four; both count as empty.
bool isEmptyRecord(const Record& record) {
  return std::all_of(record.values.begin(), record.values.end(), [](const std::string& v) { return v.empty(); });
}

std::string checkedName(const std::string& name, std::size_t line, const std::string& column) {
  if (const std::optional<std::string> problem = siteNameProblem(name)) {
    throw SitesFileError(line, column, *problem);
  }
  return name;
}

NetworkSite readSite(const Record& record, const Header& header, const std::filesystem::path& folder) {
  // Surplus cells are allowed as long as they are empty, as a spreadsheet may pad its rows: under
  // three columns "A,1,2,," passes and "A,1,2,,x" is refused.
  if (record.values.size() > header.spelled.size() &&
      std::any_of(record.values.begin() + static_cast<std::ptrdiff_t>(header.spelled.size()), record.values.end(),
                  [](const std::string& v) { return !v.empty(); })) {
    throw SitesFileError(record.line, "",
                         std::to_string(record.values.size()) + " values, but the header names " +
                             std::to_string(header.spelled.size()) + " columns");
  }
  // A row may be shorter than the header: the cells it lacks read as empty. The static string
  // keeps the returned reference valid.
  const auto valueAt = [&record](std::size_t index) -> const std::string& {
    static const std::string none;
    return index < record.values.size() ? record.values[index] : none;
  };

  NetworkSite site;
  site.sourceLine = record.line;
  // Column by column in the file's order, so the first fault named is the leftmost.
  std::vector<std::pair<std::size_t, std::string_view>> columns;
  // The map is ordered by name, so each pair is turned round to sort by index.
  for (const auto& [name, index] : header.columnOf) {
    columns.emplace_back(index, name);
  }
  std::sort(columns.begin(), columns.end());
  for (const auto& [index, columnName] : columns) {
    // A plain name, which a lambda can capture.
    const std::string_view name = columnName;
    const std::string& value = valueAt(index);
    const std::string& spelled = header.spelled[index];
    // Handled ahead of the test for empty values, so a missing name gets siteNameProblem's own
    // wording.
    if (name == SitesFile::Column::name) {
      site.name = checkedName(value, record.line, spelled);
      continue;
    }
    const bool required = name == SitesFile::Column::latitude || name == SitesFile::Column::longitude;
    if (value.empty()) {
      if (required) throw SitesFileError(record.line, spelled, "a site needs a value here");
      continue;
    }
    if (name == SitesFile::Column::pattern) {
      // An absolute path in the cell replaces the folder, by the rule of the path operator.
      site.antennaPatternFile = folder / std::filesystem::path(value);
      continue;
    }
    const auto column = std::find_if(numberColumns().begin(), numberColumns().end(),
                                     [name](const NumberColumn& c) { return c.column == name; });
    const std::optional<double> read = NumberText::read(value);
    if (!read) {
      throw SitesFileError(record.line, spelled, "\"" + shown(value) + "\" is not a number");
    }
    if (!column->accepts(*read)) {
      throw SitesFileError(record.line, spelled, shown(value) + " " + column->refusal);
    }
    column->store(site, *read);
  }
  return site;
}

}  // namespace

// The base class is built before the members, so the message is composed while column still holds
// its text; only then is it moved away.
SitesFileError::SitesFileError(std::size_t line, std::string column, const std::string& problem)
    : std::runtime_error(describedAt(line, column, problem)), line_(line), column_(std::move(column)) {}

namespace SitesFile {

std::vector<NetworkSite> parse(std::string_view text, const std::filesystem::path& folder) {
  RecordReader reader(text);
  std::optional<Header> header;
  std::vector<NetworkSite> sites;
  std::map<std::string, std::size_t, std::less<>> lineOfName;
  while (std::optional<Record> record = reader.next()) {
    // Skipped ahead of the header as well, so blank lines may stand above it.
    if (isEmptyRecord(*record)) continue;
    if (!header) {
      header = readHeader(*record);
      continue;
    }
    // Tested before the row is read: exactly maximumSiteCount sites pass, and the next row is
    // refused whatever it holds.
    if (sites.size() == maximumSiteCount) {
      throw SitesFileError(record->line, "",
                           "the file lists more than " + std::to_string(maximumSiteCount) + " sites");
    }
    NetworkSite site = readSite(*record, *header, folder);
    // Names are compared byte by byte, so "Alpha" and "alpha" are two sites, unlike column names,
    // where case does not matter.
    const auto [earlier, fresh] = lineOfName.emplace(site.name, site.sourceLine);
    if (!fresh) {
      throw SitesFileError(site.sourceLine, header->spelled[*header->find(Column::name)],
                           "\"" + site.name + "\" already names the site of line " + std::to_string(earlier->second));
    }
    sites.push_back(std::move(site));
  }
  // A text of nothing but blank rows ends here too, since none of them became the header.
  if (!header) {
    throw SitesFileError(0, "", "the file is empty; it needs a header line naming name, lat and lon");
  }
  if (sites.empty()) {
    throw SitesFileError(0, "", "the file lists no sites");
  }
  return sites;
}

std::vector<NetworkSite> readFile(const std::filesystem::path& path) {
  // A folder opens as a stream that reads as empty.
  std::error_code ignored;
  // When the path cannot be examined the call answers false, and the open below reports the
  // reason.
  if (std::filesystem::is_directory(path, ignored)) {
    throw std::filesystem::filesystem_error("cannot read file", path, std::make_error_code(std::errc::is_a_directory));
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::filesystem::filesystem_error("cannot open file", path, std::error_code(errno, std::generic_category()));
  }
  // One byte more than allowed, so that a full buffer tells a file over the limit from one of
  // exactly the limit.
  std::string bytes(maximumFileBytes + 1, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets the end and fail bits, which is the normal case here; the
  // bad bit alone marks a failed read.
  if (file.bad()) {
    throw std::filesystem::filesystem_error("cannot read file", path, std::error_code(errno, std::generic_category()));
  }
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (bytes.size() > maximumFileBytes) {
    throw SitesFileError(0, "", "the file is larger than " + std::to_string(maximumFileBytes >> 20) +
                                    " MiB; a sites file of " + std::to_string(maximumSiteCount) +
                                    " sites is far smaller");
  }
  // For a bare name such as "sites.csv" the parent path is empty, and patterns are then relative
  // to the working directory.
  return parse(bytes, path.parent_path());
}

}  // namespace SitesFile

}  // namespace vantorel
