// Turning a count file record into its rank key, and the key back into the
// record's count, name and date.
#include "rank/rank_key.h"

#include <bit>
#include <cstring>

#include "store/count_file_format.h"

namespace tallo {
namespace {

constexpr std::size_t kNameAt = 2;
constexpr std::size_t kDateAt = kNameAt + kNameWidth;

// A word of eight bytes, the first the most significant, and back: on a
// little-endian machine a load and a byte swap.
std::uint64_t BigEndianWord(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

void StoreBigEndianWord(std::uint64_t word, std::uint8_t* bytes) {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(bytes, &word, sizeof word);
}

std::array<std::uint8_t, kRankKeyBytes> KeyBytes(const RankKey& key) {
  std::array<std::uint8_t, kRankKeyBytes> bytes;
  for (std::size_t w = 0; w < key.words.size(); ++w)
    StoreBigEndianWord(key.words[w], &bytes[8 * w]);
  return bytes;
}

std::string KeyText(const RankKey& key, std::size_t at, std::size_t width) {
  std::array<std::uint8_t, kRankKeyBytes> bytes = KeyBytes(key);
  return {reinterpret_cast<const char*>(bytes.data()) + at, width};
}

}  // namespace

RankKey MakeRankKey(const std::uint8_t* record) {
  std::array<std::uint8_t, kRankKeyBytes> bytes;
  auto order = static_cast<std::uint16_t>(kMaxCount - UnpackInt16(record + kCountField.offset));
  bytes[0] = static_cast<std::uint8_t>(order >> 8);
  bytes[1] = static_cast<std::uint8_t>(order & 0xFF);
  std::memcpy(&bytes[kNameAt], record + kNameField.offset, kNameWidth);
  std::memcpy(&bytes[kDateAt], record + kDateField.offset, kDateWidth);
  RankKey key{};
  for (std::size_t w = 0; w < key.words.size(); ++w) key.words[w] = BigEndianWord(&bytes[8 * w]);
  return key;
}

std::int16_t RankCount(const RankKey& key) {
  int order = static_cast<int>(key.words[0] >> 48);
  return static_cast<std::int16_t>(kMaxCount - order);
}

std::string RankName(const RankKey& key) { return KeyText(key, kNameAt, kNameWidth); }

std::string RankDate(const RankKey& key) { return KeyText(key, kDateAt, kDateWidth); }

}  // namespace tallo
