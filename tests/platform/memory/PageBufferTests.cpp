#include "platform/memory/PageBuffer.h"

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

namespace vantorel::memory {
namespace {

TEST(PageBuffer, StartsZeroedAndWritable) {
  PageBuffer buffer(100000);
  ASSERT_EQ(buffer.size(), 100000u);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t byte) { return byte == 0; }));
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xAB});
  EXPECT_EQ(buffer.data()[99999], 0xAB);
}

TEST(PageBuffer, TruncateKeepsTheLeadingBytes) {
  PageBuffer buffer(3 * 4096 + 10);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    buffer.data()[i] = static_cast<std::uint8_t>(i);
  }
  buffer.truncate(4097);  // keeps part of the second page
  ASSERT_EQ(buffer.size(), 4097u);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    ASSERT_EQ(buffer.data()[i], static_cast<std::uint8_t>(i)) << i;
  }
  buffer.truncate(5000);  // never grows
  EXPECT_EQ(buffer.size(), 4097u);
  buffer.truncate(0);
  EXPECT_TRUE(buffer.empty());
}

TEST(PageBuffer, MovesOwnership) {
  PageBuffer first(10);
  first.data()[3] = 7;
  const std::uint8_t* data = first.data();
  PageBuffer second = std::move(first);
  EXPECT_EQ(second.data(), data);
  EXPECT_EQ(second.data()[3], 7);
  EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
  PageBuffer third(20);
  third = std::move(second);
  EXPECT_EQ(third.size(), 10u);
}

TEST(PageBuffer, EmptyBufferHasNoBytes) {
  const PageBuffer buffer(0);
  EXPECT_TRUE(buffer.empty());
  EXPECT_TRUE(buffer.bytes().empty());
}

}  // namespace
}  // namespace vantorel::memory
