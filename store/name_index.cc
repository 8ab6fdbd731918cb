// The name index as open addressing with linear probing.
#include "store/name_index.h"

#include <cstring>

#include "store/count_file_format.h"

namespace tallo {
namespace {

const std::uint8_t* NameOf(std::span<const std::uint8_t> records, std::uint32_t record) {
  return records.data() + (record - 1) * kCountRecordLength + kNameField.offset;
}

std::uint64_t HashName(const std::uint8_t* name) {
  std::uint64_t a;
  std::uint32_t b;
  std::memcpy(&a, name, 8);
  std::memcpy(&b, name + 8, 4);
  std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

}  // namespace

std::uint32_t NameIndex::Find(std::span<const std::uint8_t> records,
                              const std::uint8_t* name) const {
  if (slots_.empty()) return 0;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = HashName(name) & mask;; i = (i + 1) & mask) {
    std::uint32_t record = slots_[i];
    if (record == 0) return 0;
    if (std::memcmp(NameOf(records, record), name, kNameWidth) == 0) return record;
  }
}

void NameIndex::Add(std::span<const std::uint8_t> records, std::uint32_t record) {
  if ((used_ + 1) * 2 > slots_.size()) Grow(records, slots_.empty() ? 1024 : slots_.size() * 2);
  std::size_t mask = slots_.size() - 1;
  const std::uint8_t* name = NameOf(records, record);
  for (std::size_t i = HashName(name) & mask;; i = (i + 1) & mask) {
    std::uint32_t held = slots_[i];
    if (held == 0) {
      slots_[i] = record;
      ++used_;
      return;
    }
    if (std::memcmp(NameOf(records, held), name, kNameWidth) == 0) return;
  }
}

void NameIndex::Reserve(std::span<const std::uint8_t> records, std::size_t names) {
  std::size_t capacity = slots_.empty() ? 1024 : slots_.size();
  while (capacity < names * 2) capacity *= 2;
  if (capacity > slots_.size()) Grow(records, capacity);
}

void NameIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  used_ = 0;
}

void NameIndex::Grow(std::span<const std::uint8_t> records, std::size_t capacity) {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(capacity, 0);
  used_ = 0;
  for (std::uint32_t record : old) {
    if (record != 0) Add(records, record);
  }
}

}  // namespace tallo
