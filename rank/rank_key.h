// The sort key of one file record: 24 bytes whose unsigned byte order is the
// rank order, highest count first, equal counts by name, then by date.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "store/count_file_format.h"

namespace tallo {

// Bytes 1-2: 32767 minus the count, high byte first, so that a higher count
// orders first; bytes 3-14: the name as stored; bytes 15-24: the date as stored.
struct RankKey {
  std::array<std::uint8_t, 2 + kNameWidth + kDateWidth> bytes;
};

inline constexpr std::size_t kRankNameOffset = 2;
inline constexpr std::size_t kRankDateOffset = kRankNameOffset + kNameWidth;

// The key of a count file record, from the record's bytes.
RankKey MakeRankKey(const std::uint8_t* record);

std::int16_t RankCount(const RankKey& key);

inline std::string_view RankName(const RankKey& key) {
  return {reinterpret_cast<const char*>(key.bytes.data()) + kRankNameOffset, kNameWidth};
}

inline std::string_view RankDate(const RankKey& key) {
  return {reinterpret_cast<const char*>(key.bytes.data()) + kRankDateOffset, kDateWidth};
}

namespace rank_key_detail {

inline std::uint64_t BigEndian64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace rank_key_detail

// True when `a` ranks above `b`: its bytes order first, unsigned. Compared as
// three 8-byte numbers, the sort's inner loop.
inline bool RanksBefore(const RankKey& a, const RankKey& b) {
  static_assert(sizeof a.bytes == 24);
  for (std::size_t at = 0; at < 24; at += 8) {
    std::uint64_t x = rank_key_detail::BigEndian64(a.bytes.data() + at);
    std::uint64_t y = rank_key_detail::BigEndian64(b.bytes.data() + at);
    if (x != y) return x < y;
  }
  return false;
}

}  // namespace tallo
