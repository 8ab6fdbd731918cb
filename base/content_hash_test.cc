// The content hash: one value for the same bytes however they are handed
// in or continued from a kept state, and the values pinned, so that a
// change of what records hold is caught.
#include "base/content_hash.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/split_mix.h"

namespace tallo {
namespace {

constexpr std::int64_t kBlock = kContentHashBlock;

std::vector<std::uint8_t> Bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  SplitMix64 mix;
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(mix.Next() >> 56);
  return bytes;
}

std::span<const std::uint8_t> Part(const std::vector<std::uint8_t>& bytes, std::int64_t from,
                                   std::int64_t to) {
  return std::span(bytes).subspan(static_cast<std::size_t>(from),
                                  static_cast<std::size_t>(to - from));
}

// Three blocks and a part: every split into two pieces, and into three
// around the block ends, gives the one hash.
TEST(ContentHash, AnySplitOfTheBytesGivesOneHash) {
  const std::vector<std::uint8_t> bytes = Bytes(3 * kBlock + 100);
  const auto size = static_cast<std::int64_t>(bytes.size());
  const std::uint64_t whole = ContentHash(bytes);
  for (std::int64_t cut = 0; cut <= size; ++cut) {
    ContentHasher hasher;
    hasher.Add(Part(bytes, 0, cut));
    hasher.Add(Part(bytes, cut, size));
    ASSERT_EQ(hasher.Digest(), whole) << "cut at " << cut;
  }
  for (std::int64_t first : {std::int64_t{1}, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock - 80}) {
    for (std::int64_t second = first; second <= size; second += 37) {
      ContentHasher hasher;
      hasher.Add(Part(bytes, 0, first));
      hasher.Add(Part(bytes, first, second));
      hasher.Add(Part(bytes, second, size));
      ASSERT_EQ(hasher.Digest(), whole) << "cuts at " << first << " and " << second;
    }
  }
  ContentHasher by_bytes;
  for (std::uint8_t byte : bytes) by_bytes.Add({&byte, 1});
  EXPECT_EQ(by_bytes.Digest(), whole);
  EXPECT_EQ(by_bytes.Offset(), size);
}

// A run that counted to m keeps the state; the next, counting to n, reads
// only from the start of m's block and reaches the hash of [0, n), and the
// hash of [0, m) on the way.
TEST(ContentHash, AHashContinuedFromAKeptStateIsTheHashOfTheWhole) {
  const std::vector<std::uint8_t> bytes = Bytes(3 * kBlock + 100);
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t m = 0; m <= size; m += m % 2 == 0 ? 79 : 1) {
    ContentHasher first;
    first.Add(Part(bytes, 0, m));
    const ContentHashState kept = first.State();
    EXPECT_EQ(kept.length, m);
    const std::int64_t from = ResumeOffset(kept);
    ASSERT_LE(m - from, kBlock - 1);
    ASSERT_GE(m - from, 0);
    ContentHasher next(kept);
    EXPECT_EQ(next.Offset(), from);
    next.Add(Part(bytes, from, m));
    EXPECT_EQ(next.Digest(), first.Digest()) << "m " << m;
    EXPECT_EQ(next.State(), kept);
    next.Add(Part(bytes, m, size));
    ASSERT_EQ(next.Digest(), ContentHash(bytes)) << "m " << m;
  }
}

TEST(ContentHash, OtherBytesOrAnotherLengthGiveAnotherHash) {
  const std::vector<std::uint8_t> bytes = Bytes(2 * kBlock);
  std::vector<std::uint8_t> changed = bytes;
  changed[kBlock + 7] ^= 1;
  EXPECT_NE(ContentHash(changed), ContentHash(bytes));
  changed = bytes;
  changed[kBlock - 1] ^= 0x80;
  EXPECT_NE(ContentHash(changed), ContentHash(bytes));
  // A block's worth more of zero bytes, or one zero byte.
  std::vector<std::uint8_t> zeros(kBlock);
  std::vector<std::uint8_t> more_zeros(2 * kBlock);
  EXPECT_NE(ContentHash(zeros), ContentHash(more_zeros));
  EXPECT_NE(ContentHash({}), ContentHash(Part(zeros, 0, 1)));
}

// The values records hold, the same on every machine: a change here is a
// change of the record's format.
TEST(ContentHash, TheValuesArePinned) {
  const std::vector<std::uint8_t> bytes = Bytes(2 * kBlock + 1);
  const struct {
    std::int64_t length;
    std::uint64_t hash;
    std::uint64_t chain;
  } cases[] = {
      {0, 0xfb4279b855dd0469ULL, 0},
      {1, 0xe51715fdd9cda81cULL, 0},
      {80, 0x4908481c7a0b388eULL, 0},
      {kBlock - 1, 0xab92843f6d280358ULL, 0},
      {kBlock, 0x3db19b2df7a8d958ULL, 0xf38e0e4f01d8430dULL},
      {2 * kBlock + 1, 0x429787e2d3ddcb87ULL, 0x132aec927a8c6552ULL},
  };
  for (const auto& c : cases) {
    ContentHasher hasher;
    hasher.Add(Part(bytes, 0, c.length));
    EXPECT_EQ(hasher.Digest(), c.hash) << "length " << c.length;
    EXPECT_EQ(hasher.State().chain, c.chain) << "length " << c.length;
  }
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(Fnv1aHash(abc), 0xe71fa2190541574bULL);
  EXPECT_EQ(ContinueFnv1aHash(Fnv1aHash({abc, 1}), {abc + 1, 2}), Fnv1aHash(abc));
  EXPECT_EQ(Fnv1aHash({}), kFnv1aStart);
}

}  // namespace
}  // namespace tallo
