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

}  // namespace tallo
