// Record files on the file services.
#include "base/record_file.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"

namespace tallo {

void OpenRecordFile(FileSystem& fs, RecordFile& file, int dir, const std::string& entry,
                    const std::string& name, std::int64_t record_length, OpenMode mode,
                    int location) {
  if (record_length < 1 || record_length > kMaxRecordLength) {
    FailRun(kErrBadArgument, location, "tallo: " + name + ": bad record length");
  }
  OpenOrFail(fs, file, dir, entry, name, mode, location);
  file.record_length = record_length;
}

std::int64_t FileLength(FileSystem& fs, const RecordFile& file, int location) {
  std::int64_t length = fs.Length(file.fd);
  if (length < 0) FailRunForErrno(static_cast<int>(-length), location, file.name);
  return length;
}

void SetField(std::span<std::uint8_t> record, Field field, std::string_view text) {
  std::size_t n = std::min(text.size(), field.width);
  std::memcpy(record.data() + field.offset, text.data(), n);
  std::memset(record.data() + field.offset + n, ' ', field.width - n);
}

std::string_view FieldBytes(std::span<const std::uint8_t> record, Field field) {
  return {reinterpret_cast<const char*>(record.data()) + field.offset, field.width};
}

}  // namespace tallo
