#include "core/support/ErrorText.h"

#include <new>

namespace vantorel {

std::string errorText(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return "Not enough memory";
  }
  return error.what();
}

}  // namespace vantorel
