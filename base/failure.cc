// Turning failures into RunFailure and system errors into error numbers.
#include "base/failure.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace tallo {

// Failures reach the same throw by two routes: FailRun is given the error number and words, while
// FailRunForErrno has FailureForErrno derive them from a system error. FailureForErrno throws
// nothing itself, so a caller can also hold the failure as a value. ReportLine only formats the
// text; printing it is left to the caller.
void FailRun(int error, int location, std::string words) {
  throw RunFailure{error, location, std::move(words)};
}

int ErrorNumberForErrno(int err, bool must_exist) {
  switch (err) {
    case ENOENT:
      // The one case that must_exist changes: ENOENT gives 53 with it and 76 without, while
      // ENOTDIR gives 76 either way.
      return must_exist ? kErrFileNotFound : kErrPathNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EWOULDBLOCK:
      return kErrAccessDenied;
    case EROFS:
      return kErrWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EIO:
      return kErrDeviceIo;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case ENOMEM:
      return kErrOutOfMemory;
    case ENAMETOOLONG:
      return kErrBadFileName;
    default:
      return kErrFileSystem;
  }
}

RunFailure FailureForErrno(int err, int location, const std::string& file_name, bool must_exist) {
  // EWOULDBLOCK shares number 75 with plain denials, so these words alone tell a held lock apart.
  // ETIMEDOUT has no case in the switch and reports 51.
  std::string reason = err == EWOULDBLOCK ? "held by another program (another run of tallo?)"
                       : err == ETIMEDOUT ? "its reader has stopped taking what is written"
                                          : std::string(std::strerror(err));
  return {ErrorNumberForErrno(err, must_exist), location, "tallo: " + file_name + ": " + reason};
}

void FailRunForErrno(int err, int location, const std::string& file_name, bool must_exist) {
  throw FailureForErrno(err, location, file_name, must_exist);
}

std::string ReportLine(int error, int location) {
  return "Error " + std::to_string(error) + "  at pgm-ctr: " + std::to_string(location) + " ";
}

}  // namespace tallo
