// Conversions and system values.
#include "driver/conversions.h"

#include <cstdio>

#include "driver/failure.h"

namespace tallo {

// Turns counts into two bytes and back, and dates into text, and joins the arguments. PackInt16
// ends the run through FailRun when a count does not fit, so its range check must stay ahead of
// the narrowing casts, which would otherwise change the value silently. SystemClock gets its text
// from DateText and keeps it beside the second it belongs to.
std::array<std::uint8_t, 2> PackInt16(std::int64_t x, int location) {
  if (x < -32768 || x > 32767) {
    FailRun(kErrOverflow, location, "tallo: " + std::to_string(x) + " does not fit a 16-bit count");
  }
  auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(x));
  return {static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8)};
}

std::int16_t UnpackInt16(const std::uint8_t* bytes) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

std::string DateText(const std::tm& local) {
  char text[48];
  // tm_mon counts from 0 and tm_year from 1900, so 0 and 89 print as 01 and 1989; the remainder
  // holds later years to four digits.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                (local.tm_year + 1900) % 10000);
  return text;
}

std::string SystemClock::TodayText() {
  std::time_t now = std::time(nullptr);
  if (now != last_second_) {
    std::tm local{};
    localtime_r(&now, &local);
    last_text_ = DateText(local);
    last_second_ = now;
  }
  return last_text_;
}

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  // For a tail of blanks alone the search gives npos, and min turns it into the size, where substr
  // returns an empty text instead of throwing.
  return tail.substr(std::min(tail.find_first_not_of(' '), tail.size()));
}

}  // namespace tallo
