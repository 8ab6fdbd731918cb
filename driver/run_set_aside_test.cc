// Runs with --set-aside: the counted caller log renamed with the night's date
// and a new log of the same spelling, owner and mode put in its place, no
// byte of either moved or cut; the night record, which lets every later run
// count each record once wherever the board wrote it; refusals before
// counting; and each stage of the run's end failed in turn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/accounts.h"
#include "driver/run.h"
#include "night/night_record.h"
#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/captured_run.h"
#include "testing/count_model.h"
#include "testing/fault_file_system.h"
#include "testing/file_tree.h"
#include "testing/night_tally.h"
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

// The date of the night `n` days after kDate, and its dated log's name.
std::string NightDate(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "12-%02d-2026", 25 + n);
  return text;
}
std::string DatedOn(int n) { return "callers.log-202612" + std::to_string(25 + n); }

// Records the board writes, each its own.
// How the warning of a dated log the board still writes into ends.
const std::string kFollowedWords =
    "the night record follows it for as long as it stands (restart the board after the night to "
    "have it write the new log)";

std::string LateRecord(int n) {
  return testing::DownloadRecord("LATE" + std::to_string(n) + ".ZIP");
}

void Append(const TempBoard& board, const std::string& name, const std::string& bytes) {
  board.Append(name, bytes);
}

struct Night {
  int status = -1;
  std::string words;  // standard error
  std::vector<std::string> warnings;
  std::vector<std::string> started;
  NightNumbers numbers;  // what the verbose line tells
};

struct NightOptions {
  bool dry_run = false;
  bool set_aside = true;
  std::optional<std::uint32_t> run_user;
  std::string date = kDate;
  bool stays_root = false;  // a run as root in a board of root's
};

Night RunNight(FileSystem& fs, const TempBoard& board, const NightOptions& options = {}) {
  FixedClock clock(options.date);
  RunState state(fs, clock);
  state.board_dir = board.dir();
  state.board_path = board.dir();
  if (options.set_aside) state.night.aside.step = SetAsideStep::kWanted;
  state.dry_run = options.dry_run;
  if (options.run_user) state.identity.uid = *options.run_user;
  state.identity.stays_root = options.stays_root;
  const testing::CapturedRun run = testing::RunCaptured(state);
  return {run.status, run.errors, state.warnings, state.started, state.numbers};
}

