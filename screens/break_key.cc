// The pending stop left by the break key.
#include "screens/break_key.h"

#include <cerrno>
#include <csignal>

namespace tallo {
namespace {

volatile std::sig_atomic_t pending_stop = 0;

}  // namespace

void OnBreakKey(int) { pending_stop = 1; }

int InstallBreakKeyHandler() {
  // A break key that the caller has turned off (a job started with SIGINT
  // ignored, as from `nohup` or a background shell job) stays off.
  struct sigaction inherited = {};
  if (sigaction(SIGINT, nullptr, &inherited) != 0) return errno;
  if (inherited.sa_handler == SIG_IGN) return 0;
  struct sigaction action = {};
  action.sa_handler = OnBreakKey;
  sigemptyset(&action.sa_mask);
  // Calls under way when the key is pressed go on rather than fail: the
  // break takes effect only at the console.
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0 ? 0 : errno;
}

bool TakePendingStop() {
  if (pending_stop == 0) return false;
  pending_stop = 0;
  return true;
}

}  // namespace tallo
