// An index of the count file's names: each 12-byte name to the number of the
// first record that holds it, as a flat open-addressing table of record
// numbers whose names are looked up in the in-memory copy of the records,
// placed by a hash keyed with a secret seed.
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
  void Grow(std::span<const std::uint8_t> records, std::size_t capacity);
  RandomSeed seed_;
  NameHashKey key_;
  std::vector<std::uint32_t> slots_;  // record numbers; 0 marks a free slot
  int bits_ = 0;                      // slots_ holds 2^bits_ slots
  std::size_t used_ = 0;
};

}  // namespace tallo