Night RunSetAside(FileSystem& fs, const TempBoard& board, bool dry_run = false,
                  std::optional<std::uint32_t> run_user = std::nullopt) {
  return RunNight(fs, board, {dry_run, true, run_user});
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

// How the board's counts stand against every download its logs hold.
testing::Tally TallyOfBoard(const TempBoard& board) {
  return testing::TallyOf(testing::CountsOf(board.Read("tallo.dat")),
                          testing::DownloadsInLogs({board.dir()}), testing::CountsOf(kCounts));
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

// No log tonight beside a night record: the words say the board makes its
// log anew only where the board's user may make files in its directory; a
// board of root's that only root may write is told to have one made.
TEST(RunSetAside, NoLogTonightSaysWhoMayMakeIt) {
  const std::string anew =
      "tallo: no callers.log tonight: nothing would be set aside (the board makes its log anew)";
  const std::string roots_alone =
      "tallo: no callers.log tonight: nothing would be set aside; only root may make files in "
      "the board's directory, so the board cannot make its log anew: make an empty callers.log "
      "with the owner the board writes it as";
  const struct {
    const char* board;
    bool stays_root;
    mode_t mode;
    const std::string& words;
  } cases[] = {
      {"the run's own", false, 0700, anew},
      {"root's alone, the run root", true, 0755, roots_alone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    if (c.stays_root && ::geteuid() != 0) continue;  // the board is root's only for root
    TempBoard board;
    PrepareBoard(board);
    ASSERT_EQ(RunSetAside(PosixFileSystem(), board).status, 0);
    ASSERT_EQ(::unlink(board.Path("callers.log").c_str()), 0);
    ASSERT_EQ(::chmod(board.dir().c_str(), c.mode), 0);
    NightOptions options;
    options.dry_run = true;
    options.stays_root = c.stays_root;
    options.date = NightDate(1);
    Night dry = RunNight(PosixFileSystem(), board, options);
    ASSERT_EQ(dry.status, 0) << dry.words;
    EXPECT_NE(std::find(dry.warnings.begin(), dry.warnings.end(), c.words), dry.warnings.end())
        << Joined(dry.warnings);
  }
}

// A dated log the record follows that the run may not read, or may not
// open for want of descriptors, stops every night: the words say it is a
// dated log the record follows, and what to do; the dry run ends the same,
// and nothing is counted.
TEST(RunSetAside, AFollowedDatedLogTheRunCannotOpenIsSaidAsSuch) {
  const struct {
    int error;
    int status;
    std::string words;
  } cases[] = {
      {EACCES, 75,
       std::string("tallo: ") + kDated +
           ": a dated log the night record follows, which this run may not read: nothing "
           "counted; give it back to the board's user"},
      {EMFILE, 67,
       std::string("tallo: too few file descriptors left to open ") + kDated +
           ", a dated log the night record follows (is ulimit -n set low?): nothing counted\n"},
  };
  struct Unopened final : testing::FaultFileSystem {
    Unopened(FileSystem& real, int error) : FaultFileSystem(real), error(error) {}
    int OpenAt(int dir, const std::string& name, OpenMode mode) override {
      if (name == kDated) return -error;
      return FaultFileSystem::OpenAt(dir, name, mode);
    }
    int error;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    TempBoard board;
    PrepareBoard(board);
    ASSERT_EQ(RunSetAside(PosixFileSystem(), board).status, 0);
    Append(board, kDated, LateRecord(1));
    Append(board, "callers.log", LateRecord(2));
    const testing::FileTree before = testing::ReadTree(board.dir());
    std::vector<Night> nights;
    for (bool dry_run : {true, false}) {
      Unopened fs(PosixFileSystem(), c.error);
      NightOptions options;
      options.dry_run = dry_run;
      options.date = NightDate(1);
      nights.push_back(RunNight(fs, board, options));
      EXPECT_EQ(nights.back().status, c.status) << nights.back().words;
      EXPECT_NE(nights.back().words.find(c.words), std::string::npos) << nights.back().words;
    }
    EXPECT_EQ(nights[0].words, nights[1].words);
    EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(board.dir()), before), before);
  }
}

// A new log a stopped night left: one with bytes in it is never taken for
// an empty new log, and stays; an empty one goes.
TEST(RunSetAside, OnlyAnEmptyStrayNewLogIsRemoved) {
  TempBoard board;
  PrepareBoard(board);
  board.Write(".tallo-new-0123456789ab.log", LateRecord(1));
  board.Write(".tallo-new-ba9876543210.log", "");
  const Night night = RunSetAside(PosixFileSystem(), board);
  ASSERT_EQ(night.status, 0) << night.words;
  EXPECT_EQ(night.warnings,
            std::vector<std::string>{
                "tallo: .tallo-new-0123456789ab.log: a caller log a stopped night put out of its "
                "place, which the night record in force does not know: left as it is; give it a "
                "dated name of its own (callers.log-YYYYMMDD) to keep it, or remove it"});
  EXPECT_EQ(testing::NewFilesIn(board.dir()),
            std::vector<std::string>{".tallo-new-0123456789ab.log"});
  EXPECT_EQ(board.Read(".tallo-new-0123456789ab.log"), LateRecord(1));
  EXPECT_EQ(board.Read(kDated), kLog);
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
    EXPECT_EQ(night.warnings, std::vector<std::string>{});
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
    // The record knows both: the dated log counted whole, the new one not at
    // all, and the count file they go with.
    std::optional<NightRecord> record = ParseNightRecord(board.Read("tallo.ngt"));
    ASSERT_TRUE(record.has_value());
    ASSERT_EQ(record->current.logs.size(), 2u);
    EXPECT_EQ(record->current.logs[0].name, dated);
    EXPECT_EQ(record->current.logs[0].inode, old_log.st_ino);
    EXPECT_EQ(record->current.logs[0].counted, static_cast<std::int64_t>(kLog.size()));
    EXPECT_EQ(record->current.logs[1].name, spelling);
    EXPECT_EQ(record->current.logs[1].inode, new_log.st_ino);
    EXPECT_EQ(record->current.logs[1].counted, 0);
    const std::string counts = board.Read("tallo.dat");
    EXPECT_EQ(record->current.counts_hash,
              ContentHash({reinterpret_cast<const std::uint8_t*>(counts.data()), counts.size()}));
    EXPECT_TRUE(testing::NewFilesIn(board.dir()).empty());
    EXPECT_FALSE(board.Exists("dnld.log"));
    // The next night on the same date is refused: its dated name is taken.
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
  EXPECT_TRUE(board.Exists("tallo.ngt"));
  EXPECT_TRUE(testing::NewFilesIn(board.dir()).empty());
}

// What cannot be set aside is refused before anything is counted, by the
// dry run as by the run; what can be is set aside by both alike.
TEST(RunSetAside, WhatCannotBeSetAsideIsRefusedBeforeAnythingIsCounted) {
  const std::uint32_t other_user = static_cast<std::uint32_t>(::geteuid() + 1);
  const struct {
    const char* what;
    std::function<void(const TempBoard&)> prepare;
    int status;
    std::string words;
    std::optional<std::uint32_t> run_user;
  } cases[] = {
      {"no caller log",
       [](const TempBoard& b) { ASSERT_EQ(::unlink(b.Path("callers.log").c_str()), 0); }, 53,
       "no caller log in %DIR%, nothing counted or made; is it the board's directory?",
       std::nullopt},
      {"tonight's dated name taken", [](const TempBoard& b) { b.Write(kDated, "kept"); }, 58,
       std::string(kDated) + " already exists (set aside tonight already?): nothing counted, "
                             "callers.log stays for the next night",
       std::nullopt},
      {"tonight's dated name a dangling link",
       [](const TempBoard& b) { ASSERT_EQ(::symlink("gone", b.Path(kDated).c_str()), 0); }, 58,
       "already exists", std::nullopt},
      {"the log a link",
       [](const TempBoard& b) {
         ASSERT_EQ(::rename(b.Path("callers.log").c_str(), b.Path("real.log").c_str()), 0);
         ASSERT_EQ(::symlink("real.log", b.Path("callers.log").c_str()), 0);
       },
       64, "callers.log: a symbolic link, not a regular file", std::nullopt},
      {"the log another user's", [](const TempBoard&) {}, 75,
       "callers.log: owned by " + UserShown(::geteuid()) + ", not by " + UserShown(other_user) +
           ", who counts this board: its new empty log could not be given to " +
           UserShown(::geteuid()),
       other_user},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool dry_run : {true, false}) {
      TempBoard board;
      PrepareBoard(board);
      c.prepare(board);
      testing::FileTree before = testing::ReadTree(board.dir());
      Night night = RunSetAside(PosixFileSystem(), board, dry_run, c.run_user);
      std::string words = c.words;
      if (auto at = words.find("%DIR%"); at != std::string::npos) words.replace(at, 5, board.dir());
      // The dry run refuses as the run does.
      EXPECT_EQ(night.status, c.status) << night.words;
      EXPECT_NE(night.words.find(words), std::string::npos) << night.words;
      // The lock file, the one file a refused run may leave.
      EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(board.dir()), before), before);
    }
  }
}

