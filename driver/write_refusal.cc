// The words of a write refusal.
#include "driver/write_refusal.h"

#include <cerrno>

#include "base/accounts.h"

namespace tallo {

// Weighs the system's access check on the entry against its mode bits and returns the verdict as a
// value, for the caller to act on.
RunFailure WriteRefusal(FileSystem& fs, int dir, const std::string& entry, const FileStatus& status,
                        const std::string& name, std::uint32_t uid, int location) {
  const bool write_bits = (status.Permissions() & 0222) != 0;
  int rc = fs.CheckWritable(dir, entry);
  if (rc == 0 && (write_bits || status.IsDirectory())) return {0, location, ""};
  // Root can pass the check on a file of mode 0444; rc 0 without write bits is refused here all
  // the same, directories excepted.
  if (rc == 0 || (rc == -EACCES && !write_bits && !status.IsDirectory())) {
    return {kErrAccessDenied, location, "tallo: " + name + ": write-protected"};
  }
  if (rc == -EACCES) {
    return {kErrAccessDenied, location,
            "tallo: " + name + ": not writable by " + UserShown(uid) + " (owned by " +
                UserShown(status.owner) + ")"};
  }
  return FailureForErrno(-rc, location, name);
}

}  // namespace tallo
