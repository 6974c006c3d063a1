#pragma once

// Misuse by a caller (a count below its minimum, an index outside a profile) is a
// programming error, not a condition the user can recover from. It is checked in
// every build type and stops the process with a message naming the broken
// expectation; it is never turned into an error value.

namespace vantorel::detail {
[[noreturn]] void preconditionFailed(const char* expression, const char* message, const char* file,
                                     int line) noexcept;
}  // namespace vantorel::detail

#define VANTOREL_PRECONDITION(condition, message)                                        \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      ::vantorel::detail::preconditionFailed(#condition, (message), __FILE__, __LINE__); \
    }                                                                                    \
  } while (false)