// A log in a group the run's user is not in: its new log could not keep
// that group. The dry run and the run are refused alike, both before
// counting.
TEST(RunSetAside, ALogInAGroupTheRunMayNotGiveIsRefusedBeforeCounting) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no file can be given another group";
  const std::uint32_t run_user = testing::UserIdsWithoutAccount(52100, 1).front();
  const gid_t other_group = testing::GroupIdsWithoutAccount(52100, 1).front();
  const std::string words = "tallo: callers.log: in the group " + GroupShown(other_group) +
                            ", which " + UserShown(run_user) +
                            " is not in: its new file could not keep that group";
  for (bool dry_run : {true, false}) {
    TempBoard board;
    PrepareBoard(board);
    ASSERT_EQ(::chown(board.Path("callers.log").c_str(), run_user, other_group), 0);
    testing::FileTree before = testing::ReadTree(board.dir());
    Night night = RunSetAside(PosixFileSystem(), board, dry_run, run_user);
    EXPECT_EQ(night.status, 75) << night.words;
    EXPECT_NE(night.words.find(words), std::string::npos) << night.words;
    EXPECT_TRUE(night.words.ends_with("; nothing counted, callers.log stays for the next night\n"))
        << night.words;
    EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(board.dir()), before), before);
  }
}

// A read-only log is counted, and set aside as any other: its new log has
// its mode, and the dry run says so beforehand.
TEST(RunSetAside, AReadOnlyLogIsSetAsideAsTheDryRunSays) {
  for (std::uint32_t mode : {0444u, 0440u}) {
    TempBoard board;
    PrepareBoard(board);
    ASSERT_EQ(::chmod(board.Path("callers.log").c_str(), mode), 0);
    Night dry = RunSetAside(PosixFileSystem(), board, /*dry_run=*/true);
    ASSERT_EQ(dry.status, 0) << dry.words;
    EXPECT_NE(Joined(dry.warnings).find("callers.log would be set aside as " + std::string(kDated)),
              std::string::npos)
        << Joined(dry.warnings);
    Night night = RunSetAside(PosixFileSystem(), board);
    ASSERT_EQ(night.status, 0) << night.words;
    EXPECT_EQ(board.Read(kDated), kLog);
    struct stat new_log;
    ASSERT_EQ(::stat(board.Path("callers.log").c_str(), &new_log), 0);
    EXPECT_EQ(new_log.st_mode & 07777, mode);
    EXPECT_FALSE(board.Exists("dnld.log"));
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
  EXPECT_EQ(night.started, std::vector<std::string>{"callers.log would be counted from its start"});
  EXPECT_EQ(testing::ReadTree(board.dir()), before);
}

// The built program: -v tells where each log was counted from and what was
// set aside, and the list alone, which counts nothing, takes no --set-aside.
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
  // The dated name is the run's date: the date before the run or after it.
  auto dated_now = [] {
    char today[16];
    std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
    return std::string("callers.log-") + today;
  };
  const std::string before = dated_now();
  launch.args = {"--set-aside", "-v"};
  testing::Finished run = testing::RunProgram(launch);
  const std::string after = dated_now();
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string dated = board.Exists(before) ? before : after;
  EXPECT_EQ(run.output,
            "callers.log counted from its start\n"
            "9 records read, 6 downloads counted, 1 new file, 2 files in all, "
            "bulletin written to Tallo.txt\n"
            "callers.log set aside as " +
                dated + " (9 records), a new empty callers.log made in its place\n");
  EXPECT_EQ(board.Read(dated), kLog);
  // A dry run of the board, which keeps a record now, says on standard
  // error where it would count from, beside its bulletin: the dated log
  // the board wrote into since, and the live log.
  Append(board, dated, LateRecord(1));
  launch.args = {"-n"};
  testing::Finished dry = testing::RunProgram(launch);
  ASSERT_EQ(dry.status, 0) << dry.errors;
  EXPECT_EQ(dry.errors, "tallo: " + dated +
                            ": the board still writes into it, through a descriptor it opened "
                            "before the log was set aside (1 record would be counted from it by "
                            "this run); " +
                            kFollowedWords + "\ntallo: " + dated +
                            " would be counted from record 10\n"
                            "tallo: callers.log would be counted from its start\n");
}

// What the board writes into a dated log through a descriptor it opened
// before the set-aside is counted by the nights after, whole records only,
// each once; each night that finds it still written says so; the first
// night that finds it as the night before left it follows it no more.
TEST(RunSetAside, WhatTheBoardWritesIntoTheDatedLogIsCountedOnceByTheNightsAfter) {
  TempBoard board;
  PrepareBoard(board);
  ASSERT_EQ(RunSetAside(PosixFileSystem(), board).status, 0);
  const std::string late = LateRecord(1);
  // Two records and the head of a third, a board's write cut in two.
  Append(board, kDated, LateRecord(2) + LateRecord(3) + late.substr(0, 30));
  Append(board, "callers.log", LateRecord(4));
  const struct {
    std::function<void()> board_writes;
    std::vector<std::string> warnings;
    std::vector<std::string> started;
  } nights[] = {
      {[] {},
       {"tallo: " + std::string(kDated) +
        ": the board still writes into it, through a descriptor it opened before the log was set "
        "aside (2 records counted from it by this run); " +
        kFollowedWords},
       {std::string(kDated) + " counted from record 10", "callers.log counted from its start"}},
      {[&] { Append(board, kDated, late.substr(30)); },
       {"tallo: " + std::string(kDated) +
        ": the board still writes into it, through a descriptor it opened before the log was set "
        "aside (1 record counted from it by this run); " +
        kFollowedWords},
       {std::string(kDated) + " counted from record 12", "callers.log counted from its start"}},
      // Quiet: every dated log followed still, nothing in them to count.
      {[] {}, {}, {"callers.log counted from its start"}},
      {[] {}, {}, {"callers.log counted from its start"}},
  };
  int n = 0;
  for (const auto& night : nights) {
    ++n;
    SCOPED_TRACE("night " + std::to_string(n));
    night.board_writes();
    Night run = RunNight(PosixFileSystem(), board, {false, true, std::nullopt, NightDate(n)});
    ASSERT_EQ(run.status, 0) << run.words;
    EXPECT_EQ(run.warnings, night.warnings);
    EXPECT_EQ(run.started, night.started);
    testing::Tally tally = TallyOfBoard(board);
    EXPECT_EQ(tally.twice, 0);
    EXPECT_EQ(tally.never, 0);
  }
  EXPECT_EQ(board.Read(kDated), kLog + LateRecord(2) + LateRecord(3) + late);
}

