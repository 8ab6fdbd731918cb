// For the ranking tests: a run state whose count store holds the header
// record and the given file records, as the count store leaves them.
#pragma once

#include <string>
#include <vector>

#include "driver/run_state.h"
#include "store/count_file_format.h"
#include "testing/board.h"

namespace tallo::testing {

// The records' bytes live in `storage`, which must outlive their use.
inline void SetCountRecords(RunState& state, std::vector<std::uint8_t>& storage,
                            const std::vector<std::string>& file_records) {
  std::string bytes = CountRecordBytes(kHeaderCount, kHeaderName, "03-01-1989");
  for (const std::string& record : file_records) bytes += record;
  storage.assign(bytes.begin(), bytes.end());
  state.counts.records = storage;
  state.counts.record_count = static_cast<std::int64_t>(bytes.size()) / kCountRecordLength;
}

}  // namespace tallo::testing
