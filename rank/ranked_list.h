// The ranked list file "dnld.log" that carries the ranking to the bulletin:
// one line per counted file in rank order, count, name and date as
// comma-separated values, padded with filler entries to at least 30 lines.
// Its writer and its reader.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/text_file.h"
#include "rank/rank_key.h"

namespace tallo {

// One line of the ranked list.
struct RankedEntry {
  float count = 0;
  std::string name;  // 12 bytes
  std::string date;  // 10 bytes
};

// The list never holds fewer entries than this; filler entries make up the rest.
inline constexpr std::size_t kRankedListMinimum = 30;
inline constexpr std::string_view kFillerName = ".           ";
inline constexpr std::string_view kFillerDate = ".         ";

// The entries the bulletin shows, read back from the top of the list.
inline constexpr std::size_t kTopEntries = 30;
static_assert(kTopEntries <= kRankedListMinimum, "the ranked list always holds the top 30");
using TopEntries = std::array<RankedEntry, kTopEntries>;

// A name or date as the ranked list and the bulletin show it. A control byte
// (0x00 to 0x1F, 0x7F) would act on a caller's terminal, or break a line,
// and shows as "?"; 0x1A, which would end the list's data, as a blank; a
// double quote, which would end the list's value, as an apostrophe. The
// count file keeps its bytes as they are.
std::string ShownAsText(std::string text);

// Writes the sorted keys to the ranked list file `list`, to the file system.
void WriteRankedList(FileSystem& fs, TextWriter& list, std::span<const RankKey> keys);

// Reads the first 30 entries of the ranked list from its first byte.
TopEntries ReadTopEntries(FileSystem& fs, TextReader& list);

}  // namespace tallo
