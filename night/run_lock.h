// The run's lock: one run at a time counts on a board. It is held on a lock
// file of its own, "tallo.lck", that only the board's user may open, so
// that no one who may merely read the board can hold a run up.
#pragma once

#include <string>

#include "base/file_system.h"
#include "base/open_file.h"
#include "base/path_guard.h"
#include "base/replacement_file.h"

namespace tallo {

// Takes the lock on the lock file `entry` of the board (shown as
// `board_path`), open in `lock` while the run holds it: made, mode 0600,
// when missing; opened, never through a link, when present, and then only a
// regular file of the run's user (`identity`). One that group or others may
// open is replaced first by a new one of the run's own (`new_lock`, gone
// once the lock is taken), since someone may have it open already. Another
// run that holds the lock ends this one (75); so does anything else that
// keeps it.
void TakeRunLock(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                 const std::string& entry, const RunIdentity& identity, OpenFile& lock,
                 ReplacementFile& new_lock);

// For a dry run, which takes no lock: holds in `stand_in` a descriptor where
// TakeRunLock holds the lock file, and lists the board's directory as it
// does, so that short of descriptors a dry run ends with the run's words.
void HoldLockStandIn(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                     const std::string& entry, OpenFile& stand_in);

}  // namespace tallo
