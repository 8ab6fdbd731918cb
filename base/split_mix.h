// splitmix64, the one mixer of 64-bit words: its finaliser, by which every
// input bit reaches every output bit, and the generator that runs it over a
// state stepped by the golden ratio (the same numbers on every machine and
// library).
#pragma once

#include <cstdint>

namespace tallo {

inline constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;

inline constexpr std::uint64_t SplitMixFinish(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

struct SplitMix64 {
  std::uint64_t state = 0;
  constexpr std::uint64_t Next() { return SplitMixFinish(state += kGoldenGamma); }
};

}  // namespace tallo
