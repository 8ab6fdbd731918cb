// An index of the count file's names: each 12-byte name to the number of the
// first record that holds it, as a flat open-addressing table of names and
// record numbers placed by a hash keyed with a secret seed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/random_seed.h"
#include "store/name_hash.h"

namespace tallo {

class NameIndex {
 public:
  // Keyed with a fresh random seed unless one is given (tests give a fixed
  // one).
  explicit NameIndex(RandomSeed seed = FreshRandomSeed());

  const RandomSeed& seed() const { return seed_; }

  // `records` is the count file's bytes, record k at (k - 1) * 26.
  // The record number holding `name`, or 0.
  std::uint32_t Find(std::span<const std::uint8_t> records, const std::uint8_t* name) const;

  // Records `record` under its name unless an earlier record holds the name.
  void Add(std::span<const std::uint8_t> records, std::uint32_t record);

  // Makes room for `names` names at once, sparing the index its growth.
  void Reserve(std::span<const std::uint8_t> records, std::size_t names);

  void Clear();

 private:
  // A name beside its record's number, so that a look-up reads one place
  // in memory, not the slot and then the record.
  struct Slot {
    std::uint8_t name[kNameWidth];
    std::uint32_t record;  // 0 marks a free slot
  };
  static_assert(sizeof(Slot) == 16);

  void Grow(std::size_t capacity);
  void Place(const std::uint8_t* name, std::uint32_t record);
  RandomSeed seed_;
  NameHashKey key_;
  std::vector<Slot> slots_;
  int bits_ = 0;  // slots_ holds 2^bits_ slots
  std::size_t used_ = 0;
};

}  // namespace tallo
