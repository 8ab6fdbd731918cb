// The start-up and closing screens of a run, and the error report's line.
#pragma once

#include "driver/failure.h"
#include "driver/run_state.h"

namespace tallo {

void ShowStartupScreen(RunState& state);
void ShowClosingScreen(RunState& state);

// Shows the report line of a failure and its line in words.
void ShowFailure(RunState& state, const RunFailure& failure);

}  // namespace tallo
