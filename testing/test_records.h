// For the ranking tests: the bytes of a count file holding the header record
// and the given file records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/count_file_format.h"
#include "testing/board.h"

namespace tallo::testing {

inline std::vector<std::uint8_t> CountRecords(const std::vector<std::string>& file_records) {
  std::string bytes = CountRecordBytes(kHeaderCount, kHeaderName, "03-01-1989");
  for (const std::string& record : file_records) bytes += record;
  return {bytes.begin(), bytes.end()};
}

}  // namespace tallo::testing
