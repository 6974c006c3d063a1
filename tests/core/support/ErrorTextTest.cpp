// A failure's text for the user: the program's own sentences as they are, the
// standard library's bare names turned into words.

#include "core/support/ErrorText.h"

#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(ErrorText, SaysRunningOutOfMemoryInWordsAndKeepsOtherTexts) {
  EXPECT_EQ(errorText(std::bad_alloc()), "Not enough memory");
  EXPECT_EQ(errorText(std::bad_array_new_length()), "Not enough memory");
  EXPECT_EQ(errorText(std::runtime_error("Elevation server returned HTTP 503")), "Elevation server returned HTTP 503");
}

}  // namespace
}  // namespace vantorel
