// Turning a count file record into its rank key and back into its count.
#include "rank/rank_key.h"

#include <algorithm>

#include "driver/conversions.h"

namespace tallo {

RankKey MakeRankKey(const std::uint8_t* record) {
  RankKey key;
  auto order = static_cast<std::uint16_t>(kMaxCount - UnpackInt16(record + kCountField.offset));
  key.bytes[0] = static_cast<std::uint8_t>(order >> 8);
  key.bytes[1] = static_cast<std::uint8_t>(order & 0xFF);
  std::copy_n(record + kNameField.offset, kNameWidth, key.bytes.begin() + kRankNameOffset);
  std::copy_n(record + kDateField.offset, kDateWidth, key.bytes.begin() + kRankDateOffset);
  return key;
}

std::int16_t RankCount(const RankKey& key) {
  int order = (key.bytes[0] << 8) | key.bytes[1];
  return static_cast<std::int16_t>(kMaxCount - order);
}

}  // namespace tallo
