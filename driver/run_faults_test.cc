// Every file-system call of a run made to fail in turn: the run reports the
// error with its number as exit status, and leaves the count file and the
// bulletin as they were, or, after its commit, as a whole run leaves them,
// saying so; no new file is left behind, and what the run wrote of
// "dnld.log" is a beginning of what a whole run writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "testing/board.h"
#include "testing/count_model.h"
#include "testing/fault_board.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::Call;
using testing::FaultFileSystem;
using testing::FixedClock;
using testing::kBulletinFile;
using testing::kOldBulletin;
using testing::TempBoard;

const char* const kDate = testing::kFaultBoardDate;

struct CallKind {
  Call call;
  const char* name;
};

const CallKind kCallKinds[] = {
    {Call::kOpen, "open"},
    {Call::kRead, "read"},
    {Call::kWrite, "write"},
    {Call::kLength, "length"},
    {Call::kIdentify, "identify"},
    {Call::kReadLink, "read link"},
    {Call::kLock, "lock"},
    {Call::kSync, "sync"},
    {Call::kSyncDirectory, "sync dir"},
    {Call::kChangeMode, "change mode"},
    {Call::kClose, "close"},
    {Call::kRemove, "remove"},
    {Call::kRename, "rename"},
    {Call::kList, "list"},
};

struct Errno {
  int err;
  bool persistent;
  int error;  // the error number the run ends with, as the manual page gives it
};

// A full disk stays full; an I/O error, a refusal or a read-only file system
// comes once.
const Errno kErrnos[] = {
    {ENOSPC, true, 61}, {EIO, false, 57}, {EACCES, false, 75}, {EROFS, false, 70}};

// The names a board holds, the new files of a run included.
std::vector<std::string> Entries(const TempBoard& board) {
  std::vector<std::string> names;
  for (const char* dir : {".", testing::kBulletinDirectory}) {
    for (const auto& entry : std::filesystem::directory_iterator(board.Path(dir))) {
      names.push_back(std::string(dir) + "/" + entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RunFaults, EveryFailingCallIsReportedAndChangesNothing) {
  const std::string log = testing::FaultBoardLog();
  int call_sites = 0, after_commit = 0;
  for (const testing::CountFileStart& start : testing::FaultBoardStarts()) {
    const testing::WholeRun whole = testing::RunWholeOnFaultBoard(start.count_file);
    ASSERT_EQ(whole.status, 0);
    ASSERT_EQ(whole.count_file,
              testing::ModelCountFile(start.count_file, testing::DownloadKeys(log),
                                      testing::DownloadKeys(log).size(), kDate));
    // The new bulletin is given the old one's group: a failure there is a
    // failure like any other.
    if (std::optional<gid_t> group = testing::FaultBoardBulletinGroup()) {
      ASSERT_EQ(whole.bulletin_group, *group);
    }
    for (const CallKind& kind : kCallKinds) {
      for (const Errno& fault : kErrnos) {
        for (int nth = 1;; ++nth) {
          SCOPED_TRACE(std::string(start.name) + ", " + kind.name + " #" + std::to_string(nth) +
                       " errno " + std::to_string(fault.err));
          TempBoard board;
          testing::PrepareFaultBoard(board, start.count_file);
          const std::vector<std::string> entries_before = Entries(board);
          // The names the run left, but a lock file that it made: that one
          // stays however the run ends.
          const bool had_lock_file = board.Exists("tallo.lck");
          auto entries_left = [&] {
            std::vector<std::string> names = Entries(board);
            if (!had_lock_file) std::erase(names, "./tallo.lck");
            return names;
          };
          FaultFileSystem fs(PosixFileSystem());
          fs.FailAt(kind.call, nth, fault.err, fault.persistent);
          FixedClock clock(kDate);
          ::testing::internal::CaptureStderr();
          int status = testing::RunOnBoard(fs, board, clock);
          std::string err = ::testing::internal::GetCapturedStderr();
          EXPECT_EQ(board.Read("callers.log"), log);
          if (fs.Calls(kind.call) < nth) {
            // The run completed without reaching the fault.
            ASSERT_EQ(status, 0) << err;
            EXPECT_GT(nth, 1) << "the run never makes this call";
            EXPECT_EQ(board.Read("tallo.dat"), whole.count_file);
            EXPECT_EQ(board.Read(kBulletinFile), whole.bulletin);
            EXPECT_EQ(entries_left(), entries_before);
            break;
          }
          ++call_sites;
          EXPECT_EQ(status, fault.error);
          EXPECT_NE(err.find("Error " + std::to_string(status) + "  at pgm-ctr: "),
                    std::string::npos)
              << err;
          EXPECT_NE(err.find("\ntallo: "), std::string::npos) << err;
          // Saved is said only once the board's directory, the last one
          // synced, is on stable storage with the new count file in it.
          const bool synced = kind.call != Call::kSyncDirectory &&
                              fs.Calls(Call::kSyncDirectory) >= whole.directory_syncs;
          EXPECT_EQ(err.find("(the counts are saved)") != std::string::npos, synced) << err;
          bool saved = err.find("(the counts are saved)") != std::string::npos ||
                       err.find("(the new counts are in place") != std::string::npos;
          bool bulletin_new =
              saved ||
              err.find("(the bulletin is new, the counts are as they were)") != std::string::npos;
          after_commit += saved;
          EXPECT_EQ(board.Read("tallo.dat"), saved ? whole.count_file : start.count_file);
          EXPECT_EQ(board.Read(kBulletinFile), bulletin_new ? whole.bulletin : kOldBulletin);
          if (board.Exists("dnld.log")) {
            EXPECT_TRUE(whole.ranked_list.starts_with(board.Read("dnld.log")));
          }
          std::vector<std::string> entries = entries_left();
          entries.erase(std::remove(entries.begin(), entries.end(), "./dnld.log"), entries.end());
          if (entries != entries_before && fault.persistent && kind.call == Call::kRemove) {
            // A new file that could not be removed: the next run removes it.
            ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
            entries = entries_left();
          }
          EXPECT_EQ(entries, entries_before) << "a new file left behind";
        }
      }
    }
  }
  RecordProperty("call_sites", call_sites);
  std::printf("failing call sites: %d, %d of them after the commit\n", call_sites, after_commit);
  EXPECT_GT(call_sites, 200);
  EXPECT_GT(after_commit, 0);
}

// Where a board's names must be matched without regard to case and its
// directory cannot be listed, nothing is created before the run fails.
TEST(RunFaults, ADirectoryThatCannotBeListedFailsTheRunBeforeAnythingIsMade) {
  TempBoard board;
  board.Write("callers.log", testing::FaultBoardLog());
  FaultFileSystem fs(PosixFileSystem());
  fs.FailAt(Call::kList, 1, EACCES, true);
  FixedClock clock(kDate);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(testing::RunOnBoard(fs, board, clock), 75);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(board.Exists("tallo.dat"));
  EXPECT_FALSE(board.Exists("dnld.log"));
  EXPECT_FALSE(board.Exists("Tallo.txt"));
}

}  // namespace
}  // namespace tallo
