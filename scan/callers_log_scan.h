// The scan of the caller log: every download record, in record order, counts
// its file in the count file.
#pragma once

#include "driver/run_state.h"

namespace tallo {

// Reads the caller log from its first record to its last whole one, in large
// blocks; the log's length is taken again whenever a block runs out, so a
// log that grows during the scan is read to its new end.
void ScanCallersLog(RunState& state);

}  // namespace tallo
