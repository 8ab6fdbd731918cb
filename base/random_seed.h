// A secret 128-bit seed for keyed hashing, drawn afresh for each run from the
// kernel's random source.
#pragma once

#include <cstdint>

namespace tallo {

struct RandomSeed {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  bool operator==(const RandomSeed&) const = default;
};

// A seed from getrandom(2), else /dev/urandom, else the clocks and the
// process mixed. Never fails: a seed only has to be unknown when the caller
// log is written, and a guessed one costs a slow run, never a wrong count.
RandomSeed FreshRandomSeed();

}  // namespace tallo
