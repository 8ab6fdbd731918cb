// The test that tells a download record of the caller log: "File [" at
// column 6 and "] do" at the lowest column from 12 to 25, the file's name
// between them.
#pragma once

#include <cstdint>
#include <cstring>

#include "store/count_file_format.h"

namespace tallo {

inline constexpr std::int64_t kCallerRecordLength = 80;

// True when columns 6-11 hold "File [": the one test most records fail,
// made without a call so that the scan runs at the speed of reading.
inline bool HasFileMarker(const std::uint8_t* record) {
  static constexpr char kMarker[] = "File [";
  std::uint32_t head, expected_head;
  std::uint16_t tail, expected_tail;
  std::memcpy(&head, record + 5, 4);
  std::memcpy(&tail, record + 9, 2);
  std::memcpy(&expected_head, kMarker, 4);
  std::memcpy(&expected_tail, kMarker + 4, 2);
  return head == expected_head && tail == expected_tail;
}

// True when the 80-byte record is a download record; `key` then holds its
// file's key: the name upper-cased (a-z only), cut to 12 bytes (a 13-byte
// name, marker at column 25, counts under its first 12) and blank-padded.
bool MatchDownloadRecord(const std::uint8_t* record, FileKey* key);

}  // namespace tallo