// A run by hand between nights counts only what the night left, and moves
// the record on: the next night counts only what came after it. So does a
// dry run's preview, which counts nothing.
TEST(RunSetAside, ARunByHandBetweenNightsCountsNothingTwice) {
  TempBoard board;
  PrepareBoard(board);
  ASSERT_EQ(RunSetAside(PosixFileSystem(), board).status, 0);
  Append(board, "callers.log", LateRecord(1) + LateRecord(2));
  Append(board, kDated, LateRecord(3));
  NightOptions by_hand{false, false, std::nullopt, NightDate(1)};
  Night preview = RunNight(PosixFileSystem(), board, {true, false, std::nullopt, NightDate(1)});
  ASSERT_EQ(preview.status, 0) << preview.words;
  EXPECT_EQ(preview.started,
            (std::vector<std::string>{std::string(kDated) + " would be counted from record 10",
                                      "callers.log would be counted from its start"}));
  Night hand = RunNight(PosixFileSystem(), board, by_hand);
  ASSERT_EQ(hand.status, 0) << hand.words;
  EXPECT_FALSE(board.Exists(DatedOn(1)));
  Append(board, "callers.log", LateRecord(4));
  Night again = RunNight(PosixFileSystem(), board, by_hand);
  ASSERT_EQ(again.status, 0) << again.words;
  // The dated log, as the run by hand left it, has nothing to count.
  EXPECT_EQ(again.started, (std::vector<std::string>{"callers.log counted from record 3"}));
  Night night = RunNight(PosixFileSystem(), board, {false, true, std::nullopt, NightDate(2)});
  ASSERT_EQ(night.status, 0) << night.words;
  // The board wrote nothing into the dated log since the run by hand that
  // told of it: the night says nothing of it.
  EXPECT_EQ(night.warnings, std::vector<std::string>{});
  testing::Tally tally = TallyOfBoard(board);
  EXPECT_EQ(tally.twice, 0);
  EXPECT_EQ(tally.never, 0);
  EXPECT_EQ(tally.counted, 10);
}

// Rewrites the marks in force of the board's record, whole and checked, as
// a hand that knows its format would.
void RewriteMarks(const TempBoard& board, const std::function<void(NightMarks&)>& change) {
  std::optional<NightRecord> record = ParseNightRecord(board.Read("tallo.ngt"));
  ASSERT_TRUE(record.has_value());
  change(record->current);
  board.Write("tallo.ngt", NightRecordText(*record));
}

