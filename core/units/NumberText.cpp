#include "core/units/NumberText.h"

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

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<double> read(std::string_view text) {
  // strtod would skip leading white space; a typed number must not have any.
  if (text.empty() || isCSpace(text.front())) {
    return std::nullopt;
  }
  const std::string terminated(text);  // strtod needs a terminator; an embedded NUL stops it early
  char* end = nullptr;
  const double value = strtod_l(terminated.c_str(), &end, cLocale());
  if (end != terminated.c_str() + terminated.size()) {
    return std::nullopt;
  }
  return value;
}

std::string fixed(double value, int digitsAfterPoint) {
  // std::to_chars never consults the locale. 1e308 in "%.6f" takes 316 characters.
  std::array<char, 512> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, digitsAfterPoint);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace vantorel::NumberText
