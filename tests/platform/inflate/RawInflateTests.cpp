#include "platform/inflate/RawInflate.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/support/TileData.h"

namespace vantorel::inflate {
namespace {

const std::vector<std::uint8_t> payload = testing::makeUniformHgtBytes(31, 1234);

struct CapacityCase {
  const char* name;
  std::ptrdiff_t capacityOffset;  // buffer size relative to the payload size
  RawInflateStatus expected;
};

class RawInflateCapacity : public ::testing::TestWithParam<CapacityCase> {};

// The point of this decoder: an exact fit is success, not "maybe cut off".
TEST_P(RawInflateCapacity, TellsAnExactFitFromACutOffOutput) {
  const std::vector<std::uint8_t> stream = testing::deflateCompress(payload);
  std::vector<std::uint8_t> output(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(payload.size()) +
                                                            GetParam().capacityOffset));
  const RawInflateResult result = inflateRaw(stream.data(), stream.size(), output.data(), output.size());
  EXPECT_EQ(result.status, GetParam().expected);
  if (GetParam().expected == RawInflateStatus::ok) {
    ASSERT_EQ(result.bytesWritten, payload.size());
    output.resize(result.bytesWritten);
    EXPECT_EQ(output, payload);
  }
}

INSTANTIATE_TEST_SUITE_P(Capacities, RawInflateCapacity,
                         ::testing::Values(CapacityCase{"exactFit", 0, RawInflateStatus::ok},
                                           CapacityCase{"roomToSpare", 100, RawInflateStatus::ok},
                                           CapacityCase{"oneByteShort", -1, RawInflateStatus::insufficientSpace},
                                           CapacityCase{"halfSize", -961, RawInflateStatus::insufficientSpace}),
                         [](const auto& info) { return info.param.name; });

TEST(RawInflate, RejectsDataThatIsNoDeflateStream) {
  const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'd', 'e', 'f', 'l', 'a', 't', 'e', 0xFF, 0xFF};
  std::vector<std::uint8_t> output(1000);
  EXPECT_EQ(inflateRaw(text.data(), text.size(), output.data(), output.size()).status, RawInflateStatus::badData);
}

TEST(RawInflate, CountsItsCalls) {
  const std::vector<std::uint8_t> stream = testing::deflateCompress(payload);
  std::vector<std::uint8_t> output(payload.size());
  const std::uint64_t before = inflateCallCount();
  inflateRaw(stream.data(), stream.size(), output.data(), output.size());
  inflateRaw(stream.data(), stream.size(), output.data(), output.size());
  EXPECT_EQ(inflateCallCount() - before, 2u);
}

}  // namespace
}  // namespace vantorel::inflate
