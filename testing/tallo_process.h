// Running the built tallo as a process of its own, for the tests that kill it
// or start several at once.
#pragma once

#include <sys/types.h>

#include <string>

namespace tallo::testing {

// Starts the built program in `board_dir`, with no terminal: standard input
// and output /dev/null, standard error to the file `stderr_path` (or
// /dev/null when empty). The process id.
pid_t StartTallo(const std::string& board_dir, const std::string& stderr_path = "");

// Waits for the process; its wait status (for WIFEXITED, WIFSIGNALED...).
int WaitForTallo(pid_t pid);

// The exit status of a process that exited, or 1000 + the signal that
// ended it.
int ExitOf(int wait_status);

}  // namespace tallo::testing
