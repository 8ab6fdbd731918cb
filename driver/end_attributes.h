// The attributes (chattr's append-only and immutable) that would stop a
// rename, a removal or a new file of the run's end, looked for before the
// run counts: the dry run refuses as the run does, and no run fails after
// its commit for one of them.
#pragma once

#include <string>

#include "driver/run.h"
#include "driver/run_state.h"

namespace tallo {

// Refuses the run (75), naming the attribute, lsattr and the chattr that
// takes it away, where one stops the end, before anything is decided or
// made: on the board's directory and the count file, and with --set-aside
// on the archive and a log that holds bytes.
// (The night record's, the bulletin's and "dnld.log"'s own stop a step
// before the commit, which then leaves the counts as they were.)
void RefuseAttributesThatStopTheEnd(RunState& state, const BoardNames& names);

// The same for the directory the bulletin (or the web page, `what`) is
// made anew in, before the older check that it may be written, which would
// say only "Operation not permitted".
void RefusePublishedDirectoryThatStopsTheEnd(FileSystem& fs, const OpenFile& dir,
                                             const std::string& shown, const std::string& what);

// Once the dated logs --keep removes are chosen: one with such an attribute
// is kept, and said in the warnings.
void KeepDatedLogsThatCannotGo(RunState& state);

}  // namespace tallo
