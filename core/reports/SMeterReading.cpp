/*
 * Turns a logged S-meter reading into dBm by cutting the text down from the front: an optional S,
 * one digit, then for S9 an optional plus with its decibels. Text that does not fit a stage gives
 * no value.
 */
#include "core/reports/SMeterReading.h"

#include <cmath>

#include "core/units/NumberText.h"

namespace vantorel::SMeterReading {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool endsWithDecibels(std::string_view text) {
  return text.size() >= 2 && (text[text.size() - 2] == 'd' || text[text.size() - 2] == 'D') &&
         (text.back() == 'b' || text.back() == 'B');
}

}  // namespace

std::optional<double> dbm(std::string_view reading, double frequencyMHz) {
  std::string_view text = trimmed(reading);
  if (!text.empty() && (text.front() == 'S' || text.front() == 's')) {
    text = trimmed(text.substr(1));
  }
  // One digit, 1 to 9: the S-unit.
  if (text.empty() || text.front() < '1' || text.front() > '9') {
    return std::nullopt;
  }
  const int unit = text.front() - '0';
  text = trimmed(text.substr(1));
  double overS9Db = 0.0;
  if (!text.empty()) {
    // Anything left after the digit must be a plus on S9: "S10" leaves "0" after unit 1 and is
    // refused here.
    if (unit != 9 || text.front() != '+') {
      return std::nullopt;
    }
    text = trimmed(text.substr(1));
    if (endsWithDecibels(text)) {
      text = trimmed(text.substr(0, text.size() - 2));
    }
    const std::optional<double> over = NumberText::read(text);
    // The negated comparison refuses NaN as well as negative numbers.
    if (!over || !(*over >= 0.0) || !std::isfinite(*over)) {
      return std::nullopt;
    }
    overS9Db = *over;
  }
  const double s9 = frequencyMHz >= vhfFromMHz ? s9DbmFrom30MHz : s9DbmBelow30MHz;
  // S7 at 145 MHz is -93 - 2 * 6 = -105; S9+20 at 14 MHz is -73 + 20 = -53.
  return s9 + static_cast<double>(unit - 9) * dbPerSUnit + overS9Db;
}

}  // namespace vantorel::SMeterReading
