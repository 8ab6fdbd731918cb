// The layout of the count file "tallo.dat", shared by everything that reads
// or writes it: 26-byte records, record 1 the header with the start date,
// records 2 on one per counted file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "driver/record_file.h"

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

}  // namespace tallo

namespace tallo {

// A file's identity in the count file: exactly 12 bytes, a-z upper-cased,
// blank-padded.
using FileKey = std::array<std::uint8_t, kNameWidth>;

}  // namespace tallo
