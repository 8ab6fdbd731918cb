// A run started as root (from root's crontab, say) acts as the board: it
// takes the identity of the user who owns the board's directory before it
// opens a file, so that nothing planted in the board's files can make it
// read, write or create what that user could not.
#pragma once

#include <optional>
#include <string>

#include "base/failure.h"

namespace tallo {

// As root, in a board directory owned by another user: becomes that user,
// with the directory's group and no supplementary groups. As root, in a
// directory owned by root that its group or others may write: refuses.
// Otherwise nothing changes. The failure, when there is one.
std::optional<RunFailure> ActAsBoard(const std::string& board_dir);

}  // namespace tallo
