// The block chain of XXH3 hashes, and FNV-1a for what earlier releases wrote.
#include "base/content_hash.h"

#include <xxhash.h>

#include <cstring>
#ifdef TALLO_XXH3_DISPATCH
// XXH3 as the library's code for the processor it runs on gives it.
#include <xxh_x86dispatch.h>
#endif

namespace tallo {
namespace {

constexpr std::size_t kBlock = static_cast<std::size_t>(kContentHashBlock);

// Eight bytes of `value`, least significant first, whatever the machine's
// own order.
void PutLittleEndian(std::uint64_t value, std::uint8_t* bytes) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

ContentHasher::ContentHasher(const ContentHashState& state)
    : state_{state.chain, ResumeOffset(state)} {}

// Each whole block's own hash, folded into the chain of those before it.
void ContentHasher::AddBlock(const std::uint8_t* block) {
  std::uint8_t link[8];
  PutLittleEndian(XXH3_64bits(block, kBlock), link);
  state_.chain = XXH3_64bits_withSeed(link, sizeof link, state_.chain);
}

void ContentHasher::Add(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  state_.length += static_cast<std::int64_t>(left);
  if (pending_size_ > 0) {
    const std::size_t room = kBlock - static_cast<std::size_t>(pending_size_);
    const std::size_t taken = left < room ? left : room;
    std::memcpy(pending_ + pending_size_, at, taken);
    pending_size_ += static_cast<std::int64_t>(taken);
    at += taken;
    left -= taken;
    if (pending_size_ < kContentHashBlock) return;
    AddBlock(pending_);
    pending_size_ = 0;
  }
  // Whole blocks straight from the caller's bytes, with no copy.
  for (; left >= kBlock; at += kBlock, left -= kBlock) AddBlock(at);
  if (left > 0) std::memcpy(pending_, at, left);
  pending_size_ = static_cast<std::int64_t>(left);
}

std::uint64_t ContentHasher::Digest() const {
  // The part of a block after the whole ones, and the length, which tells
  // where the whole blocks end.
  std::uint8_t last[16];
  PutLittleEndian(XXH3_64bits(pending_, static_cast<std::size_t>(pending_size_)), last);
  PutLittleEndian(static_cast<std::uint64_t>(state_.length), last + 8);
  return XXH3_64bits_withSeed(last, sizeof last, state_.chain);
}

std::uint64_t ContentHash(std::span<const std::uint8_t> bytes) {
  ContentHasher hasher;
  hasher.Add(bytes);
  return hasher.Digest();
}

std::uint64_t ContinueFnv1aHash(std::uint64_t hash, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace tallo
