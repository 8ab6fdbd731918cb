// The count file's 16-bit counts: low byte first, and nothing outside their range.
#include "store/count_file_format.h"

#include <gtest/gtest.h>

#include "testing/failure_of.h"

namespace tallo {
namespace {

// 256 is 0x0100, so its low byte is 0x00 and its high byte 0x01; -32768 is 0x8000, giving 0x00 and
// 0x80. The negative values show that the sign survives unpacking.
TEST(PackInt16, PacksLowByteFirstAndRoundTrips) {
  const struct {
    std::int64_t value;
    std::uint8_t low, high;
  } cases[] = {{1, 0x01, 0x00}, {-1, 0xFF, 0xFF},     {32767, 0xFF, 0x7F},
               {0, 0x00, 0x00}, {-32768, 0x00, 0x80}, {256, 0x00, 0x01}};
  for (const auto& c : cases) {
    auto bytes = PackInt16(c.value, 1);
    EXPECT_EQ(bytes[0], c.low) << c.value;
    EXPECT_EQ(bytes[1], c.high) << c.value;
    EXPECT_EQ(UnpackInt16(bytes.data()), c.value);
  }
}

TEST(PackInt16, OutOfRangeIsErrorSix) {
  // 32768 and -32769 are the first values beyond each end. The location 42 must come back
  // unchanged in the failure.
  for (std::int64_t value : {32768LL, -32769LL, 100000LL}) {
    RunFailure failure = testing::FailureOf([&] { PackInt16(value, 42); });
    EXPECT_EQ(failure.error, 6) << value;
    EXPECT_EQ(failure.location, 42);
  }
}

}  // namespace
}  // namespace tallo
