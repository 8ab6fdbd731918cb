// Changing to the board's directory and running the tally there.
#include "driver/run_in_directory.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/failure.h"
#include "base/file_system.h"
#include "base/guarded_paths.h"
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

// The working directory's path, for messages; "." where it cannot be had.
std::string WorkingDirectoryPath() {
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  return buffer.data();
}

// Enters each of the command's directories in turn, a name at a time: a run
// as root follows no link on the way but root's own, so that no user can
// turn the board's path to a directory of root's. The path of the directory
// entered, for messages.
std::string EnterDirectories(const CommandLine& command) {
  FileSystem& fs = PosixFileSystem();
  RunIdentity walker = ProcessIdentity();
  walker.started_as_root = walker.uid == 0;
  std::string shown;
  for (const std::string& dir : command.directories) {
    int fd = OpenDirectoryPath(fs, kWorkingDirectory, dir, shown, walker, kLocChangeDirectory);
    shown = !dir.empty() && dir.front() == '/' ? dir : ShownBelow(shown, dir);
    if (::fchdir(fd) != 0) {
      int err = errno;
      ::close(fd);
      FailRunForErrno(err, kLocChangeDirectory, shown);
    }
    ::close(fd);
  }
  return WorkingDirectoryPath();
}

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
  try {
    state.board_path = EnterDirectories(command);
    state.identity = ActAsBoard(state.board_path);
  } catch (const RunFailure& failure) {
    ShowFailure(state.console, failure);
    return failure.error;
  }
  int status;
  if (state.ChangesNothing()) {
    // No screens: standard output carries what is shown.
    status = StartQuietRun(state.console);
    if (status == 0) status = RunTallo(state);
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
