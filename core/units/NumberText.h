#pragma once

#include <optional>
#include <string>
#include <string_view>

// Numbers in text as the C library reads and prints them in the "C" locale, whatever
// locale the process runs in. A GUI toolkit sets the process locale from the user's
// environment, and plain strtod/printf would then read and print decimal commas.

namespace vantorel::NumberText {

// The whole text as one strtod literal in the "C" locale: optional sign, digits with
// an optional '.' fraction and optional exponent; also the hexadecimal form
// ("0x1.8p3") and inf/infinity/nan in any letter case. No whitespace before or after
// and nothing else around it; otherwise no value. Overflow reads as ±infinity, as
// strtod gives it; range checks are the caller's.
std::optional<double> read(std::string_view text);

// The value as C's "%.<digits>f" prints it in the "C" locale ("%.6f" of 1.5 is
// "1.500000"); correctly rounded.
std::string fixed(double value, int digitsAfterPoint);

}  // namespace vantorel::NumberText
