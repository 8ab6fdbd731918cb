// Writing the ranked list from the sorted keys, top rank first, and reading
// its top entries back.
#include "rank/ranked_list.h"

#include <array>
#include <utility>

#include "base/control_bytes.h"
#include "rank/csv_values.h"

namespace tallo {
namespace {

// Turns sorted rank keys into the list's lines and parses the leading lines back into entries.
// Both text fields pass through ShownAsText before they are written, so a quote or line break in a
// key cannot upset the value order that ReadTopEntries relies on. Nothing here sorts: the keys
// must arrive in rank order.
enum Location {
  kLocWriteEntry = 4201,
  kLocFlushRankedList = 4202,
  kLocReadEntry = 5202,
};

// One line of the list.
void WriteEntry(FileSystem& fs, TextWriter& list, std::int64_t count, std::string name,
                std::string date) {
  WriteNumberValue(fs, list, count, kLocWriteEntry);
  WriteValueSeparator(fs, list, kLocWriteEntry);
  WriteStringValue(fs, list, ShownAsText(std::move(name)), kLocWriteEntry);
  WriteValueSeparator(fs, list, kLocWriteEntry);
  WriteStringValue(fs, list, ShownAsText(std::move(date)), kLocWriteEntry);
  WriteLineEnd(fs, list, kLocWriteEntry);
}

}  // namespace

std::string ShownAsText(std::string text) {
  static constexpr std::array<char, 256> kShown = [] {
    std::array<char, 256> shown{};
    for (int byte = 0; byte < 256; ++byte) {
      // The end-of-file byte is tested before the control bytes, which include it; the other way
      // round it would show as "?".
      shown[byte] = byte == kEndOfFileByte                            ? ' '
                    : IsControlByte(static_cast<unsigned char>(byte)) ? '?'
                    : byte == '"'                                     ? '\''
                                                                      : static_cast<char>(byte);
    }
    return shown;
  }();
  // Without the cast, bytes from 0x80 up would index below the table where char is signed.
  for (char& c : text) c = kShown[static_cast<unsigned char>(c)];
  return text;
}

void WriteRankedList(FileSystem& fs, TextWriter& list, std::span<const RankKey> keys) {
  for (const RankKey& key : keys) {
    WriteEntry(fs, list, RankCount(key), RankName(key), RankDate(key));
  }
  // 29 keys get one filler, 30 or more get none.
  for (std::size_t written = keys.size(); written < kRankedListMinimum; ++written) {
    WriteEntry(fs, list, 0, std::string(kFillerName), std::string(kFillerDate));
  }
  FlushText(fs, list, kLocFlushRankedList);
}

TopEntries ReadTopEntries(FileSystem& fs, TextReader& list) {
  TopEntries top;
  // No test for the end of the list is made, since the fillers guarantee 30 entries.
  for (RankedEntry& entry : top) {
    entry.count = ReadNumberValue(fs, list, kLocReadEntry);
    entry.name = ReadStringValue(fs, list, kLocReadEntry);
    entry.date = ReadStringValue(fs, list, kLocReadEntry);
  }
  return top;
}

}  // namespace tallo
