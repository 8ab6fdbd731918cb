// The break key in whole runs: a pending stop ends the run at the next
// screen, with every file closed, "dnld.log" left and status 130.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <variant>

#include "driver/run.h"
#include "screens/break_key.h"
#include "testing/board.h"
#include "testing/console_rows.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::RowText;
using testing::TempBoard;

// A clock that presses the break key whenever the run asks for the date: the
// count update asks during the scan, the bulletin after it.
class BreakingClock final : public Clock {
 public:
  std::string TodayText() override {
    std::raise(SIGINT);
    return "01-05-1989";
  }
};

class BreakKey : public ::testing::Test {
 protected:
  void SetUp() override {
    sigaction(SIGINT, nullptr, &saved_);
    ASSERT_EQ(InstallBreakKeyHandler(), 0);
    TakePendingStop();
    board_.Write("callers.log", DownloadRecord("GAME.ZIP"));
    board_.Write("tallo.dat", CountRecordBytes(1, "tallo.$$$", "01-01-1989"));
  }
  void TearDown() override {
    TakePendingStop();
    sigaction(SIGINT, &saved_, nullptr);
  }

  static void ExpectEveryFileClosed(RunState& state) {
    for (const RunFile& run_file : RunFiles(state)) {
      std::visit([](const OpenFile* file) { EXPECT_EQ(file->fd, -1); }, run_file.file);
    }
  }

  struct sigaction saved_ = {};
  TempBoard board_;
};

TEST_F(BreakKey, StopPendingAtTheStartEndsTheRunBeforeAnythingIsDrawn) {
  testing::FixedClock clock("01-05-1989");
  RunState state(PosixFileSystem(), clock);
  state.board_dir = board_.dir();
  std::raise(SIGINT);
  EXPECT_EQ(RunTallo(state), kStopExitStatus);
  ExpectEveryFileClosed(state);
  EXPECT_FALSE(board_.Exists("dnld.log"));
  EXPECT_FALSE(board_.Exists("Tallo.txt"));
  EXPECT_EQ(testing::NewFilesIn(board_.dir()), std::vector<std::string>{});
  EXPECT_EQ(board_.Read("tallo.dat"), CountRecordBytes(1, "tallo.$$$", "01-01-1989"));
  EXPECT_EQ(state.console.cells, Console{}.cells);  // not even cleared
}

TEST_F(BreakKey, StopDuringTheScanLetsTheBulletinFinishAndEndsAtTheClosingScreen) {
  BreakingClock clock;
  RunState state(PosixFileSystem(), clock);
  state.board_dir = board_.dir();
  EXPECT_EQ(RunTallo(state), kStopExitStatus);
  ExpectEveryFileClosed(state);
  // The scan, the ranking and the bulletin went to their end, and the run
  // stopped before its commit: the counts and the bulletin are as they were.
  EXPECT_NE(board_.Read("dnld.log").find("GAME.ZIP"), std::string::npos);
  EXPECT_EQ(board_.Read("tallo.dat"), CountRecordBytes(1, "tallo.$$$", "01-01-1989"));
  EXPECT_FALSE(board_.Exists("Tallo.txt"));
  EXPECT_EQ(testing::NewFilesIn(board_.dir()), std::vector<std::string>{});
  // The start-up screen stands; the closing screen was not drawn.
  EXPECT_EQ(RowText(state.console, 21, 1, 21), "  Writing : Tallo.txt");
  EXPECT_EQ(RowText(state.console, 12, 18, 59), "---------------- Presents ----------------");
}

TEST_F(BreakKey, WithoutABreakTheRunEndsNormallyOnTheClosingScreen) {
  testing::FixedClock clock("01-05-1989");
  RunState state(PosixFileSystem(), clock);
  state.board_dir = board_.dir();
  EXPECT_EQ(RunTallo(state), 0);
  EXPECT_FALSE(board_.Exists("dnld.log"));
  EXPECT_EQ(RowText(state.console, 16, 1, 31), "  Contributions May Be Sent to:");
}

TEST_F(BreakKey, TheHandlerLeavesOneStopToTake) {
  EXPECT_FALSE(TakePendingStop());
  OnBreakKey(SIGINT);
  OnBreakKey(SIGINT);
  EXPECT_TRUE(TakePendingStop());
  EXPECT_FALSE(TakePendingStop());
}

// Started with the break key ignored, as under nohup, the built program
// keeps it ignored: break after break during its run, it counts the log and
// ends as a normal run.
TEST(BreakKeyIgnored, StaysIgnoredThroughTheWholeRun) {
  std::string log;
  for (int i = 0; i < 400'000; ++i) log += DownloadRecord("game" + std::to_string(i % 50) + ".zip");
  TempBoard board;
  board.Write("callers.log", log);
  board.Write("tallo.dat", "");
  testing::Launch launch;
  launch.dir = board.dir();
  launch.break_key_ignored = true;
  pid_t pid = testing::StartTallo(launch);
  // Breaks begin once the child has set SIGINT aside, as its starter does.
  auto ignores_sigint = [pid] {
    std::ifstream status_file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status_file, line);) {
      if (line.starts_with("SigIgn:")) return (std::stoull(line.substr(7), nullptr, 16) & 2) != 0;
    }
    return false;
  };
  int breaks = 0, status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (breaks > 0 || ignores_sigint()) {
      ::kill(pid, SIGINT);
      ++breaks;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(testing::ExitOf(status), 0) << breaks << " breaks";
  EXPECT_GT(breaks, 1);
  EXPECT_EQ(board.Read("tallo.dat").size(), 51u * 26);
  EXPECT_FALSE(board.Exists("dnld.log"));
}

}  // namespace
}  // namespace tallo
