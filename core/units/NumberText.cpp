#include "core/units/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string>

#include <locale.h>

namespace vantorel::NumberText {

namespace {

// One "C" locale object for the life of the process; strtod_l reads with it no
// matter what setlocale() or uselocale() chose.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the whole text is a decimal literal of read()'s shape. strtod takes more
// (a '+', "0x10", "inf", leading white space), which a typed number or a file's
// field must not be.
bool isDecimalLiteral(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    return i - start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t mantissaDigits = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissaDigits += digits();
  }
  if (mantissaDigits == 0) {
    return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) {
      return false;
    }
  }
  return i == text.size();
}

}  // namespace

std::optional<double> read(std::string_view text) {
  if (!isDecimalLiteral(text)) {
    return std::nullopt;
  }
  const std::string terminated(text);  // strtod needs a terminator
  return strtod_l(terminated.c_str(), nullptr, cLocale());
}

std::string fixed(double value, int digitsAfterPoint) {
  // std::to_chars never consults the locale. 1e308 in "%.6f" takes 316 characters.
  std::array<char, 512> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, digitsAfterPoint);
  return std::string(buffer.data(), result.ptr);
}

std::string signedFixed(double value, int digitsAfterPoint) {
  std::string text = fixed(value, digitsAfterPoint);
  return text.front() == '-' ? text : "+" + text;
}

std::string trimmed(double value, int mostDigits, int fewestDigits) {
  std::string text = fixed(value, mostDigits);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) {
    const std::size_t shortest = point + 1 + static_cast<std::size_t>(std::max(fewestDigits, 0));
    while (text.size() > shortest && text.back() == '0') {
      text.pop_back();
    }
    if (text.back() == '.') {
      text.pop_back();
    }
  }
  // "-0.00" rounded from a tiny negative value says nothing a plain 0 does not.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

}  // namespace vantorel::NumberText
