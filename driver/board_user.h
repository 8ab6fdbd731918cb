// A run started as root (from root's crontab, say) acts as the board: it
// takes the identity of the user who owns the board's directory before it
// opens a file, so that nothing planted in the board's files can make it
// read, write or create what that user could not.
#pragma once

#include <optional>
#include <string>

#include "base/failure.h"
#include "base/guarded_paths.h"

namespace tallo {

// As root, in a board directory (the working directory, shown as
// `board_path`) owned by another user: becomes that user, with the groups of
// the user's account (its primary group and its supplementary groups, as
// runuser gives them); a user without an account gets the directory's group
// and no other, unless that group is root's. As root, in a directory owned by
// root that others or a group other than root's may write: refuses.
// Otherwise nothing changes. The run's identity, or the failure.
RunIdentity ActAsBoard(const std::string& board_path);

}  // namespace tallo
