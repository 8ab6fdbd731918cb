// Ranking: every file record of the count file as a rank key, sorted into
// rank order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rank/rank_key.h"

namespace tallo {

// One key per file record (records 2 on) of the count file's whole records,
// record k at (k - 1) * 26.
std::vector<RankKey> LoadRankKeys(std::span<const std::uint8_t> records);

// Puts the keys in rank order: highest count first, equal counts by name,
// then by date, each in unsigned byte order.
void SortRankKeys(std::vector<RankKey>& keys);

}  // namespace tallo
