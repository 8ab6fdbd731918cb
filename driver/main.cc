// The entry point: the command tail names the bulletin; --help and --version
// answer without touching a file.
#include <cstdio>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/file_system.h"
#include "base/program.h"
#include "build_version.h"
#include "driver/board_user.h"
#include "driver/command_tail.h"
#include "driver/console_session.h"
#include "driver/error_report.h"
#include "driver/run.h"

namespace {

constexpr char kUsage[] =
    "Usage: tallo [BULLETIN]\n"
    "       tallo --help | --version\n"
    "\n"
    "Run in a bulletin board's directory: counts every download in callers.log\n"
    "into tallo.dat and writes a bulletin of the 30 most-downloaded files to\n"
    "BULLETIN (the whole rest of the command line; Tallo.txt when none).\n"
    "\n"
    "Exit status: 0 after a normal run, the error number (5 to 76) after a\n"
    "failure, 130 after the break key. See tallo(1).\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  std::string tail = tallo::CommandTail(argc, argv);
  if (tail == "--help") {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (tail == "--version") {
    std::fputs("tallo " TALLO_VERSION " (build " TALLO_BUILD_VERSION ")\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  tallo::SystemClock clock;
  tallo::RunState state(tallo::PosixFileSystem(), clock);
  state.command_tail = tail;
  if (std::optional<tallo::RunFailure> failure = tallo::ActAsBoard(state.board_dir)) {
    tallo::ShowFailure(state.console, *failure);
    return failure->error;
  }
  tallo::Terminal terminal;
  int status = tallo::StartConsole(state.console, terminal);
  if (status == 0) status = tallo::RunTallo(state);
  return tallo::EndConsole(state.console, status);
}
