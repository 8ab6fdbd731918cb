// Recording downloads in the count file: the first record holding the file's
// key is raised by one and dated today, or a new record with count 1 is
// appended. Every update is in the file before the call returns.
#pragma once

#include "driver/run_state.h"
#include "store/count_file_format.h"

namespace tallo {

// Reads the count file's whole records once into the run's copy and indexes
// their names (records 2 on; the first of a name twice is the one indexed).
void LoadCountStore(RunState& state);

// One download of the file `key`.
void CountDownload(RunState& state, const FileKey& key);

}  // namespace tallo
