// Recording downloads in the count file: the first record holding the file's
// key is raised by one and dated today, or a new record with count 1 is
// appended. Every update is in the file before the call returns.
#pragma once

#include "driver/run_state.h"
#include "store/count_file_format.h"

namespace tallo {

// Maps the count file's whole records; their names are indexed at the first
// download (records 2 on; of a name held twice, the first record).
void LoadCountStore(RunState& state);

// One download of the file `key`.
void CountDownload(RunState& state, const FileKey& key);

// Gives up the mapping (the records stay in the file).
void ReleaseCountStore(RunState& state);

// The same after a failure already reported: a failure here is not reported.
void DropCountStore(RunState& state);

}  // namespace tallo