// A record that is missing, damaged, of another count file, or of a log
// replaced since, is said in one line, and the log counted from its start:
// nothing is lost, and the record is made anew.
TEST(RunSetAside, ARecordThatCannotBeTrustedIsSaidAndNothingIsLost) {
  const struct {
    const char* what;
    std::function<void(const TempBoard&)> damage;
    std::string words;
  } cases[] = {
      {"deleted", [](const TempBoard& b) { ASSERT_EQ(::unlink(b.Path("tallo.ngt").c_str()), 0); },
       "tallo: no night record (tallo.ngt) beside the dated logs of callers.log: callers.log "
       "counted from its start, so the downloads a run by hand counted of it since the last "
       "night are counted again, and none the board wrote into a dated log since is counted; to "
       "avoid it, put tallo.ngt back beside the count file from the backup made with it (the "
       "record is made anew)"},
      {"cut short",
       [](const TempBoard& b) {
         const std::string text = b.Read("tallo.ngt");
         b.Write("tallo.ngt", text.substr(0, text.size() - 5));
       },
       "tallo: tallo.ngt: not a night record tallo could have written (damaged?): every caller "
       "log counted from its start, and the record made anew"},
      {"one byte changed",
       [](const TempBoard& b) {
         std::string text = b.Read("tallo.ngt");
         text[text.find("\nlog ") + 5] ^= 1;
         b.Write("tallo.ngt", text);
       },
       "tallo: tallo.ngt: not a night record tallo could have written (damaged?)"},
      // Whole records, but of marks tallo never writes: one inside a
      // record, one of a file that is no log, two of one log.
      {"a mark inside a record",
       [](const TempBoard& b) {
         RewriteMarks(b, [](NightMarks& m) { m.logs.back().counted = 40; });
       },
       "tallo: tallo.ngt: not a night record tallo could have written (damaged?): every caller "
       "log counted from its start, and the record made anew"},
      {"a mark of the count file",
       [](const TempBoard& b) {
         RewriteMarks(b, [](NightMarks& m) { m.logs.back().name = "tallo.dat"; });
       },
       "tallo: tallo.ngt: not a night record tallo could have written (damaged?)"},
      {"two marks of one log",
       [](const TempBoard& b) {
         RewriteMarks(b, [](NightMarks& m) { m.logs.push_back(m.logs.back()); });
       },
       "tallo: tallo.ngt: not a night record tallo could have written (damaged?)"},
      {"the count file restored from another day",
       [](const TempBoard& b) { b.Write("tallo.dat", b.Read("tallo.dat") + "x"); },
       "tallo: tallo.ngt: the night record of another count file (was it replaced?): every caller "
       "log counted from its start, and the record made anew"},
      {"the log replaced by another",
       [](const TempBoard& b) {
         b.Write("other", LateRecord(9));
         ASSERT_EQ(::rename(b.Path("other").c_str(), b.Path("callers.log").c_str()), 0);
       },
       "tallo: callers.log: not the log the night record counted 1 record of (was it "
       "replaced?): counted from its start"},
      {"the log cut",
       [](const TempBoard& b) { ASSERT_EQ(::truncate(b.Path("callers.log").c_str(), 0), 0); },
       "tallo: callers.log: shorter than, or changed within, the 1 record the night record "
       "counted of it: counted again from its start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    PrepareBoard(board);
    ASSERT_EQ(RunSetAside(PosixFileSystem(), board).status, 0);
    // A run by hand counts a record of the new log, so the record holds a
    // counted length for it.
    Append(board, "callers.log", LateRecord(1));
    ASSERT_EQ(RunNight(PosixFileSystem(), board, {false, false, std::nullopt, NightDate(1)}).status,
              0);
    c.damage(board);
    Append(board, "callers.log", LateRecord(2));
    Night night = RunNight(PosixFileSystem(), board, {false, true, std::nullopt, NightDate(2)});
    ASSERT_EQ(night.status, 0) << night.words;
    ASSERT_EQ(night.warnings.size(), 1u) << Joined(night.warnings);
    EXPECT_NE(night.warnings[0].find(c.words), std::string::npos) << night.warnings[0];
    // Every record of the live log is counted since the damage: none lost.
    std::map<std::string, long> after = testing::CountsOf(board.Read("tallo.dat"));
    EXPECT_GE(after[testing::DownloadKeys(LateRecord(2))[0]], 1);
    EXPECT_TRUE(ParseNightRecord(board.Read("tallo.ngt")).has_value());
    // The night after trusts the record it made.
    Night next = RunNight(PosixFileSystem(), board, {false, true, std::nullopt, NightDate(3)});
    ASSERT_EQ(next.status, 0) << next.words;
    EXPECT_EQ(next.warnings, std::vector<std::string>{});
    EXPECT_EQ(testing::CountsOf(board.Read("tallo.dat")), after);
  }
}

// A board that crashed in the middle of a line leaves a piece of a record
// at its log's end: the set-aside keeps it in the dated log, the new log
// starts clean, and no later night is refused or misreads a record.
TEST(RunSetAside, APieceOfARecordAtTheLogsEndStaysInTheDatedLog) {
  TempBoard board;
  PrepareBoard(board);
  const std::string piece = LateRecord(1).substr(0, 30);
  Append(board, "callers.log", piece);
  ASSERT_EQ(RunSetAside(PosixFileSystem(), board).status, 0);
  EXPECT_EQ(board.Read(kDated), kLog + piece);
  EXPECT_EQ(board.Read("callers.log"), "");
  for (int n = 1; n <= 2; ++n) {
    Append(board, "callers.log", LateRecord(n + 1));
    Night night = RunNight(PosixFileSystem(), board, {false, true, std::nullopt, NightDate(n)});
    ASSERT_EQ(night.status, 0) << night.words;
    EXPECT_EQ(board.Read(DatedOn(n)), LateRecord(n + 1));
  }
  testing::Tally tally = TallyOfBoard(board);
  EXPECT_EQ(tally.twice, 0);
  EXPECT_EQ(tally.never, 0);
}

// The file system's calls at the run's end, by what they act on: one of them
// made to fail, or preceded by what the board does at that moment.
enum class Method { kRename, kRenameNoReplace, kExchange, kSync, kSyncDirectory, kRemove };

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
  // A file system that cannot exchange two names, where `no_exchange`.
  int ExchangeAt(int dir, const std::string& a, const std::string& b) override {
    if (no_exchange) return -EINVAL;
    if (int err = Fire(Method::kExchange, b)) return -err;
    return FaultFileSystem::ExchangeAt(dir, a, b);
  }
  int Sync(int fd) override {
    if (int err = Fire(Method::kSync, "")) return -err;
    return FaultFileSystem::Sync(fd);
  }
  int SyncDirectory(int dir) override {
    if (int err = Fire(Method::kSyncDirectory, "")) return -err;
    return FaultFileSystem::SyncDirectory(dir);
  }
  int RemoveAt(int dir, const std::string& name) override {
    if (int err = Fire(Method::kRemove, name)) return -err;
    return FaultFileSystem::RemoveAt(dir, name);
  }

  bool no_exchange = false;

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

// Wherever the board writes during the run's end, by its log's name or
// through a descriptor opened before the rename, and whatever it makes
// there: each record stands in one log, whole, and the nights after count
// it once. Where the file system cannot exchange two names, a log the board
// made between the two renames is the live log.
TEST(RunSetAside, WhatTheBoardWritesDuringTheRunIsCountedOnceByTheNextNight) {
  const struct {
    const char* when;
    std::function<void(EndOfRunFileSystem&, const TempBoard&)> board_writes;
    std::string live;  // the live log once the night is over
    std::vector<std::string> next_warnings;
    bool no_exchange = false;  // on a file system that cannot exchange two names
  } cases[] = {
      {"before the run's end, into the log",
       [](EndOfRunFileSystem& fs, const TempBoard& b) {
         fs.At(Method::kSync, "", 1, [&b] { Append(b, "callers.log", LateRecord(1)); });
       },
       "",
       {}},
      {"between the exchange and the dated name, into the new log",
       [](EndOfRunFileSystem& fs, const TempBoard& b) {
         fs.At(Method::kRenameNoReplace, kDated, 1,
               [&b] { Append(b, "callers.log", LateRecord(2)); });
       },
       LateRecord(2),
       {}},
      {"between the log's rename and the new log's, into the dated log",
       [](EndOfRunFileSystem& fs, const TempBoard& b) {
         fs.At(Method::kRenameNoReplace, "callers.log", 1,
               [&b] { Append(b, kDated, LateRecord(1)); });
       },
       "",
       {},
       true},
      {"a log of the board's own, made between the two renames",
       [](EndOfRunFileSystem& fs, const TempBoard& b) {
         fs.At(Method::kRenameNoReplace, "callers.log", 1,
               [&b] { Append(b, "callers.log", LateRecord(2)); });
       },
       LateRecord(2),
       {},
       true},
      {"the head of a record into the log, its tail after the rename through that descriptor",
       [](EndOfRunFileSystem& fs, const TempBoard& b) {
         fs.At(Method::kSync, "", 1,
               [&b] { Append(b, "callers.log", LateRecord(1).substr(0, 40)); });
         fs.At(Method::kSyncDirectory, "", 3,
               [&b] { Append(b, kDated, LateRecord(1).substr(40)); });
       },
       "",
       {"tallo: " + std::string(kDated) +
        ": the board still writes into it, through a "
        "descriptor it opened before the log was set aside (1 record counted from it by this "
        "run); " +
        kFollowedWords}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    TempBoard board;
    PrepareBoard(board);
    EndOfRunFileSystem fs(PosixFileSystem());
    fs.no_exchange = c.no_exchange;
    c.board_writes(fs, board);
    Night night = RunSetAside(fs, board);
    ASSERT_EQ(night.status, 0) << night.words;
    EXPECT_EQ(board.Read("tallo.dat"), CountedOnce());
    EXPECT_EQ(board.Read("callers.log"), c.live);
    EXPECT_TRUE(board.Read(kDated).starts_with(kLog));
    EXPECT_EQ(board.Read(kDated).size() % 80, 0u);
    EXPECT_TRUE(testing::NewFilesIn(board.dir()).empty());
    Night next = RunNight(PosixFileSystem(), board, {false, true, std::nullopt, NightDate(1)});
    ASSERT_EQ(next.status, 0) << next.words;
    EXPECT_EQ(next.warnings, c.next_warnings);
    testing::Tally tally = TallyOfBoard(board);
    EXPECT_EQ(tally.twice, 0);
    EXPECT_EQ(tally.never, 0);
  }
}

// Each stage of the run's end failed in turn: the status, the words that
// say what was done, and the board as the words say it is; and whatever
// was left, the next night counts every record once, with nothing to do
// by hand. The board writes a record during every run.
TEST(RunSetAside, EachStageOfTheRunsEndFailsWithWordsAndTheNextNightMendsIt) {
  const std::string late = LateRecord(1);
  // The counted log in its place, under the new log's name (the new log in
  // its place), set aside with no log in its place, set aside.
  enum class Log { kInPlace, kOutOfPlace, kAsideNoNewLog, kAside };
  const std::string in_place =
      " (the new counts are in place but perhaps not yet on stable "
      "storage";
  const struct {
    const char* stage;
    Method method;
    std::string name;
    int nth;
    int location;       // the place number the error report gives
    std::string words;  // after the system's reason
    bool bulletin_new, counts_new;
    Log log;
    // The next night tells of the record the board wrote by the log's name
    // before the rename as if written later: the record never learnt the
    // dated log's length at the rename.
    bool next_warned = false;
    bool no_exchange = false;  // on a file system that cannot exchange two names
  } cases[] = {
      {"bulletin synced", Method::kSync, "", 1, 1111, "", false, false, Log::kInPlace},
      {"count file written and synced", Method::kSync, "", 2, 1109, "", false, false,
       Log::kInPlace},
      {"new log made", Method::kSync, "", 3, 1184, "", false, false, Log::kInPlace},
      {"night record written and synced", Method::kSync, "", 4, 7105, "", false, false,
       Log::kInPlace},
      {"bulletin renamed", Method::kRename, "Tallo.txt", 1, 1125, "", false, false, Log::kInPlace},
      {"bulletin's directory synced", Method::kSyncDirectory, "", 1, 1120,
       " (the bulletin is new, the counts are as they were)", true, false, Log::kInPlace},
      {"night record renamed", Method::kRename, "tallo.ngt", 1, 7106,
       " (the bulletin is new, the counts are as they were)", true, false, Log::kInPlace},
      {"night record synced", Method::kSyncDirectory, "", 2, 1178,
       " (the bulletin is new, the counts are as they were)", true, false, Log::kInPlace},
      {"count file renamed", Method::kRename, "tallo.dat", 1, 1126,
       " (the bulletin is new, the counts are as they were)", true, false, Log::kInPlace},
      {"logs exchanged", Method::kExchange, "callers.log", 1, 7501,
       in_place + "; callers.log is counted but not set aside: the night record holds how far, "
                  "and the next night counts only what follows)",
       true, true, Log::kInPlace},
      // The next night says once that it gave the log its dated name.
      {"log given its dated name", Method::kRenameNoReplace, kDated, 1, 1185,
       in_place +
           "; a new empty callers.log is in place, and the log counted is NEW: the next "
           "run gives it its dated name, " +
           kDated + ")",
       true, true, Log::kOutOfPlace, true},
      {"log renamed, without an exchange", Method::kRenameNoReplace, kDated, 1, 1185,
       in_place + "; callers.log is counted but not set aside: the night record holds how far, "
                  "and the next night counts only what follows)",
       true, true, Log::kInPlace, false, true},
      {"new log renamed, without an exchange", Method::kRenameNoReplace, "callers.log", 1, 1186,
       in_place + "; callers.log is set aside as " + kDated +
           ", but no new callers.log was put in its place: the board makes its own, or make an "
           "empty one with " +
           kDated + "'s owner and mode)",
       true, true, Log::kAsideNoNewLog, true, true},
      {"night record brought up to date", Method::kRename, "tallo.ngt", 2, 7108, in_place + ")",
       true, true, Log::kAside, true},
      {"directories synced", Method::kSyncDirectory, "", 3, 1119, in_place + ")", true, true,
       Log::kAside},
      {"dnld.log removed", Method::kRemove, "dnld.log", 2, 1116, " (the counts are saved)", true,
       true, Log::kAside},
  };
  // Each stage its own place number.
  std::set<int> numbers;
  for (const auto& c : cases) {
    EXPECT_TRUE(numbers.insert(c.location).second || c.no_exchange) << c.location;
  }
  TempBoard whole;
  PrepareBoard(whole);
  ASSERT_EQ(RunSetAside(PosixFileSystem(), whole).status, 0);
  const std::string new_bulletin = whole.Read("Tallo.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    TempBoard board;
    PrepareBoard(board);
    EndOfRunFileSystem fs(PosixFileSystem());
    fs.no_exchange = c.no_exchange;
    // Written by the log's name before the rename: the dated log's length
    // at the rename is not the one counted, and the record is made anew.
    fs.At(Method::kSync, "", 1, [&] { Append(board, "callers.log", late); });
    fs.At(c.method, c.name, c.nth, nullptr, EIO);
    Night night = RunSetAside(fs, board);
    EXPECT_EQ(night.status, 57);
    EXPECT_TRUE(
        night.words.starts_with("Error 57  at pgm-ctr: " + std::to_string(c.location) + " \n"))
        << night.words;
    const std::vector<std::string> left = testing::NewFilesIn(board.dir());
    std::string words = c.words;
    if (c.log == Log::kOutOfPlace && left.size() == 1) words.replace(words.find("NEW"), 3, left[0]);
    EXPECT_NE(night.words.find("Input/output error" + words + "\n"), std::string::npos)
        << night.words;
    EXPECT_EQ(board.Read("Tallo.txt"), c.bulletin_new ? new_bulletin : kOldBulletin);
    EXPECT_EQ(board.Read("tallo.dat"), c.counts_new ? CountedOnce() : kCounts);
    switch (c.log) {
      case Log::kInPlace:
        EXPECT_EQ(board.Read("callers.log"), kLog + late);
        EXPECT_FALSE(board.Exists(kDated));
        break;
      case Log::kOutOfPlace:
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(board.Read(left[0]), kLog + late);
        EXPECT_EQ(board.Read("callers.log"), "");
        EXPECT_FALSE(board.Exists(kDated));
        break;
      case Log::kAsideNoNewLog:
        EXPECT_EQ(board.Read(kDated), kLog + late);
        EXPECT_FALSE(board.Exists("callers.log"));
        break;
      case Log::kAside:
        EXPECT_EQ(board.Read(kDated), kLog + late);
        EXPECT_EQ(board.Read("callers.log"), "");
        break;
    }
    EXPECT_EQ(left.empty(), c.log != Log::kOutOfPlace);
    // The next night finishes what was left: every record counted once.
    Append(board, "callers.log", LateRecord(2));
    Night next = RunNight(PosixFileSystem(), board, {false, true, std::nullopt, NightDate(1)});
    ASSERT_EQ(next.status, 0) << next.words;
    EXPECT_EQ(next.warnings.size(), c.next_warned ? 1u : 0u) << Joined(next.warnings);
    if (c.log == Log::kOutOfPlace && !next.warnings.empty()) {
      EXPECT_EQ(next.warnings[0], "tallo: " + left[0] +
                                      ": the log a stopped night counted and put out of its "
                                      "place, given its dated name, " +
                                      kDated);
      EXPECT_EQ(board.Read(kDated), kLog + late);
    }
    EXPECT_TRUE(testing::NewFilesIn(board.dir()).empty());
    testing::Tally tally = TallyOfBoard(board);
    EXPECT_EQ(tally.twice, 0);
    EXPECT_EQ(tally.never, 0);
    EXPECT_EQ(tally.downloads, 8);
  }
}

// The dry run and the night of the day after kDate on `board` are refused
// alike, with `status` and `words`, changing nothing.
void ExpectBothRefused(const TempBoard& board, int status, const std::string& words) {
  const testing::FileTree before = testing::ReadTree(board.dir());
  std::vector<Night> refused;
  for (bool dry_run : {true, false}) {
    refused.push_back(
        RunNight(PosixFileSystem(), board, {dry_run, true, std::nullopt, NightDate(1)}));
    EXPECT_EQ(refused.back().status, status) << refused.back().words;
    EXPECT_NE(refused.back().words.find(words), std::string::npos) << refused.back().words;
  }
  EXPECT_EQ(refused[0].words, refused[1].words);
  EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(board.dir()), before), before);
}

