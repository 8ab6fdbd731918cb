// Record files on the file services.
#include "base/record_file.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"

namespace tallo {

void OpenRecordFile(FileSystem& fs, RecordFile& file, const std::string& path,
                    const std::string& name, std::int64_t record_length, int location) {
  if (record_length < 1 || record_length > kMaxRecordLength) {
    FailRun(kErrBadArgument, location, "tallo: " + name + ": bad record length");
  }
  OpenOrFail(fs, file, path, name, OpenMode::kReadWriteCreate, location);
  file.record_length = record_length;
  file.buffer.assign(static_cast<std::size_t>(record_length), 0);
}

namespace {

void CheckRecordNumber(const RecordFile& file, std::int64_t k, int location) {
  if (k < 1) FailRun(kErrBadRecordNumber, location, "tallo: " + file.name + ": bad record number");
}

}  // namespace

void ReadRecord(FileSystem& fs, RecordFile& file, std::int64_t k, int location) {
  CheckRecordNumber(file, k, location);
  std::int64_t n =
      ReadFully(fs, file.fd, file.buffer.data(), file.buffer.size(), (k - 1) * file.record_length);
  if (n < 0) FailRunForErrno(static_cast<int>(-n), location, file.name);
  std::fill(file.buffer.begin() + n, file.buffer.end(), 0);
}

void WriteRecord(FileSystem& fs, RecordFile& file, std::int64_t k, int location) {
  CheckRecordNumber(file, k, location);
  std::int64_t n =
      WriteFully(fs, file.fd, file.buffer.data(), file.buffer.size(), (k - 1) * file.record_length);
  if (n < 0) FailRunForErrno(static_cast<int>(-n), location, file.name);
}

void AppendRecord(FileSystem& fs, RecordFile& file, std::int64_t k, int location) {
  CheckRecordNumber(file, k, location);
  std::int64_t end = (k - 1) * file.record_length;
  std::int64_t n = WriteFully(fs, file.fd, file.buffer.data(), file.buffer.size(), end);
  if (n < 0) {
    // The write's failure is the one reported; the cut is what can still be
    // done about its part-record, and the next run writes over one it leaves.
    fs.Truncate(file.fd, end);
    FailRunForErrno(static_cast<int>(-n), location, file.name);
  }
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
