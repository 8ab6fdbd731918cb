// The layout of the count file "tallo.dat", shared by everything that reads
// or writes it: 26-byte records, record 1 the header with the start date,
// records 2 on one per counted file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/record_file.h"

namespace tallo {

inline constexpr std::int64_t kCountRecordLength = 26;

// Fields, in record order.
inline constexpr Field kCountField{0, 2};   // 16-bit signed, low byte first
inline constexpr Field kNameField{2, 12};   // file key, blank-padded
inline constexpr Field kDateField{14, 10};  // MM-DD-YYYY of the run that last counted it
inline constexpr Field kSpareField{24, 2};  // 0 in every record the system creates

inline constexpr std::size_t kNameWidth = 12;
inline constexpr std::size_t kDateWidth = 10;

// The header record: count 1 marks the file as initialised.
inline constexpr std::int64_t kHeaderRecordNumber = 1;
inline constexpr std::int64_t kFirstFileRecord = 2;
inline constexpr std::int16_t kHeaderCount = 1;
inline constexpr std::string_view kHeaderName = "tallo.$$$";

// The highest count a record holds; raising it further leaves it there.
inline constexpr std::int16_t kMaxCount = 32767;

// x as the count file's 16-bit signed integer, low byte first; outside
// -32768..32767 the run ends with error 6.
inline std::array<std::uint8_t, 2> PackInt16(std::int64_t x, int location) {
  if (x < -32768 || x > 32767) {
    FailRun(kErrOverflow, location, "tallo: " + std::to_string(x) + " does not fit a 16-bit count");
  }
  auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(x));
  return {static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8)};
}

// Packed bytes seen as text, for SetField.
inline std::string_view AsText(const std::array<std::uint8_t, 2>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The first two bytes as a 16-bit signed integer, low byte first.
inline std::int16_t UnpackInt16(const std::uint8_t* bytes) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// A file's identity in the count file: exactly 12 bytes, a-z upper-cased,
// blank-padded.
using FileKey = std::array<std::uint8_t, kNameWidth>;

}  // namespace tallo
