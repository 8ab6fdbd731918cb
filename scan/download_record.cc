// The download-record test.
#include "scan/download_record.h"

#include <cstring>

namespace tallo {
namespace {

// Checks a record for both markers and builds the file's key from the bytes between them; columns
// count from 1, so column j is record[j - 1].
constexpr char kDownloadMarker[] = "] do";  // at column j, 12 <= j <= 25
constexpr std::size_t kNameColumn = 12;
constexpr std::size_t kLastMarkerColumn = 25;

}  // namespace

bool MatchDownloadRecord(const std::uint8_t* record, FileKey* key) {
  if (!HasFileMarker(record)) return false;
  for (std::size_t j = kNameColumn; j <= kLastMarkerColumn; ++j) {
    if (std::memcmp(record + j - 1, kDownloadMarker, 4) != 0) continue;
    std::size_t length = j - kNameColumn;
    if (length > key->size()) length = key->size();
    const std::uint8_t* name = record + kNameColumn - 1;
    // With the marker at column 20 the length is 8, and key bytes 8 to 11 become blanks.
    for (std::size_t i = 0; i < key->size(); ++i) {
      std::uint8_t byte = i < length ? name[i] : ' ';
      (*key)[i] = byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
    }
    return true;
  }
  return false;
}

}  // namespace tallo
