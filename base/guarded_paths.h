// Where a run may write and which symbolic links it may follow: the rules
// that keep a run started as root inside what the board's user may reach,
// and a walk of a directory path that follows links only by those rules.
#pragma once

#include <cstdint>
#include <string>

#include "base/file_system.h"

namespace tallo {

// As many symbolic links as the system itself follows in one path.
inline constexpr int kMostLinks = 40;

// Who the run is, for the rules below.
struct RunIdentity {
  std::uint32_t uid = 0;         // the run's user
  bool started_as_root = false;  // root started it, whoever it acts as now
  bool stays_root = false;       // root started it and acts as root
};

// The identity of the process as it stands, started by that same user.
RunIdentity ProcessIdentity();

// A run that stays root writes only in directories that no user but root may
// write: not writable by others, nor by a group other than root's. Otherwise
// ends the run (75), the words naming the directory `shown` and what to do.
// Any other run may write wherever its user may.
void RefuseDirectoryOthersMayWrite(FileSystem& fs, int dir, const std::string& shown,
                                   const RunIdentity& identity, int location);

// Whether the run may follow the link `link` of the directory `dir`: where
// the kernel's protected_symlinks rule would follow it for the run's user
// (the user's own link, a directory that is not sticky and world-writable,
// or a link of the directory's owner), and for a run started as root only a
// link of root's or of the user it acts as. A refusal ends the run (64),
// naming the link `shown`.
void RefuseLinkNotToFollow(const FileStatus& link, const FileStatus& dir, const std::string& shown,
                           const RunIdentity& identity, int location);

// Opens the directory `path`, relative to `at`, a name at a time: each link
// on the way is followed only as RefuseLinkNotToFollow allows, in a
// directory RefuseDirectoryOthersMayWrite allows, and a name that turns into
// another directory while it is entered ends the run. `shown` is the path
// as messages name it. The descriptor, the caller's to close.
int OpenDirectoryPath(FileSystem& fs, int at, const std::string& path, const std::string& shown,
                      const RunIdentity& identity, int location);

// `path` shown below the directory shown as `dir` ("." shown as nothing).
std::string ShownBelow(const std::string& dir, const std::string& path);

}  // namespace tallo
