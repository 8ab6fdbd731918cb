// The date text, and the day it begins at midnight.
#include "base/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// Midnight is put at the next second by the time zone: the first date asked
// for after it is the new day's, however soon after it is asked.
TEST(SystemClock, TheNewDayBeginsAtMidnightToTheMoment) {
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz != nullptr ? old_tz : "";
  struct timespec now;
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
  // Two seconds on, not one: at the end of a second the next may come
  // before the first date is asked for, under emulation most of all.
  const std::time_t midnight = now.tv_sec + 2;
  const long ahead = (86400 - midnight % 86400) % 86400;  // local time = UTC + ahead
  char tz[48];
  std::snprintf(tz, sizeof tz, "ZZZ-%02ld:%02ld:%02ld", ahead / 3600, ahead / 60 % 60, ahead % 60);
  ::setenv("TZ", tz, 1);
  ::tzset();
  std::tm day{};
  const std::time_t just_after = midnight;
  localtime_r(&just_after, &day);
  ASSERT_EQ(day.tm_hour * 3600 + day.tm_min * 60 + day.tm_sec, 0) << tz;
  const std::string new_day = DateText(day);
  SystemClock clock;
  std::string before = clock.TodayText();
  do {
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
  } while (now.tv_sec < midnight);
  std::string after = clock.TodayText();
  if (old_tz != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  EXPECT_NE(before, new_day);
  EXPECT_EQ(after, new_day);
}

}  // namespace
}  // namespace tallo
