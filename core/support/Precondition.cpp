#include "core/support/Precondition.h"

#include <cstdio>
#include <cstdlib>

namespace vantorel::detail {

void preconditionFailed(const char* expression, const char* message, const char* file, int line) noexcept {
  std::fprintf(stderr, "Vantorel precondition failed: %s (%s) at %s:%d\n", message, expression, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vantorel::detail
