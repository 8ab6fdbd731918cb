// Runs that meet on one board: the lock lets one count at a time, a run that
// finds it held ends with 75 and changes nothing, and the count file holds
// exactly the counts of the runs that ended with 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "base/file_names.h"
#include "base/replacement_file.h"
#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/count_model.h"
#include "testing/count_prefix.h"
#include "testing/fault_file_system.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::Call;
using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::FaultFileSystem;
using testing::FixedClock;
using testing::TempBoard;

const char kDate[] = "05-06-1991";

std::string Log() {
  return testing::DownloadRounds({"a.zip", "b.zip", "new.arc", "a.zip", "Other.lzh"}, 4);
}

std::string CountFile() {
  return CountRecordBytes(1, "tallo.$$$", "01-01-1991") +
         CountRecordBytes(7, "A.ZIP", "02-01-1991") + CountRecordBytes(2, "B.ZIP", "02-01-1991");
}

// The keys of `runs` whole runs over the log, one after the other.
std::vector<std::string> KeysOfRuns(const std::string& log, int runs) {
  std::vector<std::string> once = testing::DownloadKeys(log), all;
  for (int i = 0; i < runs; ++i) all.insert(all.end(), once.begin(), once.end());
  return all;
}

// The bulletin that `runs` whole runs leave.
std::string BulletinAfterRuns(int runs) {
  TempBoard board;
  board.Write("callers.log", Log());
  board.Write("tallo.dat", CountFile());
  FixedClock clock(kDate);
  for (int i = 0; i < runs; ++i) EXPECT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  return board.Read("Tallo.txt");
}

// Under root, `path` and all it holds given to `user` and the board's group:
// a run as root then takes that user's identity, as root's schedule counts
// a user's board. A user's run needs nothing given.
void GiveToUserUnderRoot(const std::string& path, uid_t user) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::lchown(path.c_str(), user, testing::BoardGroup()), 0) << path;
  if (!std::filesystem::is_directory(path)) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user, testing::BoardGroup()), 0) << entry.path();
  }
}

// The board before the runs: with no lock file yet, or with one that others
// may open, which the first run to come replaces.
void PrepareBoard(const TempBoard& board, bool open_lock_file) {
  board.Write("callers.log", Log());
  board.Write("tallo.dat", CountFile());
  if (open_lock_file) {
    board.Write("tallo.lck", "");
    ::chmod(board.Path("tallo.lck").c_str(), 0644);
  }
}

TEST(RunConcurrent, ASecondRunAtEveryCallOfARunGetsTheLockOrChangesNothing) {
  const std::string log = Log();
  const std::string before = CountFile();
  const std::string bulletins[] = {"", BulletinAfterRuns(1), BulletinAfterRuns(2)};
  for (bool open_lock_file : {false, true}) {
    SCOPED_TRACE(open_lock_file ? "a lock file others may open" : "no lock file");
    int total_calls = 0;
    {
      TempBoard board;
      PrepareBoard(board, open_lock_file);
      FaultFileSystem fs(PosixFileSystem());
      fs.BeforeEachCall([&](Call) { ++total_calls; });
      FixedClock clock(kDate);
      ASSERT_EQ(testing::RunOnBoard(fs, board, clock), 0);
    }
    int seconds_that_counted = 0;
    for (int at = 1; at <= total_calls; ++at) {
      SCOPED_TRACE("second run at call " + std::to_string(at));
      TempBoard board;
      PrepareBoard(board, open_lock_file);
      FaultFileSystem fs(PosixFileSystem());
      FixedClock clock(kDate);
      int calls = 0, second = -1;
      fs.BeforeEachCall([&](Call) {
        if (++calls == at) second = testing::RunOnBoard(PosixFileSystem(), board, clock);
      });
      ::testing::internal::CaptureStderr();
      int first = testing::RunOnBoard(fs, board, clock);
      std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(first, 0) << err;
      EXPECT_TRUE(second == 0 || second == 75) << second << "\n" << err;
      int runs = second == 0 ? 2 : 1;
      seconds_that_counted += runs - 1;
      auto keys = KeysOfRuns(log, runs);
      EXPECT_EQ(board.Read("tallo.dat"), testing::ModelCountFile(before, keys, keys.size(), kDate));
      EXPECT_EQ(board.Read("Tallo.txt"), bulletins[runs]);
      EXPECT_FALSE(board.Exists("dnld.log"));
      EXPECT_EQ(board.Read("callers.log"), log);
      EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
    }
    // Before the first run takes the lock and after it lets it go, the second
    // run counts; in between it is refused.
    EXPECT_GT(seconds_that_counted, 0);
    EXPECT_LT(seconds_that_counted, total_calls / 2);
  }
}

