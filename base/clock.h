// Where the run's date comes from: the date text MM-DD-YYYY, from the
// system's clock for the program and from a fixed one in tests.
#pragma once

#include <ctime>
#include <string>

namespace tallo {

// The date text MM-DD-YYYY of a local time.
std::string DateText(const std::tm& local);

class Clock {
 public:
  virtual ~Clock() = default;
  // The date text of the system date at the moment of the call.
  virtual std::string TodayText() = 0;
};

// Today's date from the system clock and the local time zone; the text is
// worked out again only when the second changes, and the precise clock read
// only near the day's end.
class SystemClock final : public Clock {
 public:
  std::string TodayText() override;

 private:
  std::time_t last_second_ = -1;
  std::string last_text_;
  // The local day of last_text_, from its midnight to the next.
  std::time_t day_start_ = 0;
  std::time_t day_end_ = 0;
};

}  // namespace tallo
