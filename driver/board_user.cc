// Taking the board's user's identity.
#include "driver/board_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/file_system.h"

namespace tallo {
namespace {

enum Location {
  kLocBoardOwner = 1131,
  kLocBecomeBoardUser = 1132,
  kLocBoardWritableByOthers = 1133,
  kLocBoardUserWithoutAccount = 1134,
};

// The account's primary group and supplementary groups, as initgroups(3)
// gives them; the groups first, since once the user is taken they can no
// longer be set.
void BecomeUser(uid_t uid, gid_t gid, const char* account, const std::string& board_path) {
  const bool groups_set =
      account != nullptr ? ::initgroups(account, gid) == 0 : ::setgroups(0, nullptr) == 0;
  if (!groups_set || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    FailRunForErrno(errno, kLocBecomeBoardUser, board_path);
  }
  if (::geteuid() != uid || ::getegid() != gid) {
    FailRunForErrno(EPERM, kLocBecomeBoardUser, board_path);
  }
}

}  // namespace

RunIdentity ActAsBoard(const std::string& board_path) {
  RunIdentity identity = ProcessIdentity();
  if (identity.uid != 0) return identity;
  identity.started_as_root = true;
  struct stat st;
  if (::stat(".", &st) != 0) FailRunForErrno(errno, kLocBoardOwner, board_path);
  if (st.st_uid == 0) {
    identity.stays_root = true;
    RefuseDirectoryOthersMayWrite(PosixFileSystem(), kWorkingDirectory, board_path, identity,
                                  kLocBoardWritableByOthers);
    return identity;
  }
  // The account as the user database has it, never the directory's group as
  // such: after "chown bbs /srv/bbs" the directory's group is still root's.
  errno = 0;
  const struct passwd* account = ::getpwuid(st.st_uid);
  if (account == nullptr && errno != 0 && errno != ENOENT && errno != ESRCH) {
    FailRunForErrno(errno, kLocBoardOwner, board_path);
  }
  if (account != nullptr) {
    const std::string name = account->pw_name;
    BecomeUser(st.st_uid, account->pw_gid, name.c_str(), board_path);
  } else if (st.st_gid == 0) {
    FailRun(kErrAccessDenied, kLocBoardUserWithoutAccount,
            "tallo: " + board_path + ": owned by user " + std::to_string(st.st_uid) +
                ", who has no account, and by root's group; give the directory the board's "
                "group (chgrp), or give its user an account");
  } else {
    BecomeUser(st.st_uid, st.st_gid, nullptr, board_path);
  }
  identity.uid = static_cast<std::uint32_t>(st.st_uid);
  return identity;
}

}  // namespace tallo
