// Names of files: a path split into its directory and its last name, and the
// board's files found on a file system that tells letter case apart (a board
// copied from a DOS disk keeps CALLERS.LOG and TALLO.DAT).
#pragma once

#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/guarded_paths.h"
#include "base/open_file.h"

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

// Follows the symbolic links that `entry` of the open directory `directory`
// may be, to the name that is no link (or names nothing yet): `directory`
// and `entry` then name where a link points, in that directory. A link
// is followed only as the run's `identity` allows (guarded_paths.h);
// `dir_shown` names `directory` in messages, and then where links led. More
// than kMostLinks links, as a loop, end the run (error 51).
void FollowLinks(FileSystem& fs, OpenFile& directory, std::string& entry, const std::string& name,
                 std::string& dir_shown, const RunIdentity& identity, int location);

}  // namespace tallo
