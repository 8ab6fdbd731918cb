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
  // The precise clock: the coarse one lags by up to a tick, and a run
  // started just after midnight would be dated the day before.
  struct timespec precise;
  std::time_t now =
      clock_gettime(CLOCK_REALTIME, &precise) == 0 ? precise.tv_sec : std::time(nullptr);
  if (now != last_second_) {
    std::tm local{};
    localtime_r(&now, &local);
    last_text_ = DateText(local);
    last_second_ = now;
  }
  return last_text_;
}

}  // namespace tallo
