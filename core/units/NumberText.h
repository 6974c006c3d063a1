#pragma once

#include <optional>
#include <string>
#include <string_view>

// Numbers in text as the C library reads and prints them in the "C" locale, whatever
// locale the process runs in. A GUI toolkit sets the process locale from the user's
// environment, and plain strtod/printf would then read and print decimal commas.

namespace vantorel::NumberText {

// The whole text as one number in decimal notation: an optional '-', digits with an
// optional '.' fraction (at least one digit in all: "5", "5.", ".5"), then an
// optional exponent ('e' or 'E', an optional sign, digits). Nothing else: no '+' in
// front, no hexadecimal form ("0x10"), no inf or nan, no whitespace before or after;
// otherwise no value. Read as strtod reads it in the "C" locale, correctly rounded;
// overflow reads as ±infinity, as strtod gives it. Range checks are the caller's.
std::optional<double> read(std::string_view text);

// The value as C's "%.<digits>f" prints it in the "C" locale ("%.6f" of 1.5 is
// "1.500000"); correctly rounded.
std::string fixed(double value, int digitsAfterPoint);

// The same with a sign always written, as "%+.<digits>f" prints it: "+3.0", "-2.5",
// "+0.0".
std::string signedFixed(double value, int digitsAfterPoint);
// fixed(value, mostDigits) without the trailing zeros beyond `fewestDigits` after the
// point: trimmed(146.52, 6, 1) is "146.52", trimmed(440, 6, 1) "440.0", trimmed(2, 6, 0)
// "2". A negative zero after rounding prints as "0".
std::string trimmed(double value, int mostDigits, int fewestDigits);

}  // namespace vantorel::NumberText
