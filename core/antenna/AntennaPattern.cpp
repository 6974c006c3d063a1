#include "core/antenna/AntennaPattern.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

#include "core/engine/SignalGrid.h"
#include "core/geodesy/GeoMath.h"
#include "core/support/Precondition.h"
#include "core/support/UTF8Text.h"
#include "core/units/NumberText.h"

namespace vantorel {

namespace {

constexpr std::size_t patternPoints = 360;

std::string withLine(std::size_t lineNumber, const std::string& description) {
  return lineNumber == 0 ? description : "line " + std::to_string(lineNumber) + ": " + description;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t position = 0;
  while (position < text.size()) {
    while (position < text.size() && isBlank(text[position])) ++position;
    const std::size_t start = position;
    while (position < text.size() && !isBlank(text[position])) ++position;
    if (position > start) result.push_back(text.substr(start, position - start));
  }
  return result;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

bool startsWithLetter(std::string_view text) {
  return !text.empty() && ((text.front() >= 'A' && text.front() <= 'Z') || (text.front() >= 'a' && text.front() <= 'z'));
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The number as the file wrote it, for messages.
std::string shown(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::string text = NumberText::fixed(value, 6);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Older pattern files are often Latin-1 (a degree sign or an umlaut in the name);
// the name must be UTF-8 to be shown and saved in a profile.
std::string asUTF8(std::string_view text) {
  if (UTF8Text::isValid(text)) return std::string(text);
  std::string converted;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      converted += c;
    } else {
      converted += static_cast<char>(0xC0 | (byte >> 6));
      converted += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return converted;
}

// "15.2", "15.2 dBi", "15.2dBd" → dBi. A bare number is dBd, the unit Planet files
// use unless they say otherwise.
std::optional<double> gainInDbi(const std::vector<std::string_view>& words) {
  if (words.size() < 2 || words.size() > 3) return std::nullopt;
  std::string_view number = words[1];
  std::string_view unit = words.size() == 3 ? words[2] : std::string_view();
  if (unit.empty()) {
    for (const std::string_view suffix : {std::string_view("dbi"), std::string_view("dbd")}) {
      if (endsWithIgnoringCase(number, suffix)) {
        unit = number.substr(number.size() - suffix.size());
        number.remove_suffix(suffix.size());
        break;
      }
    }
  }
  const std::optional<double> value = NumberText::read(number);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  if (unit.empty() || equalsIgnoringCase(unit, "dbd")) return *value + AntennaPattern::dipoleGainDbi;
  if (equalsIgnoringCase(unit, "dbi")) return *value;
  return std::nullopt;
}

std::optional<std::size_t> pointCount(const std::vector<std::string_view>& words) {
  if (words.size() != 2) return std::nullopt;
  const std::optional<double> count = NumberText::read(words[1]);
  if (!count || !(*count >= 0.0) || *count > 1.0e6 || std::floor(*count) != *count) return std::nullopt;
  return static_cast<std::size_t>(*count);
}

// The lines of a file without their line ends (LF, CRLF, or CR alone, as old Mac
// editors and some antenna makers' tools write), numbered from 1.
class Lines {
 public:
  explicit Lines(std::span<const char> bytes) : text_(bytes.data(), bytes.size()) {
    // A byte order mark some editors put before UTF-8 text.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
  }

  // The next line, or none at the end of the file.
  std::optional<std::string_view> next() {
    if (position_ >= text_.size()) return std::nullopt;
    const std::size_t end = text_.find_first_of("\r\n", position_);
    std::string_view line = text_.substr(position_, end == std::string_view::npos ? end : end - position_);
    if (end == std::string_view::npos) {
      position_ = text_.size();
    } else {
      position_ = text_.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    }
    ++number_;
    if (line.size() > AntennaPattern::maximumLineCharacters) {
      throw AntennaPatternError(number_, "the line is longer than " +
                                             std::to_string(AntennaPattern::maximumLineCharacters) + " characters");
    }
    return line;
  }

  std::size_t number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t number_ = 0;
};

// Reads the 360 "angle loss" lines after the line of `block` (HORIZONTAL or
// VERTICAL); both blocks are held to the same rules.
void readBlock(Lines& lines, std::string_view block, std::array<double, 360>& losses) {
  std::size_t expected = 0;
  const auto tooFew = [&expected, block](std::size_t lineNumber, const std::string& where) {
    return AntennaPatternError(lineNumber, where + "the " + std::string(block) + " block has only " +
                                               std::to_string(expected) + " of its 360 entries");
  };
  while (expected < patternPoints) {
    const std::optional<std::string_view> line = lines.next();
    if (!line) throw tooFew(std::max<std::size_t>(lines.number(), 1), "(end of file) ");
    const std::vector<std::string_view> words = tokens(*line);
    if (words.empty()) continue;
    const std::size_t at = lines.number();
    if (startsWithLetter(words[0]) && !NumberText::read(words[0])) throw tooFew(at, "");
    if (words.size() != 2) {
      throw AntennaPatternError(at, "expected an angle and a loss, found " + quoted(trimmed(*line)));
    }
    const std::optional<double> angle = NumberText::read(words[0]);
    if (!angle) throw AntennaPatternError(at, "the angle " + quoted(words[0]) + " is not a number");
    if (!(*angle >= 0.0 && *angle < 360.0) || std::floor(*angle) != *angle) {
      throw AntennaPatternError(at, "the angle " + quoted(words[0]) + " is not a whole degree from 0 to 359");
    }
    if (static_cast<std::size_t>(*angle) != expected) {
      throw AntennaPatternError(at, "expected the angle " + std::to_string(expected) + ", found " +
                                        quoted(words[0]) + " (angles must run 0 to 359 in order, each once)");
    }
    const std::optional<double> loss = NumberText::read(words[1]);
    if (!loss) throw AntennaPatternError(at, "the loss " + quoted(words[1]) + " is not a number");
    if (!std::isfinite(*loss)) throw AntennaPatternError(at, "the loss " + quoted(words[1]) + " is not finite");
    if (*loss < 0.0) {
      throw AntennaPatternError(at, "the loss " + shown(*loss) +
                                        " is negative (losses are dB below the peak, 0 or more)");
    }
    if (*loss > AntennaPattern::maximumLossDb) {
      throw AntennaPatternError(at, "the loss " + quoted(words[1]) + " is more than " +
                                        shown(AntennaPattern::maximumLossDb) +
                                        " dB (losses are dB below the peak, 0 to " +
                                        shown(AntennaPattern::maximumLossDb) + ")");
    }
    losses[expected] = *loss + 0.0;  // -0 reads as 0
    ++expected;
  }
}

// The block line itself: "HORIZONTAL 360" or "VERTICAL 360", nothing else.
void checkBlockLine(const std::vector<std::string_view>& words, std::size_t at, std::string_view block) {
  const std::optional<std::size_t> count = pointCount(words);
  if (!count) {
    throw AntennaPatternError(at, std::string(block) + " must be followed by its number of points, 360");
  }
  if (*count != patternPoints) {
    throw AntennaPatternError(at, "the " + std::string(block) + " block has " + std::to_string(*count) +
                                      " points; only 360 (one per degree) can be read");
  }
}

// `losses` at `angleDegrees`: any angle, brought into [0, 360), linearly between the
// two neighbouring whole degrees (359 and 0 are neighbours); NaN for NaN or an
// infinite angle.
double interpolatedLossDb(const std::array<double, 360>& losses, double angleDegrees) {
  if (!std::isfinite(angleDegrees)) {
    return std::nan("");
  }
  double angle = std::fmod(angleDegrees, 360.0);
  if (angle < 0.0) angle += 360.0;
  if (angle >= 360.0) angle = 0.0;  // -1e-20 + 360 rounds to 360
  const double lower = std::floor(angle);
  const double fraction = angle - lower;
  const auto index = static_cast<std::size_t>(lower);
  const double below = losses[index];
  const double above = losses[(index + 1) % patternPoints];
  return below + (above - below) * fraction;
}

}  // namespace

AntennaPatternError::AntennaPatternError(std::size_t lineNumber, const std::string& description)
    : std::runtime_error(withLine(lineNumber, description)), lineNumber_(lineNumber) {}

AntennaPattern AntennaPattern::parse(std::span<const char> bytes) {
  if (bytes.size() > maximumFileBytes) {
    throw AntennaPatternError(0, "the file is larger than " + std::to_string(maximumFileBytes / 1024 / 1024) +
                                     " MiB; an antenna pattern file is a few kilobytes");
  }
  AntennaPattern pattern;
  bool haveHorizontal = false;
  Lines lines(bytes);
  while (const std::optional<std::string_view> line = lines.next()) {
    const std::vector<std::string_view> words = tokens(*line);
    if (words.empty()) continue;
    const std::string_view keyword = words[0];
    const std::size_t at = lines.number();
    if (equalsIgnoringCase(keyword, "NAME")) {
      pattern.name = asUTF8(trimmed(trimmed(*line).substr(keyword.size())));
    } else if (equalsIgnoringCase(keyword, "GAIN")) {
      pattern.gainDbi = gainInDbi(words);
      if (!pattern.gainDbi) {
        throw AntennaPatternError(at, "the GAIN " + quoted(trimmed(trimmed(*line).substr(keyword.size()))) +
                                          " is not a number with an optional unit dBi or dBd");
      }
    } else if (equalsIgnoringCase(keyword, "HORIZONTAL")) {
      if (haveHorizontal) throw AntennaPatternError(at, "a second HORIZONTAL block");
      checkBlockLine(words, at, "HORIZONTAL");
      readBlock(lines, "HORIZONTAL", pattern.horizontalLossDb);
      haveHorizontal = true;
    } else if (equalsIgnoringCase(keyword, "VERTICAL")) {
      if (pattern.verticalLossDb) throw AntennaPatternError(at, "a second VERTICAL block");
      checkBlockLine(words, at, "VERTICAL");
      std::array<double, 360> losses{};
      readBlock(lines, "VERTICAL", losses);
      pattern.verticalLossDb = losses;
    }
    // Any other keyword (MAKE, FREQUENCY, H_WIDTH, COMMENT, a maker's own) carries
    // nothing the coverage needs.
  }
  if (!haveHorizontal) {
    throw AntennaPatternError(std::max<std::size_t>(lines.number(), 1),
                              "(end of file) the file has no HORIZONTAL 360 block");
  }
  return pattern;
}

AntennaPattern AntennaPattern::readFile(const std::filesystem::path& path) {
  // A folder opens as a stream that reads as empty, which would be reported as a
  // file without a pattern.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    throw AntennaPatternError(0, "it is a folder, not a pattern file");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw AntennaPatternError(0, std::string("can't open the file: ") + std::strerror(errno));
  }
  // One byte beyond the limit is enough to tell a file that is too large.
  std::vector<char> bytes(maximumFileBytes + 1);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file.bad()) {
    throw AntennaPatternError(0, std::string("can't read the file: ") + std::strerror(errno));
  }
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  AntennaPattern pattern = parse(bytes);
  if (pattern.name.empty()) {
    pattern.name = asUTF8(path.stem().string());
  }
  return pattern;
}

double AntennaPattern::lossDb(double angleDegrees) const {
  return interpolatedLossDb(horizontalLossDb, angleDegrees);
}

double AntennaPattern::verticalCutLossDb(double angleDegrees) const {
  VANTOREL_PRECONDITION(verticalLossDb.has_value(), "the pattern has no vertical cut");
  return interpolatedLossDb(*verticalLossDb, angleDegrees);
}

namespace {

// The sine and cosine of a tilt, taken once for all the points a run reads the cut
// toward.
struct Lean {
  double sine;
  double cosine;
};
Lean leanOf(double downtiltDegrees) {
  const double tilt = GeoMath::degreesToRadians(downtiltDegrees);
  return {std::sin(tilt), std::cos(tilt)};
}

// The point's depression from the leaned antenna's own horizontal, degrees.
double leanedDepressionDegrees(double bearingDegrees, double depressionDegrees, double azimuthDegrees,
                               const Lean& lean) {
  const double depression = GeoMath::degreesToRadians(depressionDegrees);
  const double offBoresight = GeoMath::degreesToRadians(bearingDegrees - azimuthDegrees);
  const double sine = std::sin(depression) * lean.cosine - std::cos(depression) * std::cos(offBoresight) * lean.sine;
  // Rounding may carry the sine of straight down a hair past 1.
  return GeoMath::radiansToDegrees(std::asin(std::clamp(sine, -1.0, 1.0)));
}

}  // namespace

double AntennaPattern::verticalLossTowardDb(double bearingDegrees, double depressionDegrees, double azimuthDegrees,
                                            double downtiltDegrees) const {
  if (downtiltDegrees == 0.0) {
    return verticalCutLossDb(depressionDegrees);
  }
  return verticalCutLossDb(
      leanedDepressionDegrees(bearingDegrees, depressionDegrees, azimuthDegrees, leanOf(downtiltDegrees)));
}

CoverageCalculator::GainOffsetFunction makeGainOffsetFunction(std::shared_ptr<const AntennaPattern> pattern,
                                                              double azimuthDegrees) {
  VANTOREL_PRECONDITION(pattern != nullptr, "a gain offset needs a pattern");
  return [pattern = std::move(pattern), azimuthDegrees](double bearingDegrees) {
    return pattern->gainOffsetDb(bearingDegrees, azimuthDegrees);
  };
}

AntennaOffsets makeAntennaOffsets(std::shared_ptr<const AntennaPattern> pattern, double azimuthDegrees,
                                  double downtiltDegrees, bool withVerticalPattern) {
  VANTOREL_PRECONDITION(pattern != nullptr, "antenna offsets need a pattern");
  AntennaOffsets offsets(makeGainOffsetFunction(pattern, azimuthDegrees));
  if (withVerticalPattern && pattern->verticalLossDb) {
    // verticalLossTowardDb, its lean's sine and cosine taken once rather than at
    // every point: the same functions of the same values, so the same losses.
    if (downtiltDegrees == 0.0) {
      offsets.verticalLossDb = [pattern = std::move(pattern)](double /*bearingDegrees*/, double depressionDegrees) {
        return pattern->verticalCutLossDb(depressionDegrees);
      };
    } else {
      offsets.verticalLossDb = [pattern = std::move(pattern), azimuthDegrees, lean = leanOf(downtiltDegrees)](
                                   double bearingDegrees, double depressionDegrees) {
        return pattern->verticalCutLossDb(
            leanedDepressionDegrees(bearingDegrees, depressionDegrees, azimuthDegrees, lean));
      };
    }
  }
  return offsets;
}

std::optional<AntennaTilt> antennaTiltOf(const DirectionalAntenna& antenna, bool withVerticalPattern,
                                         PropagationModelType model) {
  const bool hasCut = antenna.pattern.verticalLossDb.has_value();
  if (!hasCut && antenna.downtiltDegrees == 0.0) {
    return std::nullopt;
  }
  return AntennaTilt{antenna.downtiltDegrees, hasCut && withVerticalPattern && signalUnit(model) == SignalUnit::dBm};
}

bool isValidAzimuth(double azimuthDegrees) { return azimuthDegrees >= 0.0 && azimuthDegrees < 360.0; }

bool isValidDowntilt(double downtiltDegrees) {
  return downtiltDegrees >= -maximumDowntiltDegrees && downtiltDegrees <= maximumDowntiltDegrees;
}

}  // namespace vantorel