// A night stopped between the exchange of the logs and the counted log's
// dated name leaves it under the new log's name. A dry run after it says a
// run would give it its dated name and counts exactly what the night then
// counts, the records the board wrote into it since among them. Where
// another file has taken the dated name meanwhile, the dry run and the
// night are refused alike before counting, and so where the log is made
// immutable; the next night after the sysop's mend counts every record once.
TEST(RunSetAside, ANightStoppedBeforeTheDatedNameIsFinishedAsTheDryRunSays) {
  // Sets the inode flags of `path` to `flags`: "" or why it could not.
  auto set_flags = [](const std::string& path, int flags) -> std::string {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    int rc = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    std::string why = rc == 0 ? "" : std::strerror(errno);
    ::close(fd);
    return why;
  };
  for (const char* kind : {"the dated name free", "the dated name taken", "the log immutable"}) {
    SCOPED_TRACE(kind);
    const bool name_taken = std::string(kind) == "the dated name taken";
    const bool immutable = std::string(kind) == "the log immutable";
    TempBoard board;
    PrepareBoard(board);
    {
      EndOfRunFileSystem fs(PosixFileSystem());
      fs.At(Method::kRenameNoReplace, kDated, 1, nullptr, EIO);
      ASSERT_EQ(RunSetAside(fs, board).status, 57);
    }
    const std::vector<std::string> left = testing::NewFilesIn(board.dir());
    ASSERT_EQ(left.size(), 1u);
    const std::string shown =
        "tallo: " + left[0] + ": the log a stopped night counted and put out of its place";
    Append(board, "callers.log", LateRecord(2));
    Append(board, left[0], LateRecord(3));  // the board still wrote into it
    const std::string others = "a file of the sysop's\r\n";
    if (immutable) {
      const std::string why =
          ::geteuid() != 0 ? "not root" : set_flags(board.Path(left[0]), FS_IMMUTABLE_FL);
      if (!why.empty()) {
        std::printf("no immutable log here (%s): that board is left out\n", why.c_str());
        continue;
      }
      ExpectBothRefused(board, 75,
                        "tallo: " + left[0] +
                            ": immutable (lsattr shows i), which stops its rename to its dated "
                            "name, " +
                            kDated + ": nothing counted; as root, chattr -i " + left[0]);
      ASSERT_EQ(set_flags(board.Path(left[0]), 0), "");
    }
    if (name_taken) {
      board.Write(kDated, others);
      ExpectBothRefused(board, 58,
                        shown + ", whose dated name, " + kDated +
                            ", is another file's: nothing counted; rename one of them\n");
      ASSERT_EQ(::rename(board.Path(kDated).c_str(), board.Path("sysop.txt").c_str()), 0);
    }
    const testing::FileTree before = testing::ReadTree(board.dir());
    const Night dry = RunNight(PosixFileSystem(), board, {true, true, std::nullopt, NightDate(1)});
    ASSERT_EQ(dry.status, 0) << dry.words;
    EXPECT_EQ(testing::ReadTree(board.dir()), before);
    ASSERT_FALSE(dry.warnings.empty());
    EXPECT_EQ(dry.warnings[0], shown + "; a run would give it its dated name, " + kDated);
    const Night night =
        RunNight(PosixFileSystem(), board, {false, true, std::nullopt, NightDate(1)});
    ASSERT_EQ(night.status, 0) << night.words;
    ASSERT_FALSE(night.warnings.empty());
    EXPECT_EQ(night.warnings[0], shown + ", given its dated name, " + kDated);
    EXPECT_EQ(dry.numbers.records, night.numbers.records);
    EXPECT_EQ(dry.numbers.downloads, night.numbers.downloads);
    EXPECT_EQ(dry.numbers.files_after, night.numbers.files_after);
    // The dry run names the log as it stands, the night by its dated name.
    std::vector<std::string> as_the_night_says;
    for (std::string line : dry.started) {
      if (line.starts_with(left[0])) line.replace(0, left[0].size(), kDated);
      line.replace(line.find(" would be"), 9, "");
      as_the_night_says.push_back(line);
    }
    EXPECT_EQ(as_the_night_says, night.started);
    EXPECT_EQ(night.numbers.downloads, 2);  // the two records the board wrote since
    EXPECT_EQ(board.Read(kDated), kLog + LateRecord(3));
    EXPECT_FALSE(board.Exists(left[0]));
    const testing::Tally tally = TallyOfBoard(board);
    EXPECT_EQ(tally.twice, 0);
    EXPECT_EQ(tally.never, 0);
  }
}

