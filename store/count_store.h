// What the run holds of the count file: its whole records, mapped shared so
// that a store into them is in the file at once, and the index of their
// names. The mapping reaches past the file's end, so records appended by a
// write become part of it as the file grows.
#pragma once

#include <cstdint>
#include <span>

#include "store/name_index.h"

namespace tallo {

struct CountStore {
  std::uint8_t* mapping = nullptr;
  std::size_t mapped_length = 0;    // bytes of address space mapped
  std::span<std::uint8_t> records;  // the whole records; record k at (k - 1) * 26
  std::int64_t record_count = 0;
  NameIndex index;
  bool indexed = false;  // the index is built at the first download
};

}  // namespace tallo
