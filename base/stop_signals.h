// The signals that stop a run (SIGTERM and SIGHUP, as a service manager or
// a shutdown sends them, and the break key's SIGINT), held while the run
// commits its night: a night is then either not begun or done whole, and
// the run ends with the signal once it is.
#pragma once

namespace tallo {

// From here on the stop signals wait, pending, until released.
void HoldStopSignals();

// The stop signal (SIGTERM or SIGHUP) that arrived while they were held, or
// 0. A break key held stays pending for its own handler.
int HeldStopSignal();

// Lets the stop signals through again: one that arrived while they were
// held takes effect at once, as it would have had it not been held (a
// SIGTERM or SIGHUP at its default action ends the process).
void ReleaseStopSignals();

// The signal's name, "SIGTERM" or "SIGHUP".
const char* StopSignalName(int signal_number);

}  // namespace tallo
