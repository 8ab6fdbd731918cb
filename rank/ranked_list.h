// The ranked list file "dnld.log" that carries the ranking to the bulletin:
// one line per counted file in rank order, count, name and date as
// comma-separated values, padded with filler entries to at least 30 lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "driver/run_state.h"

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

// Writes the sorted keys to the ranked list file and closes it.
void WriteRankedList(RunState& state);

}  // namespace tallo
