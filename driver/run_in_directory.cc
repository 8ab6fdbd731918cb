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
#include "driver/night_numbers.h"
#include "driver/run.h"
#include "driver/run_output.h"
#include "driver/run_warnings.h"

namespace tallo {
namespace {

enum Location {
  kLocChangeDirectory = 1201,
  kLocVerboseLine = 1203,
};

// The verbose line after a run that succeeded: 0, or the error number when
// it cannot be written (the counts are saved by then).
int ShowNightNumbers(RunState& state) {
  try {
    TextWriter output = RunOutput(state.output_fd);
    WriteText(state.fs, output, NightNumbersLine(state.night, state.dry_run, state.bulletin_name),
              kLocVerboseLine);
    FlushText(state.fs, output, kLocVerboseLine);
    return 0;
  } catch (RunFailure& failure) {
    if (!state.dry_run) failure.words += " (the counts are saved)";
    ShowFailure(state.console, failure);
    return failure.error;
  }
}

}  // namespace

int RunInDirectory(const CommandLine& command) {
  SystemClock clock;
  RunState state(PosixFileSystem(), clock);
  state.command_tail = command.bulletin_name;
  state.dry_run = command.dry_run;
  state.list_counts = command.list;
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
  int status;
  if (state.ChangesNothing()) {
    // No screens: standard output carries what is shown, and a reader
    // that stops ends the program as it would end cat.
    status = RunTallo(state);
  } else {
    Terminal terminal;
    status = StartConsole(state.console, terminal);
    if (status == 0) status = RunTallo(state);
    status = EndConsole(state.console, status);
  }
  // The list alone is no run: there is nothing to tell.
  bool ran = state.dry_run || !state.list_counts;
  if (status == 0 && command.verbose && ran) status = ShowNightNumbers(state);
  ShowWarnings(state.warnings);
  return status;
}

}  // namespace tallo
