// Writing the ranked list from the sorted keys, top rank first, and reading
// its top entries back.
#include "rank/ranked_list.h"

#include <algorithm>

#include "rank/csv_values.h"

namespace tallo {
namespace {

enum Location {
  kLocWriteEntry = 4201,
  kLocCloseRankedList = 4202,
  kLocOpenRankedList = 5201,
  kLocReadEntry = 5202,
};

// A name or date as the list holds it: a double quote would end the value
// early and a 0x1A byte would end the file's data, so they become an
// apostrophe and a blank. The count file keeps its bytes as they are.
void MakeListSafe(std::string& text) {
  std::replace(text.begin(), text.end(), '"', '\'');
  std::replace(text.begin(), text.end(), static_cast<char>(kEndOfFileByte), ' ');
}

void WriteEntry(FileSystem& fs, TextWriter& list, std::int64_t count, std::string name,
                std::string date) {
  MakeListSafe(name);
  MakeListSafe(date);
  WriteNumberValue(fs, list, count, kLocWriteEntry);
  WriteValueSeparator(fs, list, kLocWriteEntry);
  WriteStringValue(fs, list, name, kLocWriteEntry);
  WriteValueSeparator(fs, list, kLocWriteEntry);
  WriteStringValue(fs, list, date, kLocWriteEntry);
  WriteLineEnd(fs, list, kLocWriteEntry);
}

}  // namespace

void WriteRankedList(FileSystem& fs, TextWriter& list, std::span<const RankKey> keys) {
  for (const RankKey& key : keys) {
    WriteEntry(fs, list, RankCount(key), RankName(key), RankDate(key));
  }
  for (std::size_t written = keys.size(); written < kRankedListMinimum; ++written) {
    WriteEntry(fs, list, 0, std::string(kFillerName), std::string(kFillerDate));
  }
  CloseFile(fs, list, kLocCloseRankedList);
}

TopEntries ReadTopEntries(FileSystem& fs, TextReader& list, const std::string& path,
                          const std::string& name) {
  OpenTextFile(fs, list, path, name, kLocOpenRankedList);
  TopEntries top;
  for (RankedEntry& entry : top) {
    entry.count = ReadNumberValue(fs, list, kLocReadEntry);
    entry.name = ReadStringValue(fs, list, kLocReadEntry);
    entry.date = ReadStringValue(fs, list, kLocReadEntry);
  }
  return top;
}

}  // namespace tallo
