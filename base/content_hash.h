// A 64-bit hash of a file's bytes made for speed (XXH3 over fixed blocks),
// which a run can continue from a few stored integers as the file grows:
// the hash of [0, n) from the state kept for [0, m), reading only [m, n)
// and the part of one block before m. The same bytes give the same hash on
// every machine, however they are handed in. Beside it, the byte-at-a-time
// hash (FNV-1a) that files written by earlier releases name things by.
#pragma once

#include <cstdint>
#include <span>

namespace tallo {

// The bytes are hashed in blocks of this many, aligned at offsets from the
// file's start; a hash continued from a state reads again at most the part
// of one block that lies before the state's length.
inline constexpr std::int64_t kContentHashBlock = 4096;

// What a hash of bytes [0, length) keeps to be continued: the chain over
// its whole blocks (those that end at or before `length`), and the length.
// Plain integers, to be written as text.
struct ContentHashState {
  std::uint64_t chain = 0;
  std::int64_t length = 0;

  bool operator==(const ContentHashState&) const = default;
};

// Where the bytes to continue `state` must be read from: the start of the
// block that holds its length (its length itself when that is a block's
// start).
inline std::int64_t ResumeOffset(const ContentHashState& state) {
  return state.length - state.length % kContentHashBlock;
}

// Hashes bytes handed in any pieces, in order.
class ContentHasher {
 public:
  // A hash from the file's start.
  ContentHasher() = default;
  // A hash that continues `state`: the next bytes handed in are those from
  // ResumeOffset(state) on.
  explicit ContentHasher(const ContentHashState& state);

  void Add(std::span<const std::uint8_t> bytes);

  // The offset of the next byte to be handed in.
  std::int64_t Offset() const { return state_.length; }
  // The state to keep for the bytes handed in so far.
  const ContentHashState& State() const { return state_; }
  // The hash of every byte from the file's start to Offset().
  std::uint64_t Digest() const;

 private:
  void AddBlock(const std::uint8_t* block);

  ContentHashState state_;
  std::uint8_t pending_[kContentHashBlock] = {};  // of the block not yet whole
  std::int64_t pending_size_ = 0;
};

// The hash of `bytes` as a file's whole content, as ContentHasher gives it.
std::uint64_t ContentHash(std::span<const std::uint8_t> bytes);

// The byte-at-a-time hash (FNV-1a), continued from `hash`, by which earlier
// releases named a night record's count file and which the record's check
// and a log's fingerprint keep; too slow for a whole count file on every run.
inline constexpr std::uint64_t kFnv1aStart = 0xcbf29ce484222325ULL;
std::uint64_t ContinueFnv1aHash(std::uint64_t hash, std::span<const std::uint8_t> bytes);
inline std::uint64_t Fnv1aHash(std::span<const std::uint8_t> bytes) {
  return ContinueFnv1aHash(kFnv1aStart, bytes);
}

}  // namespace tallo
