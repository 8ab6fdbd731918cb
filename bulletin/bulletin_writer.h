// The bulletin file the board shows its callers.
#pragma once

#include "driver/run_state.h"

namespace tallo {

void WriteBulletin(RunState& state);

}  // namespace tallo
