// Turning a count file record into its rank key, and the key back into the
// record's count, name and date.
#include "rank/rank_key.h"

#include "store/count_file_format.h"

namespace tallo {
namespace {

constexpr std::size_t kNameAt = 2;
constexpr std::size_t kDateAt = kNameAt + kNameWidth;

int KeyByte(const RankKey& key, std::size_t i) {
  return static_cast<int>((key.words[i / 8] >> (56 - 8 * (i % 8))) & 0xFF);
}

std::string KeyText(const RankKey& key, std::size_t at, std::size_t width) {
  std::string text(width, ' ');
  for (std::size_t i = 0; i < width; ++i) text[i] = static_cast<char>(KeyByte(key, at + i));
  return text;
}

}  // namespace

RankKey MakeRankKey(const std::uint8_t* record) {
  std::array<std::uint8_t, kRankKeyBytes> bytes;
  auto order = static_cast<std::uint16_t>(kMaxCount - UnpackInt16(record + kCountField.offset));
  bytes[0] = static_cast<std::uint8_t>(order >> 8);
  bytes[1] = static_cast<std::uint8_t>(order & 0xFF);
  for (std::size_t i = 0; i < kNameWidth; ++i) bytes[kNameAt + i] = record[kNameField.offset + i];
  for (std::size_t i = 0; i < kDateWidth; ++i) bytes[kDateAt + i] = record[kDateField.offset + i];
  RankKey key{};
  for (std::size_t i = 0; i < kRankKeyBytes; ++i) {
    key.words[i / 8] = key.words[i / 8] << 8 | bytes[i];
  }
  return key;
}

std::int16_t RankCount(const RankKey& key) {
  int order = KeyByte(key, 0) << 8 | KeyByte(key, 1);
  return static_cast<std::int16_t>(kMaxCount - order);
}

std::string RankName(const RankKey& key) { return KeyText(key, kNameAt, kNameWidth); }

std::string RankDate(const RankKey& key) { return KeyText(key, kDateAt, kDateWidth); }

}  // namespace tallo
