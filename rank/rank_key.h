// The sort key of one file record: 24 bytes whose unsigned byte order is the
// rank order, highest count first, equal counts by name, then by date.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "store/count_file_format.h"

namespace tallo {

// Key bytes 1-2: 32767 minus the count, high byte first, so that a higher
// count orders first; bytes 3-14: the name as stored; bytes 15-24: the date
// as stored. The bytes are held eight to a word, the first byte the most
// significant, so that comparing the words in turn compares the bytes,
// unsigned, at the cost of three integer comparisons.
struct RankKey {
  std::array<std::uint64_t, 3> words;
};

inline constexpr std::size_t kRankKeyBytes = 2 + kNameWidth + kDateWidth;
static_assert(kRankKeyBytes == sizeof(RankKey::words));

// The key of a count file record, from the record's bytes.
RankKey MakeRankKey(const std::uint8_t* record);

std::int16_t RankCount(const RankKey& key);
std::string RankName(const RankKey& key);
std::string RankDate(const RankKey& key);

// True when `a` ranks above `b`.
inline bool RanksBefore(const RankKey& a, const RankKey& b) {
  if (a.words[0] != b.words[0]) return a.words[0] < b.words[0];
  if (a.words[1] != b.words[1]) return a.words[1] < b.words[1];
  return a.words[2] < b.words[2];
}

}  // namespace tallo
