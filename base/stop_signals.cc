// Holding the stop signals with the process's signal mask.
#include "base/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace tallo {
namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void HoldStopSignals() {
  sigset_t set = StopSignals();
  // Only an invalid argument can fail it.
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

int HeldStopSignal() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (int signal_number : {SIGTERM, SIGHUP}) {
    if (sigismember(&pending, signal_number) == 1) return signal_number;
  }
  return 0;
}

void ReleaseStopSignals() {
  sigset_t set = StopSignals();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

const char* StopSignalName(int signal_number) {
  return signal_number == SIGHUP ? "SIGHUP" : signal_number == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace tallo
