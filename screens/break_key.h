// The break key: Ctrl+C does not interrupt a phase; it leaves a pending stop
// that ends the run the next time the console is written to.
#pragma once

namespace tallo {

// Thrown by the console operation that takes a pending stop. The run driver
// closes every file, shows no error and ends with kStopExitStatus.
struct RunStop {};

// The shell's status for a program stopped by SIGINT: a stop is no success.
inline constexpr int kStopExitStatus = 130;

// Makes SIGINT set the pending stop, unless SIGINT was ignored when the
// program started. 0, or the errno of a failure.
int InstallBreakKeyHandler();

// What SIGINT runs: sets the pending stop.
void OnBreakKey(int signal_number);

// True once for each pending stop, which it takes.
bool TakePendingStop();

}  // namespace tallo
