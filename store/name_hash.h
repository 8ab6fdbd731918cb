// The name index's hash: multiply-shift over the name's three 32-bit words
// under keys drawn from the run's secret seed. For keys unknown when the
// caller log was written, any two names share a table slot with a chance of
// at most 2 in the table's size (the scheme is strongly universal), so no
// log can be made up of names that pile up in the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/random_seed.h"
#include "base/split_mix.h"
#include "store/count_file_format.h"

namespace tallo {

struct NameHashKey {
  std::uint64_t a[3];
  std::uint64_t b;
};

// Four 64-bit keys spread out of the seed's 128 bits.
inline NameHashKey NameHashKeyOf(const RandomSeed& seed) {
  SplitMix64 keys{seed.k0 ^ (seed.k1 * kGoldenGamma)};
  NameHashKey key;
  for (std::uint64_t& a : key.a) a = keys.Next();
  key.b = keys.Next();
  return key;
}

// The hash of a 12-byte name; its high bits are what place it.
inline std::uint64_t HashName(const std::uint8_t* name, const NameHashKey& key) {
  static_assert(kNameWidth == 12, "three 32-bit words");
  std::uint32_t words[3];
  std::memcpy(words, name, sizeof words);
  return key.a[0] * words[0] + key.a[1] * words[1] + key.a[2] * words[2] + key.b;
}

// The slot of a hash in a table of 2^bits slots (1 <= bits <= 33).
inline std::size_t NameSlot(std::uint64_t hash, int bits) {
  return static_cast<std::size_t>(hash >> (64 - bits));
}

}  // namespace tallo
