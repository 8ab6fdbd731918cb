// Taking the board's user's identity.
#include "driver/board_user.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tallo {
namespace {

enum Location {
  kLocBoardOwner = 1131,
  kLocBecomeBoardUser = 1132,
  kLocBoardWritableByOthers = 1133,
};

}  // namespace

std::optional<RunFailure> ActAsBoard(const std::string& board_dir) {
  if (::geteuid() != 0) return std::nullopt;
  struct stat st;
  if (::stat(board_dir.c_str(), &st) != 0) {
    return FailureForErrno(errno, kLocBoardOwner, board_dir);
  }
  if (st.st_uid != 0) {
    // The groups first: once the user is taken, they can no longer be set.
    if (::setgroups(0, nullptr) != 0 || ::setgid(st.st_gid) != 0 || ::setuid(st.st_uid) != 0) {
      return FailureForErrno(errno, kLocBecomeBoardUser, board_dir);
    }
    if (::geteuid() != st.st_uid || ::getegid() != st.st_gid) {
      return FailureForErrno(EPERM, kLocBecomeBoardUser, board_dir);
    }
    return std::nullopt;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return RunFailure{kErrAccessDenied, kLocBoardWritableByOthers,
                      "tallo: " + board_dir +
                          ": owned by root but writable by others; run tallo as the board's "
                          "user, or make the directory writable by root alone"};
  }
  return std::nullopt;
}

}  // namespace tallo
