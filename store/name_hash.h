// The name index's hash: SipHash-1-3 of the 12 name bytes under the run's
// secret seed, so that no caller log can hold names chosen to collide.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/random_seed.h"
#include "store/count_file_format.h"

namespace tallo {
namespace name_hash_detail {

inline std::uint64_t RotateLeft(std::uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = RotateLeft(v1, 13) ^ v0;
    v0 = RotateLeft(v0, 32);
    v2 += v3;
    v3 = RotateLeft(v3, 16) ^ v2;
    v0 += v3;
    v3 = RotateLeft(v3, 21) ^ v0;
    v2 += v1;
    v1 = RotateLeft(v1, 17) ^ v2;
    v2 = RotateLeft(v2, 32);
  }
  void Absorb(std::uint64_t block) {
    v3 ^= block;
    Round();
    v0 ^= block;
  }
};

// Bytes read low first, as SipHash reads its message on every machine.
inline std::uint64_t LoadLittleEndian(const std::uint8_t* bytes, int count) {
  std::uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, count);
  } else {
    for (int i = 0; i < count; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  }
  return value;
}

}  // namespace name_hash_detail

inline std::uint64_t HashName(const std::uint8_t* name, const RandomSeed& seed) {
  static_assert(kNameWidth == 12, "one whole block and a last block of four bytes");
  using name_hash_detail::LoadLittleEndian;
  name_hash_detail::SipState s{seed.k0 ^ 0x736F6D6570736575ull, seed.k1 ^ 0x646F72616E646F6Dull,
                               seed.k0 ^ 0x6C7967656E657261ull, seed.k1 ^ 0x7465646279746573ull};
  s.Absorb(LoadLittleEndian(name, 8));
  s.Absorb(LoadLittleEndian(name + 8, 4) | std::uint64_t{kNameWidth} << 56);
  s.v2 ^= 0xFF;
  s.Round();
  s.Round();
  s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace tallo
