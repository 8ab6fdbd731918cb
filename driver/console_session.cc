// Starting and ending the console around a run.
#include "driver/console_session.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "driver/error_report.h"
#include "screens/break_key.h"

namespace tallo {
namespace {

enum Location {
  kLocBreakKeyHandler = 6201,
};

// A file-size limit then makes a write fail with EFBIG (a full disk, error
// 61) instead of killing the run half-way; a closed standard error or pipe
// makes a write fail instead of killing the run with SIGPIPE.
int IgnoreSignals(std::initializer_list<int> signal_numbers) {
  for (int signal_number : signal_numbers) {
    if (std::signal(signal_number, SIG_IGN) == SIG_ERR) return errno;
  }
  return 0;
}

int ReportedSignalFailure(Console& console, int error) {
  if (error == 0) return 0;
  RunFailure failure = FailureForErrno(error, kLocBreakKeyHandler, "the break key");
  ShowFailure(console, failure);
  return failure.error;
}

}  // namespace

int StartConsole(Console& console, Terminal& terminal) {
  AttachStandardOutput(console, terminal);
  int error = IgnoreSignals({SIGXFSZ, SIGPIPE});
  if (error == 0) error = InstallBreakKeyHandler();
  return ReportedSignalFailure(console, error);
}

int StartQuietRun(Console& console) {
  return ReportedSignalFailure(console, IgnoreSignals({SIGXFSZ}));
}

int EndConsole(Console& console, int status) {
  // A terminal that went away is no failure of the run: its counts and its
  // bulletin are what they are.
  if (console.terminal != nullptr) EndTerminal(*console.terminal, console);
  return status;
}

}  // namespace tallo
