// The name index as open addressing with linear probing.
#include "store/name_index.h"

#include <bit>
#include <cstring>

#include "store/count_file_format.h"

namespace tallo {
namespace {

// Only record numbers are stored; names are read back out of the records bytes passed with each
// call, so those bytes must hold every record already added. Find and Add walk from the slot the
// keyed hash gives, wrapping at the table's end, until the name or a free slot turns up.
const std::uint8_t* NameOf(std::span<const std::uint8_t> records, std::uint32_t record) {
  return records.data() + (record - 1) * kCountRecordLength + kNameField.offset;
}

}  // namespace

NameIndex::NameIndex(RandomSeed seed) : seed_(seed), key_(NameHashKeyOf(seed)) {}

std::uint32_t NameIndex::Find(std::span<const std::uint8_t> records,
                              const std::uint8_t* name) const {
  if (slots_.empty()) return 0;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = NameSlot(HashName(name, key_), bits_);; i = (i + 1) & mask) {
    std::uint32_t record = slots_[i];
    if (record == 0) return 0;
    if (std::memcmp(NameOf(records, record), name, kNameWidth) == 0) return record;
  }
}

void NameIndex::Add(std::span<const std::uint8_t> records, std::uint32_t record) {
  // Growing before the probe keeps at least half the slots free, so this walk and the one in Find
  // must end: with 1024 slots, the 513th name doubles the table.
  if ((used_ + 1) * 2 > slots_.size()) Grow(records, slots_.empty() ? 1024 : slots_.size() * 2);
  std::size_t mask = slots_.size() - 1;
  const std::uint8_t* name = NameOf(records, record);
  for (std::size_t i = NameSlot(HashName(name, key_), bits_);; i = (i + 1) & mask) {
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
  // For 2000 names 1024 doubles to 4096, the first power of two not below 4000.
  std::size_t capacity = slots_.empty() ? 1024 : slots_.size();
  while (capacity < names * 2) capacity *= 2;
  if (capacity > slots_.size()) Grow(records, capacity);
}

void NameIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  bits_ = 0;
  used_ = 0;
}

void NameIndex::Grow(std::span<const std::uint8_t> records, std::size_t capacity) {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(capacity, 0);
  bits_ = std::countr_zero(capacity);
  used_ = 0;
  // Adding the numbers again cannot grow the table a second time, as the new capacity is at least
  // twice the old.
  for (std::uint32_t record : old) {
    if (record != 0) Add(records, record);
  }
}

}  // namespace tallo
