// Record files on the file services.
#include "base/record_file.h"

#include "base/failure.h"

namespace tallo {

std::int64_t FileLength(FileSystem& fs, const RecordFile& file, int location) {
  std::int64_t length = fs.Length(file.fd);
  if (length < 0) FailRunForErrno(static_cast<int>(-length), location, file.name);
  return length;
}

}  // namespace tallo
