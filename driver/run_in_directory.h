// A run as the command line asks for it: in its directory, with the console
// around it and the run's warnings after it.
#pragma once

#include "driver/command_line.h"

namespace tallo {

// Changes to each of the command's directories in turn, then runs the
// tally. The exit status: 0 after a normal run, else the error number of a
// failure that has been reported (or the break key's status).
int RunInDirectory(const CommandLine& command);

}  // namespace tallo
