// Changing to the board's directory and running the tally there.
#include "driver/run_in_directory.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "base/accounts.h"
#include "base/clock.h"
#include "base/failure.h"
#include "base/file_system.h"
#include "base/path_guard.h"
#include "base/read_only_view.h"
#include "driver/board_user.h"
#include "driver/console_session.h"
#include "driver/error_report.h"
#include "driver/night_numbers.h"
#include "driver/run.h"
#include "driver/run_output.h"
#include "driver/run_warnings.h"
#include "driver/standard_error.h"
#include "night/dated_log_pruning.h"
#include "night/log_set_aside.h"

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

// The board's directory: the command's directories, each relative to the
// one before, as one path.
std::string BoardDirectoryPath(const CommandLine& command) {
  std::string path;
  for (const std::string& dir : command.directories) {
    path = ShownBelow(path, dir.empty() ? "." : dir);
  }
  return path;
}

// Enters the board's directory by the guard's walk, taking the board's
// user's identity on the way in. The run keeps the descriptor the walk
// reached for all its work; the working directory is changed to it too, so
// that messages can name it by its real path.
void EnterBoardDirectory(const CommandLine& command, RunState& state) {
  const std::string path = BoardDirectoryPath(command);
  const std::string start = WorkingDirectoryPath();
  const std::string shown = ShownBelow(start, path);
  int fd = EnterBoard(state.fs, SystemAccounts(), path, start, shown, &state.identity,
                      kLocChangeDirectory);
  TakeDescriptor(state.board, fd, kWorkingDirectory, state.board_dir, state.board_dir,
                 kLocChangeDirectory);
  if (::fchdir(fd) != 0) FailRunForErrno(errno, kLocChangeDirectory, shown);
  state.board_path = WorkingDirectoryPath();
}

// The verbose line after a run that succeeded: 0, or the error number when
// it cannot be written (the counts are saved by then).
int ShowNightNumbers(RunState& state) {
  try {
    TextWriter output = RunOutput(state.output_fd);
    for (const std::string& started : state.started) {
      WriteText(state.fs, output, ShownInMessage(started) + "\n", kLocVerboseLine);
    }
    WriteText(state.fs, output,
              NightNumbersLine(state.numbers, state.dry_run, state.bulletin_shown,
                               state.page.to_output ? "" : state.page.shown),
              kLocVerboseLine);
    const LogSetAside& aside = state.night.aside;
    if (aside.Wanted() && !state.dry_run) {
      const std::string line = SetAsideLine(aside, state.callers_log.name, state.night.live.records,
                                            /*dry_run=*/false);
      WriteText(state.fs, output, ShownInMessage(line) + "\n", kLocVerboseLine);
    }
    if (state.night.pruning.keep != 0 && !state.dry_run) {
      const std::string line =
          PruningLine(state.night.pruning, state.night.place, /*dry_run=*/false);
      WriteText(state.fs, output, ShownInMessage(line) + "\n", kLocVerboseLine);
    }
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
  // A run that changes nothing is handed a view of the file system that
  // writes nothing but its own files and its output.
  ReadOnlyView view(PosixFileSystem(), STDOUT_FILENO);
  const bool changes_nothing = command.dry_run || command.list;
  // On the heap: its console and buffers are more than a small stack
  // (ulimit -s 32) holds.
  auto owned_state = std::make_unique<RunState>(
      changes_nothing ? static_cast<FileSystem&>(view) : PosixFileSystem(), clock);
  RunState& state = *owned_state;
  state.command_tail = command.bulletin_name;
  state.dry_run = command.dry_run;
  state.list_counts = command.list;
  if (command.set_aside) state.night.aside.step = SetAsideStep::kWanted;
  state.night.pruning.keep = command.keep;
  state.night.place.named = command.archive;
  state.page.name = command.html;
  state.page.to_output = command.dry_run && command.html == "-";
  state.board_named = !command.directories.empty();
  // Before anything else, so that every name of the run, the bulletin's
  // too, is relative to the directory given. A directory that is not there
  // fails as a bulletin's missing directory does: the same status for the
  // same fault.
  try {
    EnterBoardDirectory(command, state);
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
    auto terminal = std::make_unique<Terminal>();
    status = StartConsole(state.console, *terminal);
    if (status == 0) status = RunTallo(state);
    status = EndConsole(state.console, status);
  }
  // The list alone is no run: there is nothing to tell.
  bool ran = state.dry_run || !state.list_counts;
  if (status == 0 && command.verbose && ran) status = ShowNightNumbers(state);
  // A dry run tells where it would have counted from, beside its bulletin.
  if (status == 0 && state.dry_run && !command.verbose) {
    for (const std::string& started : state.started) state.warnings.push_back("tallo: " + started);
  }
  ShowWarnings(state.warnings);
  return status;
}

}  // namespace tallo
