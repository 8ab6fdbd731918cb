// The header record of the count file.
#include "store/count_file.h"

#include "store/count_file_format.h"

namespace tallo {
namespace {

enum Location {
  kLocReadHeader = 2101,
  kLocPackHeaderCount = 2102,
  kLocPackHeaderSpare = 2103,
  kLocWriteHeader = 2104,
  kLocHeaderLength = 2105,
};

}  // namespace

bool CountFileNeedsHeader(FileSystem& fs, RecordFile& count_file) {
  if (FileLength(fs, count_file, kLocHeaderLength) < kCountRecordLength) return true;
  ReadRecord(fs, count_file, kHeaderRecordNumber, kLocReadHeader);
  return UnpackInt16(count_file.buffer.data() + kCountField.offset) == 0;
}

void InitCountFile(FileSystem& fs, RecordFile& count_file, std::string_view today) {
  std::span<std::uint8_t> record = count_file.buffer;
  SetField(record, kNameField, kHeaderName);
  SetField(record, kDateField, today);
  SetField(record, kCountField, AsText(PackInt16(kHeaderCount, kLocPackHeaderCount)));
  SetField(record, kSpareField, AsText(PackInt16(0, kLocPackHeaderSpare)));
  WriteRecord(fs, count_file, kHeaderRecordNumber, kLocWriteHeader);
}

}  // namespace tallo