TEST(RunConcurrent, RunsStartedAtOnceEndWithZeroOrSeventyFiveAndOnlyTheirCountsStay) {
  constexpr int kRounds = 6;
  constexpr int kRunsAtOnce = 4;
  std::string log;
  for (int i = 0; i < 3000; ++i) {
    log += DownloadRecord("f" + std::to_string(i * 7919 % 600) + ".zip");
    if (i % 3 == 0) log += testing::CallerRecord("  >  Message read");
  }
  TempBoard board, gates;
  board.Write("callers.log", log);
  const std::string before = CountFile();
  board.Write("tallo.dat", before);
  std::vector<std::string> dates;
  int counted_runs = 0, refused_runs = 0;
  for (int round = 0; round < kRounds; ++round) {
    dates.push_back(SystemClock().TodayText());
    // Each run says it is ready on one FIFO and waits at another, the gate,
    // until all are ready; then a line for each opens the gate at once.
    const std::string ready = gates.Path("ready" + std::to_string(round));
    const std::string gate = gates.Path("gate" + std::to_string(round));
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // Held open both ways, neither FIFO ever blocks an open.
    const int ready_fd = ::open(ready.c_str(), O_RDWR);
    const int gate_fd = ::open(gate.c_str(), O_RDWR);
    ASSERT_GE(ready_fd, 0);
    ASSERT_GE(gate_fd, 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < kRunsAtOnce; ++i) {
      testing::Launch launch;
      launch.dir = board.dir();
      launch.through = {"/bin/sh", "-c", "printf x >\"$0\"; read -r _ <\"$1\"; shift; exec \"$@\"",
                        ready, gate};
      pids.push_back(testing::StartTallo(launch));
    }
    for (int waiting = 0; waiting < kRunsAtOnce;) {
      pollfd poll_ready = {ready_fd, POLLIN, 0};
      ASSERT_EQ(::poll(&poll_ready, 1, 60'000), 1) << waiting << " runs ready in a minute";
      char marks[kRunsAtOnce];
      const ssize_t got = ::read(ready_fd, marks, sizeof marks);
      ASSERT_GT(got, 0);
      waiting += static_cast<int>(got);
    }
    const std::string lines(kRunsAtOnce, '\n');
    ASSERT_EQ(::write(gate_fd, lines.data(), lines.size()), kRunsAtOnce);
    for (pid_t pid : pids) {
      int status = testing::ExitOf(testing::WaitForTallo(pid));
      EXPECT_TRUE(status == 0 || status == 75) << "round " << round << ": status " << status;
      counted_runs += status == 0;
      refused_runs += status == 75;
    }
    ::close(ready_fd);
    ::close(gate_fd);
    dates.push_back(SystemClock().TodayText());
    std::string after = board.Read("tallo.dat");
    auto keys = KeysOfRuns(log, counted_runs);
    EXPECT_EQ(testing::DownloadsCounted(before, keys, after, dates), keys.size())
        << "round " << round << " after " << counted_runs << " counting runs";
    EXPECT_EQ(after.size() % 26, 0u);
    EXPECT_TRUE(testing::NamesHeldTwice(after).empty());
    EXPECT_FALSE(board.Exists("dnld.log"));
  }
  EXPECT_GE(counted_runs, kRounds);  // each round, someone got the lock
  EXPECT_GT(refused_runs, 0) << "no run ever found the lock held";
  RecordProperty("counted_runs", counted_runs);
  RecordProperty("refused_runs", refused_runs);
}

// Two boards whose bulletins share one directory, sticky and open to all,
// started at once (as root, boards of two users): each run ends 0 with its
// own list in its own bulletin, says nothing of the other's new bulletin,
// and no new file stays.
TEST(RunConcurrent, TwoBoardsWritingIntoOneBulletinDirectoryEachGetTheirOwnList) {
  constexpr int kRounds = 100;
  TempBoard top;
  ASSERT_EQ(::chmod(top.dir().c_str(), 0755), 0);
  const std::string boards[] = {top.Path("one"), top.Path("two")};
  const std::string marks[] = {"ONLYONE.ZIP", "ONLYTWO.ZIP"};
  std::filesystem::create_directory(top.Path("pub"));
  ASSERT_EQ(::chmod(top.Path("pub").c_str(), 01777), 0);
  for (int b = 0; b < 2; ++b) {
    std::filesystem::create_directory(boards[b]);
    testing::WriteFileBytes(boards[b] + "/callers.log",
                            testing::DownloadRounds({marks[b], "shared.zip"}, 200));
    GiveToUserUnderRoot(boards[b], b == 0 ? testing::BoardUser() : testing::OtherUser());
  }
  int mixed = 0;
  for (int round = 0; round < kRounds; ++round) {
    pid_t pids[2];
    for (int b = 0; b < 2; ++b) {
      testing::Launch launch;
      launch.dir = boards[b];
      launch.args = {"../pub/BLT" + std::to_string(b + 1) + ".TXT"};
      launch.stderr_path = top.Path("errors" + std::to_string(b));
      pids[b] = testing::StartTallo(launch);
    }
    for (int b = 0; b < 2; ++b) {
      EXPECT_EQ(testing::ExitOf(testing::WaitForTallo(pids[b])), 0) << "round " << round;
      EXPECT_EQ(top.Read("errors" + std::to_string(b)), "") << "round " << round;
    }
    for (int b = 0; b < 2; ++b) {
      const std::string bulletin =
          testing::ReadFileBytes(top.Path("pub/BLT" + std::to_string(b + 1) + ".TXT"));
      mixed += bulletin.find(marks[b]) == std::string::npos ||
               bulletin.find(marks[1 - b]) != std::string::npos;
    }
    EXPECT_EQ(testing::NewFilesIn(top.Path("pub")), std::vector<std::string>{});
  }
  EXPECT_EQ(mixed, 0) << "bulletins with the other board's list";
}

// A new bulletin another board's run holds in the shared directory while
// this run makes its own, and one a stopped run left: the live run's stays
// without a word, the stopped run's goes.
TEST(RunConcurrent, AnotherLiveRunsNewBulletinIsLeftUnsaidAndAStoppedRunsRemoved) {
  TempBoard top;
  ASSERT_EQ(::chmod(top.dir().c_str(), 0755), 0);
  const std::string pub = top.Path("pub");
  const std::string board = top.Path("board");
  for (const std::string& dir : {pub, board}) std::filesystem::create_directory(dir);
  ASSERT_EQ(::chmod(pub.c_str(), 01777), 0);
  testing::WriteFileBytes(board + "/callers.log", Log());
  const std::string stopped = pub + "/.tallo-new-0123456789ab.txt";
  testing::WriteFileBytes(stopped, "left by a killed run");
  GiveToUserUnderRoot(board, testing::BoardUser());
  GiveToUserUnderRoot(stopped, testing::BoardUser());
  // The other board's run, at work on its bulletin: its new file made as
  // every run makes it.
  FileSystem& fs = PosixFileSystem();
  const int pub_fd = ::open(pub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(pub_fd, 0);
  ReplacementFile live;
  CreateReplacement(fs, live, pub_fd, "../pub", "BLT1.TXT", kNewBulletinSuffix, "../pub/BLT1.TXT",
                    NewFileRights{}, 1);
  testing::Launch launch;
  launch.dir = board;
  launch.args = {"../pub/BLT2.TXT"};
  const testing::Finished run = testing::RunProgram(launch);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(std::filesystem::exists(pub + "/" + live.out.entry));
  EXPECT_FALSE(std::filesystem::exists(stopped));
  AbandonReplacement(fs, live);
  ::close(pub_fd);
}

}  // namespace
}  // namespace tallo
