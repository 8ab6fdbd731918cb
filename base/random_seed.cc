// The seed's sources, tried in turn: the kernel's random source through
// getrandom(2), /dev/urandom where that call is missing or refused, and a mix
// of what no caller can know ahead of the run where both fail.
#include "base/random_seed.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "base/split_mix.h"

namespace tallo {
namespace {

constexpr std::size_t kSeedBytes = 16;

// True when all of `bytes` came from getrandom(2). GRND_NONBLOCK: a pool not
// yet ready early at boot sends the run on to /dev/urandom instead of waiting.
bool FromGetrandom(unsigned char* bytes) {
  std::size_t got = 0;
  while (got < kSeedBytes) {
    ssize_t n = ::getrandom(bytes + got, kSeedBytes - got, GRND_NONBLOCK);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool FromUrandom(unsigned char* bytes) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < kSeedBytes) {
    ssize_t n = ::read(fd, bytes + got, kSeedBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);  // read only: a failed close loses nothing
  return got == kSeedBytes;
}

std::uint64_t Nanoseconds(clockid_t clock) {
  timespec now{};  // stays zero if the clock fails; the other inputs still mix
  ::clock_gettime(clock, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// The last resort: the clocks to the nanosecond, the process id and where
// address-space randomisation put the stack, none of them known to whoever
// wrote the day's log.
RandomSeed FromClocksAndProcess() {
  int on_stack = 0;
  std::uint64_t state = Nanoseconds(CLOCK_REALTIME);
  state = SplitMixFinish(state ^ Nanoseconds(CLOCK_MONOTONIC));
  state = SplitMixFinish(state ^ static_cast<std::uint64_t>(::getpid()));
  state = SplitMixFinish(state ^ reinterpret_cast<std::uintptr_t>(&on_stack));
  return {SplitMixFinish(state ^ 1), SplitMixFinish(state ^ 2)};
}

}  // namespace

RandomSeed FreshRandomSeed() {
  unsigned char bytes[kSeedBytes];
  if (!FromGetrandom(bytes) && !FromUrandom(bytes)) return FromClocksAndProcess();
  RandomSeed seed;
  std::memcpy(&seed.k0, bytes, 8);
  std::memcpy(&seed.k1, bytes + 8, 8);
  return seed;
}

}  // namespace tallo
