// Every file-system call of a run made to fail in turn: the run reports the
// error with its number as exit status, the count file is left in a state a
// stopped run may leave, and what the run wrote of "dnld.log" and the
// bulletin is a beginning of what a whole run writes. A success comes only
// after the counts and the bulletin are on stable storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "testing/board.h"
#include "testing/count_model.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::Call;
using testing::CountRecordBytes;
using testing::FaultFileSystem;
using testing::FixedClock;
using testing::TempBoard;

const char kDate[] = "04-01-1990";

std::string Log() {
  return testing::DownloadRounds(
      {"a.zip", "b.zip", "a.zip", "c.arc", "new1.zip", "B.ZIP", "new2.lzh"}, 5);
}

std::string CountFile() {
  return CountRecordBytes(1, "tallo.$$$", "01-01-1990") +
         CountRecordBytes(10, "A.ZIP", "02-01-1990") + CountRecordBytes(20, "B.ZIP", "02-01-1990") +
         CountRecordBytes(3, "C.ARC", "03-01-1990");
}

struct CallKind {
  Call call;
  const char* name;
};

const CallKind kCallKinds[] = {
    {Call::kOpen, "open"},     {Call::kRead, "read"},         {Call::kWrite, "write"},
    {Call::kLength, "length"}, {Call::kIdentify, "identify"}, {Call::kTruncate, "truncate"},
    {Call::kLock, "lock"},     {Call::kSync, "sync"},         {Call::kSyncDirectory, "sync dir"},
    {Call::kClose, "close"},   {Call::kRemove, "remove"},     {Call::kMap, "map"},
};

struct Errno {
  int err;
  bool persistent;
  int error;  // the error number the run ends with, as the README's table gives it
};

// A full disk stays full; an I/O error, a refusal or a read-only file system
// comes once.
const Errno kErrnos[] = {
    {ENOSPC, true, 61}, {EIO, false, 57}, {EACCES, false, 75}, {EROFS, false, 70}};

// What a whole run leaves, for comparing what a stopped run wrote.
struct WholeRun {
  std::string count_file, ranked_list, bulletin;
};

WholeRun RunWhole(const std::string& before) {
  TempBoard board;
  board.Write("callers.log", Log());
  board.Write("tallo.dat", before);
  FaultFileSystem fs(PosixFileSystem());
  FixedClock clock(kDate);
  WholeRun whole;
  fs.BeforeEachCall([&](Call call) {
    if (call == Call::kRemove) whole.ranked_list = board.Read("dnld.log");
  });
  EXPECT_EQ(testing::RunOnBoard(fs, board, clock), 0);
  whole.count_file = board.Read("tallo.dat");
  whole.bulletin = board.Read("Tallo.txt");
  return whole;
}

bool IsBeginningOf(const std::string& part, const std::string& whole) {
  return whole.starts_with(part);
}

