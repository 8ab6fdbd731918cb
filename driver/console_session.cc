// Starting and ending the console around a run.
#include "driver/console_session.h"

#include "driver/error_report.h"
#include "screens/break_key.h"

namespace tallo {
namespace {

enum Location {
  kLocBreakKeyHandler = 6201,
  kLocEndTerminal = 6202,
};

}  // namespace

int StartConsole(Console& console, Terminal& terminal) {
  AttachStandardOutput(console, terminal);
  int error = InstallBreakKeyHandler();
  if (error == 0) return 0;
  RunFailure failure = FailureForErrno(error, kLocBreakKeyHandler, "the break key");
  ShowFailure(console, failure);
  return failure.error;
}

int EndConsole(Console& console, int status) {
  if (console.terminal == nullptr) return status;
  int error = EndTerminal(*console.terminal, console);
  if (error == 0) return status;
  RunFailure failure = FailureForErrno(error, kLocEndTerminal, "standard output");
  ShowFailure(console, failure);
  return status == 0 ? failure.error : status;
}

}  // namespace tallo
