// A file that replaces another as a whole: written as a new file beside it
// under a name of its own, put on stable storage, and only then renamed
// into place. Until the rename the old file stands as it was; a power loss
// leaves the old file or the new one, never a mixture. The new file's name
// is the run's own, held by a lock on the file while the run lives, so that
// runs that share a directory never meet in one new file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "base/new_file_rights.h"
#include "base/text_file.h"

namespace tallo {

struct ReplacementFile {
  TextWriter out;        // the new file, written as any text file
  std::string target;    // the name it takes in out.dir at the rename
  bool made = false;     // the new file stands under its own name, to be renamed or removed
  bool renamed = false;  // ... or has taken the target's name
  bool swapped = false;  // ... but another file took it in its place
  // Set before it is made where no live run can hold a new file of its
  // shape (the board's lock is this run's): a stray held by a lock there is
  // a reader's, and is removed all the same.
  bool strays_ours_alone = false;
  // Set before it is made where a stray of its shape that holds bytes is
  // no new file but one a stopped run put out of its place: only empty
  // strays are removed.
  bool strays_empty_only = false;
  // The strays of its shape left in place, held by another program's lock
  // (a live run, or a reader), as the directory names them.
  std::vector<std::string> strays_left;
};

// Creates a new file in `dir` (shown as `dir_shown`), to replace `target`
// there, shown as `name`: its name kNewFilePrefix, a part of this run's own
// and `suffix`. The new files of that shape and suffix that stopped runs
// left in `dir` are removed first: regular files that no live run holds and
// that this run may remove; anything else of the shape is left alone. The
// new file is given the owner, group and permission bits of `rights`
// (DecideNewFile's), each that is set, and the access ACL of the file it
// replaces, whole (or none), where `rights` names that file; a failure to
// give one ends the run.
void CreateReplacement(FileSystem& fs, ReplacementFile& file, int dir, const std::string& dir_shown,
                       const std::string& target, const std::string& suffix,
                       const std::string& name, const NewFileRights& rights, int location);

// Creates, as CreateReplacement does, a new file to replace `target`, made
// so that only its owner may open it, whatever the old file's mode.
void CreatePrivateReplacement(FileSystem& fs, ReplacementFile& file, int dir,
                              const std::string& dir_shown, const std::string& target,
                              const std::string& suffix, const std::string& name, int location);

// Removes the new files of the shape kNewFilePrefix, "-", a run's hex
// digits and `suffix` that stopped runs left in `dir` (shown as
// `dir_shown`), as CreateReplacement does before it makes one; only the
// empty ones where `empty_only`.
void RemoveStrayNewFiles(FileSystem& fs, int dir, const std::string& dir_shown,
                         const std::string& suffix, int location, bool empty_only = false);

// Writes `bytes` after what the new file holds, at once.
void WriteReplacementBytes(FileSystem& fs, ReplacementFile& file,
                           std::span<const std::uint8_t> bytes, int location);

// Writes what is pending and puts the new file on stable storage.
void SyncReplacement(FileSystem& fs, ReplacementFile& file, int location);

// Renames the new file over its target. The directory's entry is not yet
// on stable storage: that is the caller's sync of the directory. Another
// file under the target's name once renamed (the new file swapped for
// another before the rename) ends the run (64), the file marked swapped.
void PutReplacementInPlace(FileSystem& fs, ReplacementFile& file, int location);

// Once renamed to `entry` of `dir`, shown as `name`: ends the run (64),
// `file` marked swapped, unless the entry is the file the run wrote, known
// by its descriptor.
void RefuseOtherFileUnder(FileSystem& fs, ReplacementFile& file, int dir, const std::string& entry,
                          const std::string& name, int location);

// After a failure: closes the new file and removes it, unless it is in place
// already. Nothing here is reported.
void AbandonReplacement(FileSystem& fs, ReplacementFile& file);

}  // namespace tallo
