// Writing the ranked list from the sorted keys, top rank first.
#include "rank/ranked_list.h"

#include <algorithm>

#include "driver/csv_values.h"

namespace tallo {
namespace {

enum Location {
  kLocWriteEntry = 4201,
  kLocCloseRankedList = 4202,
};

// A name or date as the list holds it: a double quote would end the value
// early and a 0x1A byte would end the file's data, so they become an
// apostrophe and a blank. The count file keeps its bytes as they are.
std::string ListText(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '"', '\'');
  std::replace(out.begin(), out.end(), static_cast<char>(kEndOfFileByte), ' ');
  return out;
}

void WriteEntry(RunState& state, std::int64_t count, std::string_view name, std::string_view date) {
  TextWriter& file = state.ranked_list_out;
  WriteNumberValue(state.fs, file, count, kLocWriteEntry);
  WriteValueSeparator(state.fs, file, kLocWriteEntry);
  WriteStringValue(state.fs, file, ListText(name), kLocWriteEntry);
  WriteValueSeparator(state.fs, file, kLocWriteEntry);
  WriteStringValue(state.fs, file, ListText(date), kLocWriteEntry);
  WriteLineEnd(state.fs, file, kLocWriteEntry);
}

}  // namespace

void WriteRankedList(RunState& state) {
  for (const RankKey& key : state.rank_keys) {
    WriteEntry(state, RankCount(key), RankName(key), RankDate(key));
  }
  for (std::size_t written = state.rank_keys.size(); written < kRankedListMinimum; ++written) {
    WriteEntry(state, 0, kFillerName, kFillerDate);
  }
  CloseFile(state.fs, state.ranked_list_out, kLocCloseRankedList);
}

}  // namespace tallo
