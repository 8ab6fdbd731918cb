// The one place that decides what a run may make: whether it may write each
// file and directory it would change, and which owner, group and permission
// bits each new file is given. A plain decision from what the system says of
// the files, asked before anything is counted by a run and a dry run alike,
// so that both give one answer; the code that makes the files only makes
// them as told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/file_system.h"

namespace tallo {

// The run's user, as the system would judge its calls.
struct RunUser {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;              // the primary group
  std::vector<std::uint32_t> groups;  // the supplementary groups
  bool started_as_root = false;       // root started the run, whoever it acts as
};

// The run's user as the process stands.
RunUser ProcessUser(bool started_as_root);

// What the run makes in place of a file.
enum class NewFileKind {
  kCountFile,    // the count file, written whole
  kBulletin,     // the bulletin, written whole
  kNightRecord,  // the night record, written whole
  kNewLog,       // the empty caller log that takes the counted log's place
  kLockFile,     // the lock file, made where none stands or where others may open it
};

// What the system says of a file or directory the run would change.
struct FileFacts {
  FileStatus status;
  int writable = 0;  // whether the run may write it: 0, or the negative errno of the check
};

// The owner and group a file the run makes in a directory gets from the
// system: the run's user and group, the directory's group where it hands
// its group on (set-group-ID), the directory's owner and group on a file
// system that gives every file one owner (a DOS disk).
struct MadeAs {
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// What the system gives the files `user` makes in the directory `dir`, of
// which `gives_one_owner` says whether its file system gives every file
// one owner.
MadeAs FilesMadeAs(const FileStatus& dir, bool gives_one_owner, const RunUser& user);

// The rights a new file is given: each one that is set is given, the rest
// left as the system makes the file. `refusal.error` 0 when the run may
// make it.
struct NewFileRights {
  RunFailure refusal{0, 0, ""};
  std::optional<std::uint32_t> owner;
  std::optional<std::uint32_t> group;
  std::optional<std::uint32_t> mode;  // permission bits only
  // The file whose access ACL the new file takes whole: the one it
  // replaces, as the run opened it (set by the run, not decided).
  std::optional<FileStatus> acl_from;
};

// Whether `user` may change the file or directory the facts describe,
// shown as `name`: error 0 when it may. A file with no write bit at all is
// write-protected (refused to root too, as a read-only file is on a DOS
// disk); one the system says the user may not write is another user's;
// any other failure of the check is the system's reason.
RunFailure WriteRefusal(const std::string& name, const FileFacts& facts, const RunUser& user,
                        int location);

// What the run may make of kind `kind` in place of the file `old` (none
// where none stands), shown as `name`, in a directory where the system
// makes it as `made_as`: the old file's owner, group and permission bits
// (never a set-user-ID, set-group-ID or sticky bit), or the refusal, with
// what to do, when the run could not give them all or may not write the
// old file. A new log must keep its owner; the other files keep theirs
// where the run may give it (a run as root), else become the run's user's.
// A file made where none stands takes what the system gives it; a lock
// file is the run's user's alone (0600).
NewFileRights DecideNewFile(NewFileKind kind, const std::string& name,
                            const std::optional<FileFacts>& old, const MadeAs& made_as,
                            const RunUser& user, int location);

// Whether `user` may give a file of its own the group `group`: root, or a
// member of it.
bool MayGiveGroup(const RunUser& user, std::uint32_t group);

}  // namespace tallo
