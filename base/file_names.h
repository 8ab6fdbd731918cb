// Finding the board's files on a file system that tells letter case apart:
// a board copied from a DOS disk keeps CALLERS.LOG and TALLO.DAT.
#pragma once

#include <string>

#include "base/file_system.h"

namespace tallo {

// The name, relative to the board's directory, under which the program uses
// the file `name`: an existing file whose last path component matches
// exactly; else one that matches with ASCII letters compared without case
// (the first in byte order); else `name` as spelled, to be created.
// `found`, when given, tells whether the directory lists the name matched;
// it stays true when the directory cannot be listed, as nothing is known.
std::string MatchBoardFileName(FileSystem& fs, const std::string& board_dir,
                               const std::string& name, bool* found = nullptr);

// The path of a name relative to the board's directory.
std::string BoardPath(const std::string& board_dir, const std::string& name);

}  // namespace tallo