TEST(RunFaults, EveryFailingCallIsReportedAndLosesNoCount) {
  const std::string log = Log();
  const struct {
    const char* name;
    std::string count_file;
  } starts[] = {{"a count file with records", CountFile()}, {"an empty count file", ""}};
  int call_sites = 0;
  for (const auto& start : starts) {
    const auto states = testing::StatesAStoppedRunMayLeave(start.count_file, log, kDate);
    const WholeRun whole = RunWhole(start.count_file);
    ASSERT_EQ(whole.count_file,
              testing::ModelCountFile(start.count_file, testing::DownloadKeys(log),
                                      testing::DownloadKeys(log).size(), kDate));
    for (const CallKind& kind : kCallKinds) {
      for (const Errno& fault : kErrnos) {
        for (int nth = 1;; ++nth) {
          SCOPED_TRACE(std::string(start.name) + ", " + kind.name + " #" + std::to_string(nth) +
                       " errno " + std::to_string(fault.err));
          TempBoard board;
          board.Write("callers.log", log);
          board.Write("tallo.dat", start.count_file);
          FaultFileSystem fs(PosixFileSystem());
          fs.FailAt(kind.call, nth, fault.err, fault.persistent);
          FixedClock clock(kDate);
          ::testing::internal::CaptureStderr();
          int status = testing::RunOnBoard(fs, board, clock);
          std::string err = ::testing::internal::GetCapturedStderr();
          if (fs.Calls(kind.call) < nth) {
            // The run completed without reaching the fault.
            ASSERT_EQ(status, 0) << err;
            EXPECT_GT(nth, 1) << "the run never makes this call";
            EXPECT_EQ(board.Read("tallo.dat"), whole.count_file);
            EXPECT_EQ(board.Read("Tallo.txt"), whole.bulletin);
            EXPECT_FALSE(board.Exists("dnld.log"));
            break;
          }
          ++call_sites;
          EXPECT_EQ(status, fault.error);
          EXPECT_NE(err.find("Error " + std::to_string(status) + "  at pgm-ctr: "),
                    std::string::npos)
              << err;
          EXPECT_NE(err.find("\ntallo: "), std::string::npos) << err;
          EXPECT_EQ(board.Read("callers.log"), log);
          std::string after = board.Read("tallo.dat");
          EXPECT_NE(std::find(states.begin(), states.end(), after), states.end());
          if (board.Exists("dnld.log")) {
            EXPECT_TRUE(IsBeginningOf(board.Read("dnld.log"), whole.ranked_list));
          } else if (fs.Calls(Call::kRemove) == 0) {
            // A stopped run leaves "dnld.log"; the bulletin is made after it.
            EXPECT_FALSE(board.Exists("Tallo.txt"));
          }
          if (board.Exists("Tallo.txt")) {
            EXPECT_TRUE(IsBeginningOf(board.Read("Tallo.txt"), whole.bulletin));
          }
        }
      }
    }
  }
  RecordProperty("call_sites", call_sites);
  std::printf("failing call sites: %d\n", call_sites);
  EXPECT_GT(call_sites, 200);
}

TEST(RunFaults, ASuccessComesAfterTheCountsAndTheBulletinAreOnStableStorage) {
  const struct {
    std::string tail, bulletin;
    int directories;
  } cases[] = {{"", "Tallo.txt", 1}, {"news/Board.txt", "news/Board.txt", 2}};
  const WholeRun whole = RunWhole(CountFile());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bulletin);
    TempBoard board;
    board.Write("callers.log", Log());
    board.Write("tallo.dat", CountFile());
    std::filesystem::create_directory(board.Path("news"));
    FaultFileSystem fs(PosixFileSystem());
    std::vector<std::string> count_file_at_sync, bulletin_at_sync;
    int writes_after_sync = 0, removes_before_directory_sync = 0;
    fs.BeforeEachCall([&](Call call) {
      if (call == Call::kSync) {
        count_file_at_sync.push_back(board.Read("tallo.dat"));
        bulletin_at_sync.push_back(board.Read(c.bulletin));
      }
      if (call == Call::kWrite && !count_file_at_sync.empty()) ++writes_after_sync;
      if (call == Call::kRemove && fs.Calls(Call::kSyncDirectory) < c.directories) {
        ++removes_before_directory_sync;
      }
    });
    FixedClock clock(kDate);
    ASSERT_EQ(testing::RunOnBoard(fs, board, clock, c.tail), 0);
    ASSERT_EQ(count_file_at_sync.size(), 2u);
    EXPECT_EQ(count_file_at_sync[0], whole.count_file);
    EXPECT_EQ(bulletin_at_sync[1], whole.bulletin);
    EXPECT_EQ(writes_after_sync, 0);
    EXPECT_EQ(fs.Calls(Call::kSyncDirectory), c.directories);
    EXPECT_EQ(removes_before_directory_sync, 0);
  }
}

TEST(RunFaults, ADirectoryThatCannotBeListedLeavesNamesAsSpelled) {
  TempBoard board;
  board.Write("callers.log", Log());
  FaultFileSystem fs(PosixFileSystem());
  fs.FailAt(Call::kList, 1, EACCES, true);
  FixedClock clock(kDate);
  ASSERT_EQ(testing::RunOnBoard(fs, board, clock), 0);
  EXPECT_GT(fs.Calls(Call::kList), 0);
  auto keys = testing::DownloadKeys(Log());
  EXPECT_EQ(board.Read("tallo.dat"), testing::ModelCountFile("", keys, keys.size(), kDate));
}

}  // namespace
}  // namespace tallo