// The power cut at every call of a night's end in turn: the count file and
// the record agree in every state the disk may keep (never new counts
// beside an old record), and from what the cut left, two more nights count
// every record once.
// A board two nights old, and a record written since.
void PrepareTwoNights(TempBoard& board) {
  PrepareBoard(board);
  ASSERT_EQ(RunSetAside(PosixFileSystem(), board).status, 0);
  ASSERT_EQ(RunNight(PosixFileSystem(), board, {false, true, std::nullopt, NightDate(1)}).status,
            0);
  Append(board, "callers.log", LateRecord(1));
}

TEST(RunSetAside, APowerCutAtEachStepOfTheRunsEndLosesNothingAndCountsNothingTwice) {
  int calls = 0;
  {
    TempBoard board;
    PrepareTwoNights(board);
    testing::PowerCutFileSystem counting(PosixFileSystem());
    ASSERT_EQ(RunNight(counting, board, {false, true, std::nullopt, NightDate(2)}).status, 0);
    calls = counting.AllCalls();
  }
  int cuts = 0;
  for (int cut = 1; cut <= calls; ++cut) {
    SCOPED_TRACE("the power cut at call " + std::to_string(cut) + " of " + std::to_string(calls));
    TempBoard board;
    PrepareTwoNights(board);
    const std::string counts_before = board.Read("tallo.dat");
    const std::string record_before = board.Read("tallo.ngt");
    testing::PowerCutFileSystem fs(PosixFileSystem());
    fs.CutPowerAt(cut);
    Night cut_night = RunNight(fs, board, {false, true, std::nullopt, NightDate(2)});
    if (cut_night.status == 0) continue;  // the cut fell past the run's last call
    ++cuts;
    for (const testing::SurvivingEntry& counts : fs.SurvivingStates(board.dir(), "tallo.dat")) {
      if (!counts.exists || !counts.bytes || *counts.bytes == counts_before) continue;
      // New counts: only ever beside the new record, whole.
      for (const testing::SurvivingEntry& record : fs.SurvivingStates(board.dir(), "tallo.ngt")) {
        ASSERT_TRUE(record.exists && record.bytes.has_value());
        EXPECT_NE(*record.bytes, record_before) << "new counts beside the old record";
        EXPECT_TRUE(ParseNightRecord(*record.bytes).has_value());
      }
    }
    // As the machine comes back: what the run did before the cut stands.
    for (int n = 3; n <= 4; ++n) {
      Append(board, "callers.log", LateRecord(n));
      Night next = RunNight(PosixFileSystem(), board, {false, true, std::nullopt, NightDate(n)});
      ASSERT_EQ(next.status, 0) << next.words;
    }
    testing::Tally tally = TallyOfBoard(board);
    EXPECT_EQ(tally.twice, 0);
    EXPECT_EQ(tally.never, 0);
    EXPECT_TRUE(testing::NewFilesIn(board.dir()).empty());
  }
  std::printf("power cuts at the night's end: %d of %d calls\n", cuts, calls);
  EXPECT_GT(cuts, 20);
}

// After a run that reported success, a power cut leaves the count file, the
// record, the dated log and the new log as the run left them: every rename
// is on stable storage by then.
TEST(RunSetAside, WhatASuccessLeavesSurvivesAPowerCut) {
  TempBoard board;
  PrepareBoard(board);
  testing::PowerCutFileSystem fs(PosixFileSystem());
  Night night = RunSetAside(fs, board);
  ASSERT_EQ(night.status, 0) << night.words;
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"tallo.dat", CountedOnce()},
               {"tallo.ngt", board.Read("tallo.ngt")},
               {kDated, kLog},
               {"callers.log", ""}};
  for (const auto& file : files) {
    EXPECT_EQ(fs.NotSurvivingAs(board.dir(), file.name, file.bytes), "") << file.name;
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
