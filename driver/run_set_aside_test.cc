// Runs with --set-aside: the counted caller log renamed with the night's date
// and a new log of the same spelling, owner and mode in its place; what the
// board writes meanwhile moved into the new log, wherever it was written;
// refusals before counting; and each stage of the run's end failed in turn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/run.h"
#include "driver/write_refusal.h"
#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/count_model.h"
#include "testing/fault_file_system.h"
#include "testing/file_tree.h"
#include "testing/power_cut_file_system.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::FixedClock;
using testing::TempBoard;

constexpr char kDate[] = "12-25-2026";
constexpr char kDated[] = "callers.log-20261225";

const std::string kLog = testing::DownloadRounds({"A.ZIP", "B.ZIP"}, 3);
const std::string kCounts =
    CountRecordBytes(1, "tallo.$$$", "01-05-1989") + CountRecordBytes(4, "A.ZIP", "01-05-1989");
constexpr char kOldBulletin[] = "the bulletin of the night before\r\n";

// Records the board writes during a run, each its own.
std::string LateRecord(int n) {
  return testing::DownloadRecord("LATE" + std::to_string(n) + ".ZIP");
}

void Append(const TempBoard& board, const std::string& name, const std::string& bytes) {
  int fd = ::open(board.Path(name).c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

struct Night {
  int status = -1;
  std::string words;  // standard error
  std::vector<std::string> warnings;
};

Night RunSetAside(FileSystem& fs, const TempBoard& board, bool dry_run = false,
                  std::optional<std::uint32_t> run_user = std::nullopt) {
  FixedClock clock(kDate);
  RunState state(fs, clock);
  state.board_dir = board.dir();
  state.board_path = board.dir();
  state.aside.wanted = true;
  state.dry_run = dry_run;
  if (run_user) state.identity.uid = *run_user;
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  state.output_fd = null_fd;
  Night night;
  ::testing::internal::CaptureStderr();
  night.status = RunTallo(state);
  night.words = ::testing::internal::GetCapturedStderr();
  night.warnings = state.warnings;
  ::close(null_fd);
  return night;
}

TempBoard& PrepareBoard(TempBoard& board, const std::string& log_name = "callers.log") {
  board.Write(log_name, kLog);
  board.Write("tallo.dat", kCounts);
  board.Write("Tallo.txt", kOldBulletin);
  EXPECT_EQ(::chmod(board.Path(log_name).c_str(), 0640), 0);
  return board;
}

// The count file a whole run of kLog leaves.
std::string CountedOnce() {
  return testing::ModelCountFile(kCounts, testing::DownloadKeys(kLog),
                                 testing::DownloadKeys(kLog).size(), kDate);
}

TEST(RunSetAside, TheCountedLogIsSetAsideUnderItsOwnSpellingAndANewOneMade) {
  for (const char* spelling : {"callers.log", "CALLERS.LOG", "Callers.Log"}) {
    SCOPED_TRACE(spelling);
    TempBoard board;
    PrepareBoard(board, spelling);
    struct stat before;
    ASSERT_EQ(::stat(board.Path(spelling).c_str(), &before), 0);
    Night night = RunSetAside(PosixFileSystem(), board);
    ASSERT_EQ(night.status, 0) << night.words;
    const std::string dated = std::string(spelling) + "-20261225";
    EXPECT_EQ(board.Read(dated), kLog);
    EXPECT_EQ(board.Read(spelling), "");
    EXPECT_EQ(board.Read("tallo.dat"), CountedOnce());
    struct stat old_log, new_log;
    ASSERT_EQ(::stat(board.Path(dated).c_str(), &old_log), 0);
    ASSERT_EQ(::stat(board.Path(spelling).c_str(), &new_log), 0);
    EXPECT_EQ(old_log.st_ino, before.st_ino);  // renamed, never copied
    EXPECT_EQ(new_log.st_mode, before.st_mode);
    EXPECT_EQ(new_log.st_gid, before.st_gid);
    EXPECT_TRUE(testing::NewFilesIn(board.dir()).empty());
    EXPECT_FALSE(board.Exists("dnld.log"));
    // The next night counts the new log alone, and refuses a second set-aside
    // on the same date.
    Night again = RunSetAside(PosixFileSystem(), board);
    EXPECT_EQ(again.status, 58);
    EXPECT_NE(again.words.find(dated + " already exists"), std::string::npos) << again.words;
  }
}

TEST(RunSetAside, AnEmptyLogIsLeftInPlace) {
  TempBoard board;
  board.Write("callers.log", "");
  struct stat before;
  ASSERT_EQ(::stat(board.Path("callers.log").c_str(), &before), 0);
  Night dry = RunSetAside(PosixFileSystem(), board, /*dry_run=*/true);
  ASSERT_EQ(dry.status, 0) << dry.words;
  EXPECT_EQ(dry.warnings, std::vector<std::string>{"tallo: callers.log is empty: it would be left "
                                                   "in place, not set aside"});
  Night night = RunSetAside(PosixFileSystem(), board);
  ASSERT_EQ(night.status, 0) << night.words;
  struct stat after;
  ASSERT_EQ(::stat(board.Path("callers.log").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_FALSE(board.Exists(kDated));
  EXPECT_TRUE(testing::NewFilesIn(board.dir()).empty());
}

TEST(RunSetAside, WhatCannotBeSetAsideIsRefusedBeforeAnythingIsCounted) {
  const struct {
    const char* what;
    std::function<void(const TempBoard&)> prepare;
    int status;
    std::string words;
    bool dry_run;
    std::optional<std::uint32_t> run_user;
  } cases[] = {
      {"no caller log",
       [](const TempBoard& b) { ASSERT_EQ(::unlink(b.Path("callers.log").c_str()), 0); }, 53,
       "no caller log in " + std::string("%DIR%") +
           ", nothing counted or made; is it the "
           "board's directory?",
       false, std::nullopt},
      {"no caller log, a dry run",
       [](const TempBoard& b) { ASSERT_EQ(::unlink(b.Path("callers.log").c_str()), 0); }, 53,
       "no caller log in", true, std::nullopt},
      {"tonight's dated name taken", [](const TempBoard& b) { b.Write(kDated, "kept"); }, 58,
       std::string(kDated) + " already exists (set aside tonight already?): nothing counted, "
                             "callers.log stays for the next night",
       false, std::nullopt},
      {"tonight's dated name a dangling link",
       [](const TempBoard& b) { ASSERT_EQ(::symlink("gone", b.Path(kDated).c_str()), 0); }, 58,
       "already exists", false, std::nullopt},
      {"the log a link",
       [](const TempBoard& b) {
         ASSERT_EQ(::rename(b.Path("callers.log").c_str(), b.Path("real.log").c_str()), 0);
         ASSERT_EQ(::symlink("real.log", b.Path("callers.log").c_str()), 0);
       },
       64, "callers.log: a symbolic link, not a regular file", false, std::nullopt},
      {"the log another user's", [](const TempBoard&) {}, 75,
       "cannot give its new empty log to " + UserShown(::geteuid()), false,
       static_cast<std::uint32_t>(::geteuid() + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    PrepareBoard(board);
    c.prepare(board);
    testing::FileTree before = testing::ReadTree(board.dir());
    Night night = RunSetAside(PosixFileSystem(), board, c.dry_run, c.run_user);
    EXPECT_EQ(night.status, c.status) << night.words;
    std::string words = c.words;
    if (auto at = words.find("%DIR%"); at != std::string::npos) words.replace(at, 5, board.dir());
    EXPECT_NE(night.words.find(words), std::string::npos) << night.words;
    // The lock file, the one file a refused run may leave.
    EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(board.dir()), before), before);
  }
}

TEST(RunSetAside, ADryRunSaysWhatWouldBeSetAsideAndChangesNothing) {
  TempBoard board;
  PrepareBoard(board);
  testing::FileTree before = testing::ReadTree(board.dir());
  Night night = RunSetAside(PosixFileSystem(), board, /*dry_run=*/true);
  ASSERT_EQ(night.status, 0) << night.words;
  EXPECT_EQ(night.warnings, std::vector<std::string>{
                                "tallo: callers.log would be set aside as " + std::string(kDated) +
                                " (9 records), a new empty callers.log made in its place"});
  EXPECT_EQ(testing::ReadTree(board.dir()), before);
}

// The built program: -v tells what was set aside, and the list alone, which
// counts nothing, takes no --set-aside.
TEST(RunSetAside, TheProgramTellsWhatItSetAsideAndRefusesItWithTheListAlone) {
  TempBoard board;
  PrepareBoard(board);
  testing::Launch launch;
  launch.dir = board.dir();
  launch.args = {"--list", "--set-aside"};
  testing::Finished refused = testing::RunProgram(launch);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.errors.find("tallo: --set-aside sets aside the log a run counts; --list "
                                "counts nothing\n"),
            std::string::npos)
      << refused.errors;
  EXPECT_EQ(board.Read("callers.log"), kLog);
  launch.args = {"--set-aside", "-v"};
  testing::Finished run = testing::RunProgram(launch);
  ASSERT_EQ(run.status, 0) << run.errors;
  // The run's date, unless it began on the day before.
  char today[16];
  std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
  const std::string dated = std::string("callers.log-") + today;
  if (!board.Exists(dated)) GTEST_SKIP() << "the run and the test met midnight";
  EXPECT_NE(run.output.find("\ncallers.log set aside as " + dated +
                            " (9 records), a new empty callers.log made in its place\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(board.Read(dated), kLog);
}

// The file system's calls at the run's end, by what they act on: one of them
// made to fail, or preceded by what the board does at that moment.
enum class Method { kRename, kRenameNoReplace, kSync, kSyncDirectory, kTruncate, kRemove };

class EndOfRunFileSystem : public testing::FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;

  // The `nth` call of `method` whose name (a rename's target, a removal's
  // entry) is `name`, or any name when it is empty: `before` runs first, and
  // then the call fails with `err` unless it is 0.
  void At(Method method, std::string name, int nth, std::function<void()> before, int err = 0) {
    triggers_.push_back({method, std::move(name), nth, std::move(before), err, 0});
  }

  int RenameAt(int from_dir, const std::string& from, int to_dir, const std::string& to) override {
    if (int err = Fire(Method::kRename, to)) return -err;
    return FaultFileSystem::RenameAt(from_dir, from, to_dir, to);
  }
  int RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir,
                        const std::string& to) override {
    if (int err = Fire(Method::kRenameNoReplace, to)) return -err;
    return FaultFileSystem::RenameNoReplaceAt(from_dir, from, to_dir, to);
  }
  int Sync(int fd) override {
    if (int err = Fire(Method::kSync, "")) return -err;
    return FaultFileSystem::Sync(fd);
  }
  int SyncDirectory(int dir) override {
    if (int err = Fire(Method::kSyncDirectory, "")) return -err;
    return FaultFileSystem::SyncDirectory(dir);
  }
  int Truncate(int fd, std::int64_t length) override {
    if (int err = Fire(Method::kTruncate, "")) return -err;
    return FaultFileSystem::Truncate(fd, length);
  }
  int RemoveAt(int dir, const std::string& name) override {
    if (int err = Fire(Method::kRemove, name)) return -err;
    return FaultFileSystem::RemoveAt(dir, name);
  }

 private:
  struct Trigger {
    Method method;
    std::string name;
    int nth;
    std::function<void()> before;
    int err;
    int seen;
  };
  int Fire(Method method, const std::string& name) {
    int err = 0;
    for (Trigger& t : triggers_) {
      if (t.method != method || (!t.name.empty() && t.name != name) || ++t.seen != t.nth) continue;
      if (t.before) t.before();
      if (t.err != 0) err = t.err;
    }
    return err;
  }
  std::vector<Trigger> triggers_;
};

// Wherever the board writes during the run, and by whatever descriptor, its
// records end up in the new log, and the dated log holds what was counted.
TEST(RunSetAside, WhatTheBoardWritesDuringTheRunIsInTheNewLog) {
  const struct {
    const char* when;
    std::function<void(EndOfRunFileSystem&, const TempBoard&)> board_writes;
    int late_records = 1;
  } cases[] = {
      {"before the run's end, into the log",
       [](EndOfRunFileSystem& fs, const TempBoard& b) {
         fs.At(Method::kSync, "", 1, [&b] { Append(b, "callers.log", LateRecord(1)); });
       }},
      {"between the log's rename and the new log's, into the dated log",
       [](EndOfRunFileSystem& fs, const TempBoard& b) {
         fs.At(Method::kRenameNoReplace, "callers.log", 1,
               [&b] { Append(b, kDated, LateRecord(1)); });
       }},
      {"before and after the directory's sync, by a descriptor opened before the rename",
       [](EndOfRunFileSystem& fs, const TempBoard& b) {
         fs.At(Method::kSync, "", 1, [&b] { Append(b, "callers.log", LateRecord(1)); });
         fs.At(Method::kSyncDirectory, "", 2, [&b] { Append(b, kDated, LateRecord(2)); });
       },
       2},
      {"while the moved records are synced, just before the cut, by such a descriptor",
       [](EndOfRunFileSystem& fs, const TempBoard& b) {
         fs.At(Method::kSync, "", 3, [&b] { Append(b, kDated, LateRecord(1)); });
       }},
      {"just after the dated log's cut, by such a descriptor",
       [](EndOfRunFileSystem& fs, const TempBoard& b) {
         // The syncs: the bulletin, the count file, the new log, the dated log.
         fs.At(Method::kSync, "", 4, [&b] { Append(b, kDated, LateRecord(1)); });
       }},
      {"a log of the board's own, made between the two renames",
       [](EndOfRunFileSystem& fs, const TempBoard& b) {
         fs.At(Method::kSync, "", 1, [&b] { Append(b, "callers.log", LateRecord(1)); });
         fs.At(Method::kRenameNoReplace, "callers.log", 1,
               [&b] { Append(b, "callers.log", LateRecord(2)); });
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    TempBoard board;
    PrepareBoard(board);
    EndOfRunFileSystem fs(PosixFileSystem());
    c.board_writes(fs, board);
    Night night = RunSetAside(fs, board);
    ASSERT_EQ(night.status, 0) << night.words;
    EXPECT_EQ(board.Read(kDated), kLog);
    EXPECT_EQ(board.Read("tallo.dat"), CountedOnce());
    std::string live = board.Read("callers.log");
    for (int n = 1; n <= 2; ++n) {
      // Each late record once, in the new log.
      std::size_t at = live.find(LateRecord(n));
      EXPECT_EQ(at != std::string::npos, n <= c.late_records) << n;
      if (at != std::string::npos) {
        EXPECT_EQ(live.find(LateRecord(n), at + 1), std::string::npos);
      }
    }
    EXPECT_EQ(live.size() % 80, 0u);
    EXPECT_TRUE(testing::NewFilesIn(board.dir()).empty());
  }
}

// A board that keeps writing into the old log long after the rename holds
// it open: the run stops waiting for it, says so, and loses nothing; what it
// moved stays in the dated log too, uncut.
TEST(RunSetAside, ABoardThatKeepsTheOldLogOpenIsToldOfAndLosesNothing) {
  TempBoard board;
  PrepareBoard(board);
  EndOfRunFileSystem fs(PosixFileSystem());
  std::atomic<bool> stop = false;
  std::atomic<int> written = 0;
  std::thread holder;
  fs.At(Method::kSyncDirectory, "", 2, [&] {
    holder = std::thread([&] {
      int fd = ::open(board.Path(kDated).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      for (int n = 0; fd >= 0 && !stop; ++n) {
        std::string record = LateRecord(n);
        if (::write(fd, record.data(), record.size()) != 80) break;
        written = n + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (fd >= 0) ::close(fd);
    });
  });
  Night night = RunSetAside(fs, board);
  stop = true;
  if (holder.joinable()) holder.join();
  ASSERT_EQ(night.status, 0) << night.words;
  ASSERT_EQ(night.warnings.size(), 1u);
  EXPECT_NE(night.warnings[0].find(std::string(kDated) + ": the board still writes into it"),
            std::string::npos)
      << night.warnings[0];
  const std::string dated = board.Read(kDated), live = board.Read("callers.log");
  EXPECT_TRUE(dated.starts_with(kLog));
  EXPECT_GT(written, 100);
  for (int n = 0; n < written; ++n) {
    EXPECT_NE(dated.find(LateRecord(n)), std::string::npos) << n;
  }
  EXPECT_TRUE(dated.substr(kLog.size()).starts_with(live));
  EXPECT_GT(live.size(), 0u);
}

// A record the board is in the middle of writing never begins the new log
// in two pieces, even when the run ends before it moved the rest: the new
// log holds whole records only, and the piece stays in the dated log.
TEST(RunSetAside, ARecordHalfWrittenIsNeverSplitAcrossTheLogs) {
  const std::string late = LateRecord(1);
  TempBoard board;
  PrepareBoard(board);
  EndOfRunFileSystem fs(PosixFileSystem());
  fs.At(Method::kSync, "", 1, [&] { Append(board, "callers.log", late + late.substr(0, 30)); });
  fs.At(Method::kSyncDirectory, "", 2, nullptr, EIO);
  Night night = RunSetAside(fs, board);
  EXPECT_EQ(night.status, 57) << night.words;
  EXPECT_EQ(board.Read("callers.log"), late);
  EXPECT_EQ(board.Read(kDated), kLog + late + late.substr(0, 30));
}

// Each stage of the run's end failed in turn: the status, the words that
// say what was done and what is left to do by hand, and the board as the
// words say it is. The board writes a record during every run.
TEST(RunSetAside, EachStageOfTheRunsEndFailsWithWordsForWhatItLeaves) {
  const std::string late = LateRecord(1);
  enum class Log { kInPlace, kAsideNoNewLog, kAsideUncut, kAside };
  const std::string kN = std::to_string(kLog.size()), kN1 = std::to_string(kLog.size() + 1);
  const struct {
    const char* stage;
    Method method;
    std::string name;
    int nth;
    std::string words;  // after the system's reason
    bool bulletin_new, counts_new;
    Log log;
  } cases[] = {
      {"new files written and synced", Method::kSync, "", 2, "", false, false, Log::kInPlace},
      {"bulletin renamed", Method::kRename, "Tallo.txt", 1, "", false, false, Log::kInPlace},
      {"bulletin's directory synced", Method::kSyncDirectory, "", 1,
       " (the bulletin is new, the counts are as they were)", true, false, Log::kInPlace},
      {"count file renamed", Method::kRename, "tallo.dat", 1,
       " (the bulletin is new, the counts are as they were)", true, false, Log::kInPlace},
      {"log renamed", Method::kRenameNoReplace, kDated, 1,
       " (the new counts are in place but perhaps not yet on stable storage; callers.log is "
       "counted but not set aside: rename it " +
           std::string(kDated) +
           " and make a new empty callers.log by hand before the next night, or its downloads "
           "are counted again)",
       true, true, Log::kInPlace},
      {"new log renamed", Method::kRenameNoReplace, "callers.log", 1,
       " (the new counts are in place but perhaps not yet on stable storage; callers.log is set "
       "aside as " +
           std::string(kDated) +
           ", but no new callers.log was made: make an empty callers.log "
           "with " +
           kDated + "'s owner and mode, append to it what " + kDated + " holds past its first " +
           kN + " bytes (tail -c +" + kN1 + " " + kDated + " >> callers.log), then cut " + kDated +
           " to " + kN + " bytes (truncate -s " + kN + " " + kDated + "))",
       true, true, Log::kAsideNoNewLog},
      {"directories synced", Method::kSyncDirectory, "", 2,
       " (the new counts are in place but perhaps not yet on stable storage; callers.log is set "
       "aside as " +
           std::string(kDated) + "; the records the board wrote during the run, past the first " +
           kN + " bytes of " + kDated +
           ", may not all be in the new callers.log yet: append those missing from it "
           "by hand, then cut " +
           kDated + " to " + kN + " bytes (truncate -s " + kN + " " + kDated + "))",
       true, true, Log::kAsideUncut},
      {"late records moved", Method::kTruncate, "", 1,
       " (the counts are saved; callers.log is set aside as " + std::string(kDated) +
           "; the records the board wrote during the run, past the first " + kN + " bytes of " +
           kDated +
           ", may not all be in the new callers.log yet: append those missing from it "
           "by hand, then cut " +
           kDated + " to " + kN + " bytes (truncate -s " + kN + " " + kDated + "))",
       true, true, Log::kAsideUncut},
      {"dnld.log removed", Method::kRemove, "dnld.log", 2, " (the counts are saved)", true, true,
       Log::kAside},
  };
  TempBoard whole;
  PrepareBoard(whole);
  ASSERT_EQ(RunSetAside(PosixFileSystem(), whole).status, 0);
  const std::string new_bulletin = whole.Read("Tallo.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    TempBoard board;
    PrepareBoard(board);
    EndOfRunFileSystem fs(PosixFileSystem());
    fs.At(Method::kSync, "", 1, [&] { Append(board, "callers.log", late); });
    fs.At(c.method, c.name, c.nth, nullptr, EIO);
    Night night = RunSetAside(fs, board);
    EXPECT_EQ(night.status, 57);
    EXPECT_NE(night.words.find("Input/output error" + c.words + "\n"), std::string::npos)
        << night.words;
    EXPECT_EQ(board.Read("Tallo.txt"), c.bulletin_new ? new_bulletin : kOldBulletin);
    EXPECT_EQ(board.Read("tallo.dat"), c.counts_new ? CountedOnce() : kCounts);
    switch (c.log) {
      case Log::kInPlace:
        EXPECT_EQ(board.Read("callers.log"), kLog + late);
        EXPECT_FALSE(board.Exists(kDated));
        break;
      case Log::kAsideNoNewLog:
        EXPECT_EQ(board.Read(kDated), kLog + late);
        EXPECT_FALSE(board.Exists("callers.log"));
        break;
      case Log::kAsideUncut:
        EXPECT_EQ(board.Read(kDated), kLog + late);
        EXPECT_EQ(board.Read("callers.log"), late);
        break;
      case Log::kAside:
        EXPECT_EQ(board.Read(kDated), kLog);
        EXPECT_EQ(board.Read("callers.log"), late);
        break;
    }
    EXPECT_TRUE(testing::NewFilesIn(board.dir()).empty());
  }
}

// After a run that reported success, a power cut leaves the count file, the
// dated log and the new log as the run left them: every rename and every
// byte moved is on stable storage by then.
TEST(RunSetAside, WhatASuccessLeavesSurvivesAPowerCut) {
  TempBoard board;
  PrepareBoard(board);
  testing::PowerCutFileSystem fs(PosixFileSystem());
  const std::string late = LateRecord(1);
  bool appended = false;
  fs.BeforeEachCall([&](testing::Call call) {
    if (call != testing::Call::kSync || appended) return;
    appended = true;
    Append(board, "callers.log", late);
  });
  Night night = RunSetAside(fs, board);
  ASSERT_EQ(night.status, 0) << night.words;
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"tallo.dat", CountedOnce()}, {kDated, kLog}, {"callers.log", late}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    std::vector<testing::SurvivingEntry> states = fs.SurvivingStates(board.dir(), file.name);
    ASSERT_FALSE(states.empty());
    for (const testing::SurvivingEntry& state : states) {
      EXPECT_TRUE(state.exists);
      ASSERT_TRUE(state.bytes.has_value()) << "not on stable storage";
      EXPECT_EQ(*state.bytes, file.bytes);
    }
  }
}

// In a board of root's whose log the board's user writes, the new log is
// that user's, in that user's group, with the old log's mode.
TEST(RunSetAside, ARunAsRootGivesTheNewLogToTheOldLogsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no file can be given to another user";
  TempBoard board;
  PrepareBoard(board);
  ASSERT_EQ(::chmod(board.dir().c_str(), 0755), 0);
  const uid_t owner = testing::UserIdsWithoutAccount(52000, 1).front();
  const gid_t group = testing::GroupIdsWithoutAccount(52000, 1).front();
  ASSERT_EQ(::chown(board.Path("callers.log").c_str(), owner, group), 0);
  ASSERT_EQ(::chmod(board.Path("callers.log").c_str(), 0620), 0);
  Night night = RunSetAside(PosixFileSystem(), board);
  ASSERT_EQ(night.status, 0) << night.words;
  struct stat new_log;
  ASSERT_EQ(::stat(board.Path("callers.log").c_str(), &new_log), 0);
  EXPECT_EQ(new_log.st_uid, owner);
  EXPECT_EQ(new_log.st_gid, group);
  EXPECT_EQ(new_log.st_mode & 07777, 0620u);
  EXPECT_EQ(board.Read(kDated), kLog);
}

}  // namespace
}  // namespace tallo
