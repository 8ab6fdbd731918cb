// The date text and the system clock.
#include "base/clock.h"

#include <time.h>

#include <cstdio>

namespace tallo {

std::string DateText(const std::tm& local) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                (local.tm_year + 1900) % 10000);
  return text;
}

std::string SystemClock::TodayText() {
  // The coarse clock costs a tenth of the precise one, read for each
  // download counted, and lags it by less than a tick: while more than a
  // second of the day it falls in is left, the precise time is in that day.
  struct timespec coarse;
  if (clock_gettime(CLOCK_REALTIME_COARSE, &coarse) == 0 && coarse.tv_sec >= day_start_ &&
      coarse.tv_sec + 2 <= day_end_) {
    return last_text_;
  }
  // Near midnight the precise clock: by the coarse one, a run started just
  // after midnight would be dated the day before.
  struct timespec precise;
  std::time_t now =
      clock_gettime(CLOCK_REALTIME, &precise) == 0 ? precise.tv_sec : std::time(nullptr);
  if (now != last_second_) {
    std::tm local{};
    localtime_r(&now, &local);
    last_text_ = DateText(local);
    last_second_ = now;
    // The bounds of the local day, midnight to midnight, whatever the time
    // zone's changes; none where they do not hold the moment.
    std::tm start = local;
    start.tm_hour = start.tm_min = start.tm_sec = 0;
    start.tm_isdst = -1;
    std::tm end = start;
    end.tm_mday += 1;
    day_start_ = std::mktime(&start);
    day_end_ = std::mktime(&end);
    if (day_start_ == -1 || day_end_ == -1 || now < day_start_ || now >= day_end_) {
      day_start_ = day_end_ = 0;
    }
  }
  return last_text_;
}

}  // namespace tallo
