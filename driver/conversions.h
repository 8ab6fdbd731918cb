// Conversions and system values: 16-bit integers in two bytes, today's date
// as text, and the command tail.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace tallo {

// x as a 16-bit integer, low byte first; outside -32768..32767 the run ends
// with error 6.
std::array<std::uint8_t, 2> PackInt16(std::int64_t x, int location);

// Packed bytes seen as text, for SetField.
inline std::string_view AsText(const std::array<std::uint8_t, 2>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The first two bytes as a 16-bit signed integer, low byte first.
std::int16_t UnpackInt16(const std::uint8_t* bytes);

// The date text MM-DD-YYYY of a local time.
std::string DateText(const std::tm& local);

// Where the date comes from: the system's clock for the program, a fixed one
// for tests.
class Clock {
 public:
  virtual ~Clock() = default;
  // The date text of the system date at the moment of the call.
  virtual std::string TodayText() = 0;
};

// Today's date from the system clock and the local time zone; the text is
// worked out again only when the second changes.
class SystemClock final : public Clock {
 public:
  std::string TodayText() override;

 private:
  std::time_t last_second_ = -1;
  std::string last_text_;
};

// The program's arguments as one text: joined with single blanks, leading
// blanks removed, everything else as typed.
std::string CommandTail(int argc, const char* const* argv);

}  // namespace tallo
