// Changing to the board's directory and running the tally there.
#include "driver/run_in_directory.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "base/clock.h"
#include "base/failure.h"
#include "base/file_system.h"
#include "driver/board_user.h"
#include "driver/console_session.h"
#include "driver/error_report.h"
#include "driver/run.h"
#include "driver/run_warnings.h"

namespace tallo {
namespace {

enum Location {
  kLocChangeDirectory = 1201,
};

}  // namespace

int RunInDirectory(const CommandLine& command) {
  SystemClock clock;
  RunState state(PosixFileSystem(), clock);
  state.command_tail = command.bulletin_name;
  // Before anything else, so that every name of the run, the bulletin's
  // too, is relative to the directory given. A directory that is not there
  // fails as a bulletin's missing directory does: the same status for the
  // same fault.
  for (const std::string& dir : command.directories) {
    if (::chdir(dir.c_str()) != 0) {
      RunFailure failure = FailureForErrno(errno, kLocChangeDirectory, dir);
      ShowFailure(state.console, failure);
      return failure.error;
    }
  }
  if (std::optional<RunFailure> failure = ActAsBoard(state.board_dir)) {
    ShowFailure(state.console, *failure);
    return failure->error;
  }
  Terminal terminal;
  int status = StartConsole(state.console, terminal);
  if (status == 0) status = RunTallo(state);
  status = EndConsole(state.console, status);
  ShowWarnings(state.warnings);
  return status;
}

}  // namespace tallo
