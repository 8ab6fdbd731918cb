// The warnings of a run whose caller log was missing, of a dry run that a
// run would be refused and of a stop signal held through the commit, on
// standard error after the run; nothing on a normal run.
#include "driver/run_warnings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/accounts.h"
#include "base/stop_signals.h"
#include "driver/run.h"
#include "testing/board.h"
#include "testing/captured_run.h"
#include "testing/fault_file_system.h"
#include "testing/night_tally.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::Finished;
using testing::Launch;
using testing::TempBoard;

constexpr char kCreated[] =
    "tallo: callers.log: not found, created empty; is this the board's directory?\n";

TEST(RunWarnings, SaidOnlyWhenTheLogIsMissing) {
  const std::string downloads = testing::DownloadRounds({"a.zip", "b.zip"}, 3);
  const struct {
    const char* what;
    const char* log_name;  // null: no caller log
    std::string log;
    std::string bulletin;
    int status;
    std::string errors;
  } cases[] = {
      {"missing", nullptr, "", "", 0, kCreated},
      {"empty", "callers.log", "", "", 0, ""},
      {"in DOS case", "CALLERS.LOG", downloads, "", 0, ""},
      {"80-byte records", "callers.log", downloads, "", 0, ""},
      {"less than a record", "callers.log", "  >  File [a.zip] downloaded", "", 0, ""},
      // A refused run makes no caller log, and so says nothing of one.
      {"missing, run refused", nullptr, "", "callers.log", 64,
       "Error 64  at pgm-ctr: N \ntallo: callers.log: the name of the board's callers.log; give "
       "the bulletin a name of its own\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    if (c.log_name != nullptr) board.Write(c.log_name, c.log);
    Launch launch;
    launch.dir = board.dir();
    if (!c.bulletin.empty()) launch.args.push_back(c.bulletin);
    Finished run = testing::RunProgram(launch);
    EXPECT_EQ(run.status, c.status);
    // The report line's place number is the run's own business here.
    EXPECT_EQ(std::regex_replace(run.errors, std::regex("pgm-ctr: [0-9]+"), "pgm-ctr: N"),
              c.errors);
    EXPECT_EQ(run.output, "");
  }
}

// A dry run needs only to read: what a run would be refused for is said in
// one line after the run, after a failure's report too.
// A stop signal that comes as the commit syncs the new bulletin waits until
// the commit is done, then ends the run: the words name a night's commit
// only where the run sets the log aside, since a run without --set-aside
// (by hand, between nights) commits no night.
TEST(RunWarnings, AStopSignalHeldThroughTheCommitNamesTheNightOnlyWithSetAside) {
  // Sends `signal_number` to the process at the run's first sync.
  struct SignalAtFirstSync final : testing::FaultFileSystem {
    SignalAtFirstSync(FileSystem& real, int signal_number)
        : FaultFileSystem(real), signal_number(signal_number) {}
    int Sync(int fd) override {
      if (Calls(testing::Call::kSync) == 0) std::raise(signal_number);
      return FaultFileSystem::Sync(fd);
    }
    int signal_number;
  };
  const struct {
    bool set_aside;
    int signal_number;
    std::string words;
  } cases[] = {
      {false, SIGTERM,
       "tallo: SIGTERM came during the run's commit: it waited until the run was done (the "
       "counts are saved)"},
      {false, SIGHUP,
       "tallo: SIGHUP came during the run's commit: it waited until the run was done (the counts "
       "are saved)"},
      {true, SIGTERM,
       "tallo: SIGTERM came during the night's commit: it waited until the night was done (the "
       "counts are saved)"},
      {true, SIGHUP,
       "tallo: SIGHUP came during the night's commit: it waited until the night was done (the "
       "counts are saved)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    TempBoard board;
    board.Write("callers.log", testing::DownloadRounds({"a.zip"}, 2));
    SignalAtFirstSync fs(PosixFileSystem(), c.signal_number);
    testing::FixedClock clock("01-02-2027");
    RunState state(fs, clock);
    state.board_dir = board.dir();
    state.board_path = board.dir();
    if (c.set_aside) state.night.aside.step = SetAsideStep::kWanted;
    const testing::CapturedRun run = testing::RunCaptured(state);
    // The signal waits, pending, for the process's end: taken here instead.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, c.signal_number);
    const timespec now{};
    EXPECT_EQ(::sigtimedwait(&stop, nullptr, &now), c.signal_number);
    ReleaseStopSignals();
    EXPECT_EQ(run.status, 128 + c.signal_number) << run.errors;
    EXPECT_EQ(state.warnings, std::vector<std::string>{c.words});
    EXPECT_EQ(testing::CountsOf(board.Read("tallo.dat")).at("A.ZIP       "), 2);
    EXPECT_EQ(std::filesystem::exists(board.Path("callers.log-20270102")), c.set_aside);
  }
}

// A dry run that a run would refuse shows its preview, then ends as the run
// does: the same status and the same words, whatever fails after the
// refusal (its output, here).
TEST(RunWarnings, ADryRunEndsAsTheRunItPreviewsWouldEnd) {
  const struct {
    const char* what;
    const char* read_only;  // the file given mode 0444
    std::string stdout_path;
    std::string errors;
  } cases[] = {
      {"the count file", "tallo.dat", "",
       "Error 75  at pgm-ctr: N \ntallo: tallo.dat: write-protected: give the write back (chmod "
       "u+w tallo.dat) for tallo to change it\n"},
      {"the bulletin", "Tallo.txt", "",
       "Error 75  at pgm-ctr: N \ntallo: Tallo.txt: write-protected: give the write back (chmod "
       "u+w Tallo.txt) for tallo to change it\n"},
      {"the count file, the output full", "tallo.dat", "/dev/full",
       "Error 75  at pgm-ctr: N \ntallo: tallo.dat: write-protected: give the write back (chmod "
       "u+w tallo.dat) for tallo to change it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.Write("callers.log", testing::DownloadRounds({"a.zip"}, 2));
    board.Write("tallo.dat", testing::CountRecordBytes(1, "tallo.$$$", "01-05-1989"));
    board.Write("Tallo.txt", "the old bulletin");
    ASSERT_EQ(::chmod(board.Path(c.read_only).c_str(), 0444), 0);
    std::vector<Finished> runs;
    for (bool dry_run : {true, false}) {
      Launch launch;
      launch.dir = board.dir();
      if (dry_run) launch.args = {"-n"};
      TempBoard capture;
      launch.stdout_path = c.stdout_path.empty() ? capture.Path("stdout") : c.stdout_path;
      launch.stderr_path = capture.Path("stderr");
      Finished run;
      run.status = testing::ExitOf(testing::WaitForTallo(testing::StartTallo(launch)));
      run.errors = capture.Read("stderr");
      if (c.stdout_path.empty()) run.output = capture.Read("stdout");
      EXPECT_EQ(run.status, 75);
      EXPECT_EQ(std::regex_replace(run.errors, std::regex("pgm-ctr: [0-9]+"), "pgm-ctr: N"),
                c.errors);
      runs.push_back(run);
    }
    EXPECT_EQ(runs[0].errors, runs[1].errors);
    if (c.stdout_path.empty()) {
      EXPECT_NE(runs[0].output.find("A.ZIP"), std::string::npos);
    }
    EXPECT_EQ(board.Read("Tallo.txt"), "the old bulletin");
  }
}

TEST(RunWarnings, OnATerminalTheyComeBelowTheScreens) {
  TempBoard board;
  Launch launch;
  launch.dir = board.dir();
  launch.environment = {"LC_ALL=C.UTF-8", "TERM=xterm"};
  Finished run = testing::RunOnPseudoTerminal(launch);
  if (run.status == -2) GTEST_SKIP() << "no pseudo-terminal";
  EXPECT_EQ(run.status, 0);
  // The terminal turns each line feed into CR LF.
  std::string warning = kCreated;
  warning.insert(warning.size() - 1, "\r");
  EXPECT_TRUE(run.output.ends_with("\x1b[0m\x1b[24;1H" + warning))
      << run.output.substr(run.output.size() - 120);
}

}  // namespace
}  // namespace tallo
