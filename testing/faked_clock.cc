// A clock for the program a test runs, preloaded into it alone: the wall
// clock shows the day TALLO_FAKED_DAY (YYYY-MM-DD) from 04:30 local time on,
// running at its own pace, so that each of many nights is a day of its own.
// It keeps no state outside the process, whatever ends it.
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, struct timespec*);

// Where time_t is 64 bits on a machine of 32 (as the program is built),
// the C library's calls of that time_t go by names of their own, and the
// definitions below take those names from its headers.
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
constexpr char kRealClockGettime[] = "__clock_gettime64";
#else
constexpr char kRealClockGettime[] = "clock_gettime";
#endif

int RealClockGettime(clockid_t clock, struct timespec* now) {
  static const auto real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, kRealClockGettime));
  return real(clock, now);
}

bool IsWallClock(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

// The seconds between the true wall clock and the faked one, settled at
// its first reading.
time_t Offset() {
  static const time_t offset = [] {
    const char* day = std::getenv("TALLO_FAKED_DAY");
    if (day == nullptr) return time_t{0};
    struct tm faked = {};
    faked.tm_year = std::atoi(day) - 1900;
    faked.tm_mon = std::atoi(day + 5) - 1;
    faked.tm_mday = std::atoi(day + 8);
    faked.tm_hour = 4;
    faked.tm_min = 30;
    faked.tm_isdst = -1;
    struct timespec now = {};
    RealClockGettime(CLOCK_REALTIME, &now);
    return mktime(&faked) - now.tv_sec;
  }();
  return offset;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) noexcept {
  int rc = RealClockGettime(clock, now);
  if (rc == 0 && IsWallClock(clock)) now->tv_sec += Offset();
  return rc;
}

extern "C" time_t time(time_t* now) noexcept {
  struct timespec precise = {};
  clock_gettime(CLOCK_REALTIME, &precise);
  if (now != nullptr) *now = precise.tv_sec;
  return precise.tv_sec;
}

extern "C" int gettimeofday(struct timeval* __restrict now, void* __restrict) noexcept {
  struct timespec precise = {};
  int rc = clock_gettime(CLOCK_REALTIME, &precise);
  if (rc == 0) {
    now->tv_sec = precise.tv_sec;
    now->tv_usec = precise.tv_nsec / 1000;
  }
  return rc;
}
