// One run of tallo: open the board's files, count the caller log's downloads,
// rank, write the bulletin, close and clean up.
#pragma once

#include <cstdint>
#include <string>

#include "driver/run_state.h"

namespace tallo {

// Runs every step in order. Returns the exit status: 0 after a normal run,
// the error number after a failure (which has been reported).
int RunTallo(RunState& state);

// Opens the directory `path` of `at` as `directory`, shown as `name`.
void OpenDirectoryOrFail(RunState& state, OpenFile& directory, int at, const std::string& path,
                         const std::string& name, int location);

// Opens the board's file `entry` read only, where it must be a regular file,
// created empty when missing; when the run changes nothing, an empty file of
// its own stands in and nothing is made. `mode` tells whether a symbolic
// link may stand for it. Returns whether the file was missing.
bool OpenBoardFile(RunState& state, RecordFile& file, const std::string& entry,
                   std::int64_t record_length, OpenMode mode, int location);

}  // namespace tallo
