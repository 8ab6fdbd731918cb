// A run started as root (from root's crontab, say) acts as the board: it
// takes the identity of the user who owns the board's directory before it
// enters it, so that nothing planted in the board's files can make it read,
// write or create what that user could not, and a board that only its user
// may enter (mode 0750 or 0700) is reached without any right to pass by
// permissions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/accounts.h"
#include "base/file_system.h"
#include "base/path_guard.h"

namespace tallo {

// Whom a run started as root acts as in a board directory.
struct BoardUser {
  Verdict refusal;          // a board no run as root may act for
  bool stays_root = false;  // a board of root's
  std::uint32_t uid = 0;
  std::uint32_t group = 0;
  std::vector<std::uint32_t> groups;  // the supplementary groups, exactly
};

// For the board directory `board` (shown as `board_path`), whose owner's
// account look-up gave `found` (0, or -ENOENT for a user without one) and
// `account`: root's board stays root's; another user's board is acted for
// as that user with the groups of the account (its primary group and its
// supplementary groups, as runuser gives them); a user without an account
// gets the directory's group and no other, unless that group is root's,
// which is refused (75).
BoardUser ChooseBoardUser(const FileStatus& board, int found, const Account& account,
                          const std::string& board_path);

// The run's identity in the board directory whose entry is `board`, taken
// before the directory is entered: a run not started as root stays as it
// is; one started as root becomes the user ChooseBoardUser says. A failed
// look-up or change ends the run.
RunIdentity ActAsBoard(Accounts& accounts, const FileStatus& board, const std::string& board_path);

// Opens the board's directory `path`, relative to the working directory, by
// the guard's walk (messages naming it as `shown`, the board itself as
// `board_path`) and takes the board's user's identity on the way in: a run
// as root follows no link on the way but root's own, so that no user can
// turn the board's path to a directory of root's. A board of root's that
// another may write is refused (75), and so is one whose path another may
// change (JudgePathDirectory), from the root: for a relative `path`, through
// the directories the working directory (named `start_shown`) lies in, and
// on from it. The descriptor, and the
// identity in `identity`; failures of the walk end the run at `location`.
int EnterBoard(FileSystem& fs, Accounts& accounts, const std::string& path,
               const std::string& start_shown, const std::string& board_path, RunIdentity* identity,
               int location);

}  // namespace tallo
