// The entry point: the command tail names the bulletin; --help and --version
// answer without touching a file.
#include <cstdio>
#include <string>

#include "driver/conversions.h"
#include "driver/file_system.h"
#include "driver/run.h"

namespace {

constexpr char kUsage[] =
    "Usage: tallo [BULLETIN]\n"
    "Counts the downloads in callers.log into tallo.dat and writes a bulletin\n"
    "of the 30 most-downloaded files (Tallo.txt unless BULLETIN names another).\n"
    "Run it in the board's directory.\n"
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
    std::printf("tallo 1.00 (build %s)\n", TALLO_BUILD_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  tallo::SystemClock clock;
  tallo::RunState state(tallo::PosixFileSystem(), clock);
  state.command_tail = tail;
  return tallo::RunTallo(state);
}
