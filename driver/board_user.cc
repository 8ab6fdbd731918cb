// Taking the board's user's identity on the way into the board.
#include "driver/board_user.h"

#include <cerrno>

#include "base/failure.h"
#include "base/file_names.h"

namespace tallo {
namespace {

enum Location {
  kLocBoardOwner = 1131,
  kLocBecomeBoardUser = 1132,
  kLocBoardWritableByOthers = 1133,
  kLocBoardUserWithoutAccount = 1134,
};

}  // namespace

BoardUser ChooseBoardUser(const FileStatus& board, int found, const Account& account,
                          const std::string& board_path) {
  BoardUser user;
  if (board.owner == 0) {
    user.stays_root = true;
    return user;
  }
  user.uid = board.owner;
  // The account as the user database has it, never the directory's group as
  // such: after "chown bbs /srv/bbs" the directory's group is still root's.
  if (found == 0) {
    user.group = account.group;
    user.groups = account.groups;
  } else if (board.group == 0) {
    // An account removed leaves its files in the group of the user's own
    // number, the group a run as that user then takes from the directory.
    const std::string owner = std::to_string(board.owner);
    user.refusal = {kErrAccessDenied,
                    "tallo: " + board_path + ": owned by user " + owner +
                        ", who has no account, and by root's group; give the directory the "
                        "group of its user's number, as a removed account leaves its files "
                        "(chgrp " +
                        owner + " " + ShellWord(board_path) + "), or give user " + owner +
                        " an account"};
  } else {
    user.group = board.group;  // and no supplementary group: root's are dropped
  }
  return user;
}

RunIdentity ActAsBoard(Accounts& accounts, const FileStatus& board, const std::string& board_path) {
  RunIdentity identity = ProcessIdentity();
  // Only root can take another identity, so a run started by an ordinary user keeps its own.
  if (identity.uid != 0) return identity;
  identity.started_as_root = true;
  Account account;
  int found = board.owner == 0 ? 0 : accounts.Find(board.owner, &account);
  // -ENOENT means there is no such account and is left to ChooseBoardUser; any other lookup error
  // ends the run.
  if (found < 0 && found != -ENOENT) FailRunForErrno(-found, kLocBoardOwner, board_path);
  BoardUser user = ChooseBoardUser(board, found, account, board_path);
  if (!user.refusal.Allowed()) {
    FailRun(user.refusal.error, kLocBoardUserWithoutAccount, user.refusal.words);
  }
  if (user.stays_root) {
    identity.stays_root = true;
    return identity;
  }
  int rc = accounts.Become(user.uid, user.group, user.groups);
  if (rc < 0) FailRunForErrno(-rc, kLocBecomeBoardUser, board_path);
  // Set only after Become has succeeded, so the record matches the process.
  identity.uid = user.uid;
  return identity;
}

int EnterBoard(FileSystem& fs, Accounts& accounts, const std::string& path,
               const std::string& start_shown, const std::string& board_path, RunIdentity* identity,
               int location) {
  RunIdentity walker = ProcessIdentity();
  walker.started_as_root = walker.uid == 0;
  GuardedWalk walk(fs, walker, location);
  walk.RefusePathsOthersMayChange(start_shown);
  if (path.empty() || path.front() != '/') walk.JudgePathToStart(kWorkingDirectory);
  int fd = walk.OpenDirectory(kWorkingDirectory, path, "", [&](const FileStatus& board) {
    return ActAsBoard(accounts, board, board_path);
  });
  *identity = walk.identity();
  try {
    RefuseDirectoryForNewFiles(fs, fd, board_path, *identity, kLocBoardWritableByOthers);
  } catch (...) {
    CloseDescriptor(fs, fd);
    throw;
  }
  return fd;
}

}  // namespace tallo
