// The start-up and closing screens of a run, the error report on the console,
// and the console's start and end around a run.
#pragma once

#include "driver/failure.h"
#include "driver/run_state.h"
#include "screens/terminal.h"

namespace tallo {

// Maker's logo, program logo, what the program does and the bulletin's name.
// Leaves the cursor at row 23 (a bulletin name of up to 68 characters) and the
// colours at bright white on black.
void ShowStartupScreen(RunState& state);

// Drawn over the start-up screen: keeps rows 1-11, replaces rows 12-23 with
// the contributions notice, the postal address and the box of dial-up lines.
void ShowClosingScreen(RunState& state);

// The report line at the cursor, on a new line, in light grey on black, when
// a terminal shows the console; else as a plain line on standard error. The
// line in words follows on standard error.
void ShowFailure(RunState& state, const RunFailure& failure);

// Before the run: the break key's handler, and `terminal` for the console
// when standard output is one. 0, or the exit status of a failure that has
// been reported.
int StartConsole(RunState& state, Terminal& terminal);

// After the run: resets the terminal's colours and puts its cursor below the
// screens. The program's exit status: `status`, or a failure's number when the
// terminal cannot be written to.
int EndConsole(RunState& state, int status);

}  // namespace tallo
