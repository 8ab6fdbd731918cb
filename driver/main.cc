// The entry point: the command line says whether to answer --help or
// --version, refuse a usage error or run the tally.
#include <new>

#include "base/failure.h"
#include "base/stop_signals.h"
#include "driver/command_line.h"
#include "driver/error_report.h"
#include "driver/run_in_directory.h"
#include "driver/usage.h"

namespace {

enum Location {
  kLocOutOfMemoryOutsideRun = 1202,  // the run reports its own
};

int Answer(int argc, char** argv) {
  tallo::CommandLine command = tallo::ParseCommandLine(argc, argv);
  switch (command.action) {
    case tallo::CommandAction::kHelp:
      return tallo::ShowAnswer(tallo::HelpText());
    case tallo::CommandAction::kVersion:
      return tallo::ShowAnswer(tallo::VersionText());
    case tallo::CommandAction::kUsageError:
      return tallo::ShowUsageError(command.error);
    case tallo::CommandAction::kRun:
      break;
  }
  return tallo::RunInDirectory(command);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int status = Answer(argc, argv);
    // A stop signal held through the night's commit ends the process now,
    // as it would have then.
    tallo::ReleaseStopSignals();
    return status;
  } catch (const std::bad_alloc&) {
    // Not on the stack, which a small one (ulimit -s 32) could not spare,
    // nor on the heap, which has failed.
    static tallo::Console console;
    tallo::ShowFailure(console,
                       {tallo::kErrOutOfMemory, kLocOutOfMemoryOutsideRun, "tallo: out of memory"});
    return tallo::kErrOutOfMemory;
  }
}
