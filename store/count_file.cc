// The header record of the count file.
#include "store/count_file.h"

#include "store/count_file_format.h"

namespace tallo {
namespace {

enum Location {
  kLocPackHeaderCount = 2102,
  kLocPackHeaderSpare = 2103,
};

}  // namespace

bool CountFileNeedsHeader(std::span<const std::uint8_t> count_file) {
  // The length is tested first because UnpackInt16 reads two bytes unchecked and would run past
  // the end of an empty or one-byte file.
  if (count_file.size() < static_cast<std::size_t>(kCountRecordLength)) return true;
  return UnpackInt16(count_file.data() + kCountField.offset) == 0;
}

void InitCountFile(std::vector<std::uint8_t>& count_file, std::string_view today) {
  if (count_file.size() < static_cast<std::size_t>(kCountRecordLength)) {
    count_file.resize(kCountRecordLength, 0);
  }
  // Taken after the resize, which can move the bytes and leave an earlier span dangling. The size
  // check ensures that 26 bytes are there.
  std::span<std::uint8_t> record(count_file.data(), kCountRecordLength);
  SetField(record, kNameField, kHeaderName);
  SetField(record, kDateField, today);
  SetField(record, kCountField, AsText(PackInt16(kHeaderCount, kLocPackHeaderCount)));
  SetField(record, kSpareField, AsText(PackInt16(0, kLocPackHeaderSpare)));
}

}  // namespace tallo
