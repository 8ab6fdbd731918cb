// One run of tallo: open the board's files, count the caller log's downloads,
// rank, write the bulletin, close and clean up.
#pragma once

#include "driver/run_state.h"

namespace tallo {

// Runs every step in order. Returns the exit status: 0 after a normal run,
// the error number after a failure (which has been reported).
int RunTallo(RunState& state);

}  // namespace tallo
