// The date text.
#include "base/clock.h"

#include <gtest/gtest.h>

namespace tallo {
namespace {

TEST(DateText, MonthDayYearWithLeadingZeros) {
  std::tm day{};
  day.tm_year = 89;
  day.tm_mon = 0;
  day.tm_mday = 5;
  EXPECT_EQ(DateText(day), "01-05-1989");
  day.tm_year = 126;
  day.tm_mon = 11;
  day.tm_mday = 31;
  EXPECT_EQ(DateText(day), "12-31-2026");
}

}  // namespace
}  // namespace tallo
