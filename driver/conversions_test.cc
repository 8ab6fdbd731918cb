// Two-byte integers, date text and the command tail.
#include "driver/conversions.h"

#include <gtest/gtest.h>

#include "driver/failure.h"

namespace tallo {
namespace {

// Holds the conversions against fixed values: bytes in both directions, the range's ends, two
// dates and joined arguments, and also the wording of ReportLine. The tests share no state and can
// run in any order.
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
    // The way back must restore the sign: FF FF is 65535 without one and -1 as a 16-bit signed
    // integer.
    EXPECT_EQ(UnpackInt16(bytes.data()), c.value);
  }
}

TEST(PackInt16, OutOfRangeIsErrorSix) {
  // The first two values lie one step beyond each end of the range, where a wrong comparison would
  // show; the third is far outside.
  for (std::int64_t value : {32768LL, -32769LL, 100000LL}) {
    try {
      PackInt16(value, 42);
      // Reached only when no failure was thrown, so a value that is packed after all fails the
      // test.
      FAIL() << value;
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.error, 6);
      // The location must come through unchanged from the call.
      EXPECT_EQ(failure.location, 42);
    }
  }
}

TEST(DateText, MonthDayYearWithLeadingZeros) {
  std::tm day{};
  day.tm_year = 89;
  day.tm_mon = 0;
  day.tm_mday = 5;
  EXPECT_EQ(DateText(day), "01-05-1989");
  // 126 years after 1900 is 2026, and month 11 is December.
  day.tm_year = 126;
  day.tm_mon = 11;
  day.tm_mday = 31;
  EXPECT_EQ(DateText(day), "12-31-2026");
}

TEST(CommandTail, JoinsArgumentsAndDropsLeadingBlanks) {
  const struct {
    std::vector<const char*> args;
    std::string tail;
  } cases[] = {
      {{"tallo"}, ""},
      {{"tallo", "Report.TXT"}, "Report.TXT"},
      {{"tallo", "   Report.TXT"}, "Report.TXT"},
      {{"tallo", "  "}, ""},
      {{"tallo", "a.txt", "b.txt"}, "a.txt b.txt"},
      {{"tallo", "News.txt  "}, "News.txt  "},
      {{"tallo", "\tTab.txt"}, "\tTab.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandTail(static_cast<int>(c.args.size()), c.args.data()), c.tail);
  }
}

TEST(ReportLine, ReadsAsTheErrorReport) {
  // The two blanks after the number and the one at the end are part of the expected text.
  EXPECT_EQ(ReportLine(62, 1234), "Error 62  at pgm-ctr: 1234 ");
}

}  // namespace
}  // namespace tallo
