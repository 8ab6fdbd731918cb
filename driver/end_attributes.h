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

// Once the bulletin is found: the same for the directory it is made anew
// in (`bulletin_entry` there; a device or a pipe needs none).
void RefuseBulletinDirectoryThatStopsTheEnd(RunState& state, const std::string& bulletin_entry);

// Once the dated logs --keep removes are chosen: one with such an attribute
// is kept, and said in the warnings.
void KeepDatedLogsThatCannotGo(RunState& state);

}  // namespace tallo
