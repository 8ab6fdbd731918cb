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
void MakeListSafe(std::string& text) {
  std::replace(text.begin(), text.end(), '"', '\'');
  std::replace(text.begin(), text.end(), static_cast<char>(kEndOfFileByte), ' ');
}

void WriteEntry(RunState& state, std::int64_t count, std::string name, std::string date) {
  TextWriter& file = state.ranked_list_out;
  MakeListSafe(name);
  MakeListSafe(date);
  WriteNumberValue(state.fs, file, count, kLocWriteEntry);
  WriteValueSeparator(state.fs, file, kLocWriteEntry);
  WriteStringValue(state.fs, file, name, kLocWriteEntry);
  WriteValueSeparator(state.fs, file, kLocWriteEntry);
  WriteStringValue(state.fs, file, date, kLocWriteEntry);
  WriteLineEnd(state.fs, file, kLocWriteEntry);
}

}  // namespace

void WriteRankedList(RunState& state) {
  for (const RankKey& key : state.rank_keys) {
    WriteEntry(state, RankCount(key), RankName(key), RankDate(key));
  }
  for (std::size_t written = state.rank_keys.size(); written < kRankedListMinimum; ++written) {
    WriteEntry(state, 0, std::string(kFillerName), std::string(kFillerDate));
  }
  CloseFile(state.fs, state.ranked_list_out, kLocCloseRankedList);
}

}  // namespace tallo
