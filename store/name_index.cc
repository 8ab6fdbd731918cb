// The name index as open addressing with linear probing.
#include "store/name_index.h"

#include <bit>
#include <cstring>

#include "store/count_file_format.h"

namespace tallo {
namespace {

const std::uint8_t* NameOf(std::span<const std::uint8_t> records, std::uint32_t record) {
  return records.data() + (record - 1) * kCountRecordLength + kNameField.offset;
}

}  // namespace

NameIndex::NameIndex(RandomSeed seed) : seed_(seed), key_(NameHashKeyOf(seed)) {}

std::uint32_t NameIndex::Find(std::span<const std::uint8_t> /*records*/,
                              const std::uint8_t* name) const {
  if (slots_.empty()) return 0;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = NameSlot(HashName(name, key_), bits_);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.record == 0) return 0;
    if (std::memcmp(slot.name, name, kNameWidth) == 0) return slot.record;
  }
}

void NameIndex::Add(std::span<const std::uint8_t> records, std::uint32_t record) {
  if ((used_ + 1) * 2 > slots_.size()) Grow(slots_.empty() ? 1024 : slots_.size() * 2);
  Place(NameOf(records, record), record);
}

void NameIndex::Place(const std::uint8_t* name, std::uint32_t record) {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = NameSlot(HashName(name, key_), bits_);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.record == 0) {
      std::memcpy(slot.name, name, kNameWidth);
      slot.record = record;
      ++used_;
      return;
    }
    if (std::memcmp(slot.name, name, kNameWidth) == 0) return;
  }
}

void NameIndex::Reserve(std::span<const std::uint8_t> /*records*/, std::size_t names) {
  std::size_t capacity = slots_.empty() ? 1024 : slots_.size();
  while (capacity < names * 2) capacity *= 2;
  if (capacity > slots_.size()) Grow(capacity);
}

void NameIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  bits_ = 0;
  used_ = 0;
}

void NameIndex::Grow(std::size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  bits_ = std::countr_zero(capacity);
  used_ = 0;
  for (const Slot& slot : old) {
    if (slot.record != 0) Place(slot.name, slot.record);
  }
}

}  // namespace tallo
