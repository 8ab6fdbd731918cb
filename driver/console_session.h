// The console around a run: the terminal and the break key before it, the
// terminal's colours and cursor set right after it.
#pragma once

#include "screens/console.h"
#include "screens/terminal.h"

namespace tallo {

// Before the run: the break key's handler, SIGXFSZ and SIGPIPE ignored, and
// `terminal` for the console when standard output is one. 0, or the exit status of a failure that
// has been reported.
int StartConsole(Console& console, Terminal& terminal);

// Before a run that changes nothing and draws no screens: SIGXFSZ ignored,
// so that a file-size limit fails its own files' writes (error 61) rather
// than killing it; SIGPIPE keeps its default, so that a reader of the output
// that stops ends it as it would end cat. 0, or the exit status of a failure
// that has been reported.
int StartQuietRun(Console& console);

// After the run: resets the terminal's colours and puts its cursor below the
// screens. The program's exit status: `status`, whether or not the terminal
// could still be written to.
int EndConsole(Console& console, int status);

}  // namespace tallo
