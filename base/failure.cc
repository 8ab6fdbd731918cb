// Turning failures into RunFailure and system errors into error numbers.
#include "base/failure.h"

#include <cerrno>
#include <cstdlib>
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

namespace {

// Whether the run is a systemd unit's: the manager sets these for it.
bool UnderSystemdUnit() {
  return std::getenv("INVOCATION_ID") != nullptr || std::getenv("JOURNAL_STREAM") != nullptr;
}

// The directories a unit's ProtectHome= hides or makes read-only.
bool UnderHomes(const std::string& path) {
  for (const char* home : {"/home/", "/root/", "/run/user/"}) {
    if (path.starts_with(home) || path + "/" == home) return true;
  }
  return false;
}

// What a sysop may mend: a descriptor limit set low, or what a unit's
// sandbox may have done, where a file system refuses a write or hides a
// directory.
std::string UnitHint(int err, const std::string& file_name) {
  // The process's own limit, which a sysop sets; not the system's table
  // (ENFILE), which no setting of the run's mends.
  if (err == EMFILE) return ": too few file descriptors for the run (is ulimit -n set low?)";
  if (!UnderSystemdUnit()) return "";
  if (err == EROFS) {
    return "; under a systemd unit, add the board to the unit's ReadWritePaths= (and, for a "
           "board under /home, set ProtectHome=read-only)";
  }
  if (err == ENOENT && UnderHomes(file_name)) {
    return "; under a systemd unit, ProtectHome= hides /home: set ProtectHome=read-only and "
           "add the board to ReadWritePaths=";
  }
  return "";
}

}  // namespace

RunFailure FailureForErrno(int err, int location, const std::string& file_name, bool must_exist) {
  std::string reason = err == EWOULDBLOCK ? "held by another program (another run of tallo?)"
                       : err == ETIMEDOUT ? "its reader has stopped taking what is written"
                                          : std::string(std::strerror(err));
  return {ErrorNumberForErrno(err, must_exist), location,
          "tallo: " + file_name + ": " + reason + UnitHint(err, file_name)};
}

void FailRunForErrno(int err, int location, const std::string& file_name, bool must_exist) {
  throw FailureForErrno(err, location, file_name, must_exist);
}

std::string ReportLine(int error, int location) {
  return "Error " + std::to_string(error) + "  at pgm-ctr: " + std::to_string(location) + " ";
}

}  // namespace tallo
