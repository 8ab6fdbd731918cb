// Names of files: a path split into its directory and its last name, and the
// board's files found on a file system that tells letter case apart (a board
// copied from a DOS disk keeps CALLERS.LOG and TALLO.DAT).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"

namespace tallo {

struct PathParts {
  std::string directory;  // "" for a bare name; "/" for a name at the root
  std::string last;       // "" when the path ends with a slash
};

PathParts SplitPath(const std::string& path);

// Whether `a` and `b` are one name with ASCII letters compared without case,
// as a DOS disk compares them.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The name under which the program uses the file `entry` of the directory
// `dir` (shown as `dir_name`): `entry` when it exists as spelled; else an
// entry that matches it with ASCII letters compared without case (the first
// in byte order); else `entry`, to be created. A directory that must be
// listed and cannot be ends the run.
std::string MatchFileName(FileSystem& fs, int dir, const std::string& dir_name,
                          const std::string& entry, int location);

// The names under which the program uses the files `names` of `dir`, each
// as MatchFileName finds it, from one listing of the directory. A name that
// two entries spell (callers.log beside CALLERS.LOG) ends the run (error
// 64), naming both: which of them the board writes cannot be told. A
// directory that cannot be listed ends the run: with it, that cannot be
// told either.
std::vector<std::string> MatchFileNamesOnce(FileSystem& fs, int dir, const std::string& dir_name,
                                            std::span<const char* const> names, int location);

}  // namespace tallo
