// What the run knows of the count file: a copy of its whole records, read
// once, and the index of its names. Every change goes to the file at once and
// to the copy, so the copy always equals the file's whole records.
#pragma once

#include <cstdint>
#include <vector>

#include "store/name_index.h"

namespace tallo {

struct CountStore {
  std::vector<std::uint8_t> records;  // record k at (k - 1) * 26
  std::int64_t record_count = 0;      // whole records in the file
  NameIndex index;
};

}  // namespace tallo
