// Where the dated logs lie: the directory --archive names, walked by the
// guard and judged before anything is counted (inside the board, on its
// file system, one the run may write), and the way back to a log the night
// record names below the board's directory.
#pragma once

#include <string>

#include "base/file_system.h"
#include "base/open_file.h"
#include "base/path_guard.h"
#include "night/night_state.h"

namespace tallo {

// Opens the archive `place.named` (relative to the board's directory, or
// absolute) by the guard's walk as `identity`, and learns its path below
// the board (`place.path`, by the names its directories have there, links
// followed). Refused: a directory that is not there (76), that is the
// board's own or not inside it, or on another file system (64); for a run
// that stays root, one that others may write (75). Whether the run may
// write it is the caller's to decide. Nothing is done without an archive.
void OpenArchive(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                 const RunIdentity& identity, DatedLogPlace& place);

// Opens for reading the log `name`, a path below the board's directory as
// the night record holds it: its directories walked by the guard as
// `identity`, its last name opened following no link. The descriptor, or
// -ENOENT where the log or a directory on its way is gone (or no longer a
// directory), -ELOOP where its last name is a link.
int OpenLogBelowBoard(FileSystem& fs, const OpenFile& board, const RunIdentity& identity,
                      const std::string& name, int location);

}  // namespace tallo
