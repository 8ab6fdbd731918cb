// The dated logs kept as the sysop says: --archive, a directory of the
// board's that the counted log is renamed into and the night record follows
// it in; --keep, the dated logs beyond the most recent removed after the
// night's commit, only those the record no longer follows. Nights in the
// process, each on a date of its own: the dry run's words, a removal that
// fails, a record that cannot be trusted, power cuts, and 400 nights with a
// board at work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/run.h"
#include "night/night_record.h"
#include "testing/accounts.h"
#include "testing/appending_board.h"
#include "testing/board.h"
#include "testing/captured_run.h"
#include "testing/count_model.h"
#include "testing/fault_file_system.h"
#include "testing/file_tree.h"
#include "testing/mount_namespace.h"
#include "testing/night_tally.h"
#include "testing/power_cut_file_system.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::FixedClock;
using testing::TempBoard;

constexpr char kFirstNight[] = "2027-01-01";

// The night `n` (from 0): its date as the run's clock gives it, and the
// name its dated log takes.
std::string NightDate(int n) { return testing::RunDateAfter(kFirstNight, n); }
std::string DatedOn(int n) { return testing::DatedLogAfter(kFirstNight, n); }

struct Options {
  int night = 0;
  long keep = 0;
  std::string archive;
  bool dry_run = false;
};

struct Night {
  int status = -1;
  std::string words;  // standard error
  std::vector<std::string> warnings;
  DatedLogPruning pruning;
};

Night RunNight(FileSystem& fs, const std::string& board, const Options& options) {
  FixedClock clock(NightDate(options.night));
  RunState state(fs, clock);
  state.board_dir = board;
  state.board_path = board;
  state.night.aside.step = SetAsideStep::kWanted;
  state.night.pruning.keep = options.keep;
  state.night.place.named = options.archive;
  state.dry_run = options.dry_run;
  const testing::CapturedRun run = testing::RunCaptured(state);
  return {run.status, run.errors, state.warnings, state.night.pruning};
}

Night RunNight(const TempBoard& board, const Options& options) {
  return RunNight(PosixFileSystem(), board.dir(), options);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

void Append(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The dated logs in `dir`, by name.
std::vector<std::string> DatedLogsIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("callers.log-")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> DatedOnNights(std::initializer_list<int> nights) {
  std::vector<std::string> names;
  for (int n : nights) names.push_back(DatedOn(n));
  return names;
}

// A board's downloads, each record its own file, and what they should
// have counted.
struct Downloads {
  int next = 0;
  std::map<std::string, long> written;

  std::string Records(int n) {
    std::string records;
    for (int i = 0; i < n; ++i) {
      const std::string record = testing::DownloadRecord("N" + std::to_string(next++) + ".ZIP");
      for (const std::string& key : testing::DownloadKeys(record)) ++written[key];
      records += record;
    }
    return records;
  }
  // The count file holds every download written once, none other.
  void AreCountedOnceIn(const TempBoard& board) const {
    EXPECT_EQ(testing::CountsOf(board.Read("tallo.dat")), written);
  }
};

// The log is renamed into the archive, never copied; the record names it
// there, and a night follows it there, as it follows a dated log beside the
// log; the dated name taken is looked for where the log would go.
TEST(RunDatedLogs, TheLogIsSetAsideIntoTheArchiveAndFollowedThere) {
  TempBoard board;
  Downloads downloads;
  board.Write("callers.log", downloads.Records(3));
  ASSERT_EQ(::mkdir(board.Path("old").c_str(), 0755), 0);
  struct stat before;
  ASSERT_EQ(::stat(board.Path("callers.log").c_str(), &before), 0);
  Night first = RunNight(board, {0, 0, "old"});
  ASSERT_EQ(first.status, 0) << first.words;
  EXPECT_EQ(first.warnings, std::vector<std::string>{});
  const std::string dated = "old/" + DatedOn(0);
  struct stat aside;
  ASSERT_EQ(::stat(board.Path(dated).c_str(), &aside), 0);
  EXPECT_EQ(aside.st_ino, before.st_ino);  // renamed, never copied
  EXPECT_EQ(board.Read("callers.log"), "");
  EXPECT_EQ(DatedLogsIn(board.dir()), std::vector<std::string>{});
  std::optional<NightRecord> record = ParseNightRecord(board.Read("tallo.ngt"));
  ASSERT_TRUE(record.has_value());
  ASSERT_EQ(record->current.logs.size(), 2u);
  EXPECT_EQ(record->current.logs[0].name, dated);
  EXPECT_EQ(record->current.logs[0].inode, before.st_ino);

  // The board writes on into the dated log, through a descriptor it opened
  // before the rename: the next night counts it there, and says so.
  Append(board.Path(dated), downloads.Records(2));
  Append(board.Path("callers.log"), downloads.Records(1));
  Night second = RunNight(board, {1, 0, "old"});
  ASSERT_EQ(second.status, 0) << second.words;
  EXPECT_NE(Joined(second.warnings)
                .find("tallo: " + dated +
                      ": the board still writes into it, through a descriptor it opened before "
                      "the log was set aside (2 records counted from it by this run)"),
            std::string::npos)
      << Joined(second.warnings);
  downloads.AreCountedOnceIn(board);

  // Tonight's dated name taken in the archive: refused, nothing counted.
  board.Write("old/" + DatedOn(2), "kept");
  Append(board.Path("callers.log"), downloads.Records(1));
  const std::string counts = board.Read("tallo.dat");
  Night taken = RunNight(board, {2, 0, "old"});
  EXPECT_EQ(taken.status, 58);
  EXPECT_NE(taken.words.find("tallo: old/" + DatedOn(2) +
                             " already exists (set aside tonight already?): nothing counted, "
                             "callers.log stays for the next night"),
            std::string::npos)
      << taken.words;
  EXPECT_EQ(board.Read("tallo.dat"), counts);
  // ... but not where the log no longer goes.
  board.Write(DatedOn(3), "");
  Night next = RunNight(board, {3, 0, "old"});
  ASSERT_EQ(next.status, 0) << next.words;
  EXPECT_TRUE(board.Exists("old/" + DatedOn(3)));
  downloads.AreCountedOnceIn(board);
}

// An archive reached through a link is named by its own path below the
// board, as its directories are named there.
TEST(RunDatedLogs, AnArchiveReachedThroughALinkIsRecordedByItsOwnPath) {
  TempBoard board;
  board.Write("callers.log", testing::DownloadRecord("A.ZIP"));
  ASSERT_EQ(::mkdir(board.Path("logs").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(board.Path("logs/2027").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("logs/2027", board.Path("this-year").c_str()), 0);
  for (int night = 0; night < 2; ++night) {
    Night run = RunNight(board, {night, 0, board.Path("this-year")});
    ASSERT_EQ(run.status, 0) << run.words;
    Append(board.Path("callers.log"), testing::DownloadRecord("B.ZIP"));
  }
  EXPECT_EQ(DatedLogsIn(board.Path("logs/2027")), DatedOnNights({0, 1}));
  std::optional<NightRecord> record = ParseNightRecord(board.Read("tallo.ngt"));
  ASSERT_TRUE(record.has_value());
  std::vector<std::string> names;
  for (const LogMark& mark : record->current.logs) names.push_back(mark.name);
  EXPECT_EQ(names, (std::vector<std::string>{"logs/2027/" + DatedOn(0), "logs/2027/" + DatedOn(1),
                                             "callers.log"}));
}

// --keep=3, beside the log and in an archive: each night leaves the three
// most recent dated logs, and one more while the board writes into an
// older one through a descriptor it holds; that one goes the night after
// the board let it go. Every download is counted once.
TEST(RunDatedLogs, KeepLeavesTheMostRecentAndNoneTheBoardStillWritesInto) {
  for (const std::string archive : {"", "old"}) {
    SCOPED_TRACE(archive.empty() ? "beside the log" : "in an archive");
    TempBoard board;
    if (!archive.empty()) {
      ASSERT_EQ(::mkdir(board.Path(archive).c_str(), 0755), 0);
    }
    const std::string place = archive.empty() ? board.dir() : board.Path(archive);
    Downloads downloads;
    int held = -1;
    // After each night: the dated logs left, by the nights that made them.
    const std::vector<std::vector<int>> left = {{0},       {0, 1},       {0, 1, 2},    {1, 2, 3},
                                                {2, 3, 4}, {2, 3, 4, 5}, {2, 4, 5, 6}, {5, 6, 7},
                                                {6, 7, 8}, {7, 8, 9}};
    for (int night = 0; night < static_cast<int>(left.size()); ++night) {
      SCOPED_TRACE("night " + std::to_string(night));
      Append(board.Path("callers.log"), downloads.Records(2));
      // The board opens the log before night 2, holds it, writes into it
      // (by then night 2's dated log) before nights 3 to 6, then closes it.
      if (night == 2) held = ::open(board.Path("callers.log").c_str(), O_WRONLY | O_APPEND);
      if (night >= 3 && night <= 6) {
        const std::string record = downloads.Records(1);
        ASSERT_EQ(::write(held, record.data(), record.size()), 80);
      }
      if (night == 6) ::close(held);
      Night run = RunNight(board, {night, 3, archive});
      ASSERT_EQ(run.status, 0) << run.words;
      std::vector<std::string> expected;
      for (int made : left[night]) expected.push_back(DatedOn(made));
      EXPECT_EQ(DatedLogsIn(place), expected);
      EXPECT_EQ(run.pruning.choice.held, night == 5 || night == 6 ? 1u : 0u);
      downloads.AreCountedOnceIn(board);
    }
    if (!archive.empty()) {
      EXPECT_EQ(DatedLogsIn(board.dir()), std::vector<std::string>{});
    }
  }
}

// The dry run says what the night would remove, and removes nothing; the
// night then removes just that. Many are named by the first and the last.
TEST(RunDatedLogs, ADryRunSaysWhatWouldBeRemovedAndTheNightRemovesJustThat) {
  TempBoard board;
  ASSERT_EQ(::mkdir(board.Path("old").c_str(), 0755), 0);
  Downloads downloads;
  for (int night = 0; night < 7; ++night) {
    Append(board.Path("callers.log"), downloads.Records(1));
    ASSERT_EQ(RunNight(board, {night, 0, "old"}).status, 0);
  }
  Append(board.Path("callers.log"), downloads.Records(1));
  const testing::FileTree before = testing::ReadTree(board.dir());
  const struct {
    long keep;
    std::string line;
  } cases[] = {
      {4, "tallo: would remove 4 dated logs beyond the 4 most recent: old/" + DatedOn(0) +
              ", old/" + DatedOn(1) + ", old/" + DatedOn(2) + ", old/" + DatedOn(3)},
      {1, "tallo: would remove 7 dated logs beyond the most recent, from old/" + DatedOn(0) +
              " to old/" + DatedOn(6)},
      {8, "tallo: no dated log would be removed in old (--keep=8)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    Night dry = RunNight(board, {7, c.keep, "old", /*dry_run=*/true});
    ASSERT_EQ(dry.status, 0) << dry.words;
    ASSERT_EQ(dry.warnings.size(), 2u) << Joined(dry.warnings);
    EXPECT_NE(dry.warnings[0].find("would be set aside as old/" + DatedOn(7)), std::string::npos);
    EXPECT_EQ(dry.warnings[1], c.line);
    EXPECT_EQ(testing::ReadTree(board.dir()), before);
  }
  Night night = RunNight(board, {7, 4, "old"});
  ASSERT_EQ(night.status, 0) << night.words;
  EXPECT_EQ(DatedLogsIn(board.Path("old")), DatedOnNights({4, 5, 6, 7}));
  EXPECT_EQ(night.pruning.removed, DatedOnNights({0, 1, 2, 3}));
  downloads.AreCountedOnceIn(board);
}

// A file system whose `nth` call of one kind, of the name `name` where it
// has one, fails with `err`.
class FailingCall final : public testing::FaultFileSystem {
 public:
  enum class Kind { kRenameNoReplace, kSyncDirectory, kRemove };
  FailingCall(Kind kind, std::string name, int nth, int err)
      : FaultFileSystem(PosixFileSystem()),
        kind_(kind),
        name_(std::move(name)),
        nth_(nth),
        err_(err) {}
  int RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir,
                        const std::string& to) override {
    if (Fails(Kind::kRenameNoReplace, to)) return -err_;
    return FaultFileSystem::RenameNoReplaceAt(from_dir, from, to_dir, to);
  }
  int SyncDirectory(int dir) override {
    if (Fails(Kind::kSyncDirectory, "")) return -err_;
    return FaultFileSystem::SyncDirectory(dir);
  }
  int RemoveAt(int dir, const std::string& name) override {
    if (Fails(Kind::kRemove, name)) return -err_;
    return FaultFileSystem::RemoveAt(dir, name);
  }

 private:
  bool Fails(Kind kind, const std::string& name) {
    return kind == kind_ && name == name_ && ++seen_ == nth_;
  }
  Kind kind_;
  std::string name_;
  int nth_, err_, seen_ = 0;
};

// The steps of the end of a night with an archive and --keep, each failed
// in turn: the rename into the archive, the archive's sync, a removal. The
// status, the place and the words that say what was done; no count is
// lost, and the next night finishes what was left.
TEST(RunDatedLogs, EachStepOfTheArchiveAndTheRemovalsFailsWithWordsAndLosesNoCount) {
  using Kind = FailingCall::Kind;
  const std::string in_place =
      " (the new counts are in place but perhaps not yet on stable storage";
  const struct {
    const char* step;
    Kind kind;
    std::string name;
    int nth, err;
    int status, location;
    std::string words;
    std::vector<int> left;  // the dated logs left in the archive, by their nights
  } cases[] = {
      {"the log renamed into the archive",
       Kind::kRenameNoReplace,
       DatedOn(4),
       1,
       EIO,
       57,
       1185,
       "tallo: old/" + DatedOn(4) + ": Input/output error" + in_place +
           "; a new empty callers.log is in place, and the log counted is .tallo-new-",
       {0, 1, 2, 3}},
      {"the archive synced",
       Kind::kSyncDirectory,
       "",
       3,
       EIO,
       57,
       7205,
       "Input/output error" + in_place + ")\n",
       {0, 1, 2, 3, 4}},
      {"a dated log removed",
       Kind::kRemove,
       DatedOn(1),
       1,
       EACCES,
       75,
       7203,
       "tallo: old/" + DatedOn(1) +
           ": Permission denied (the counts are saved; 1 of the 3 dated logs beyond the 2 most "
           "recent removed, the rest kept)\n",
       {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    TempBoard board;
    ASSERT_EQ(::mkdir(board.Path("old").c_str(), 0755), 0);
    Downloads downloads;
    for (int night = 0; night < 4; ++night) {
      Append(board.Path("callers.log"), downloads.Records(1));
      ASSERT_EQ(RunNight(board, {night, 0, "old"}).status, 0);
    }
    Append(board.Path("callers.log"), downloads.Records(1));
    FailingCall fs(c.kind, c.name, c.nth, c.err);
    Night failed = RunNight(fs, board.dir(), {4, 2, "old"});
    EXPECT_EQ(failed.status, c.status);
    EXPECT_TRUE(failed.words.starts_with("Error " + std::to_string(c.status) +
                                         "  at pgm-ctr: " + std::to_string(c.location) + " \n"))
        << failed.words;
    EXPECT_NE(failed.words.find(c.words), std::string::npos) << failed.words;
    std::vector<std::string> left;
    for (int made : c.left) left.push_back(DatedOn(made));
    EXPECT_EQ(DatedLogsIn(board.Path("old")), left);
    downloads.AreCountedOnceIn(board);
    // The log counted stays under its new file's name until the next run.
    EXPECT_EQ(testing::NewFilesIn(board.dir()).size(), c.location == 1185 ? 1u : 0u);
    Append(board.Path("callers.log"), downloads.Records(1));
    Night next = RunNight(board, {5, 2, "old"});
    ASSERT_EQ(next.status, 0) << next.words;
    EXPECT_EQ(DatedLogsIn(board.Path("old")).size(), 2u);
    EXPECT_EQ(DatedLogsIn(board.Path("old")).back(), DatedOn(5));
    EXPECT_TRUE(testing::NewFilesIn(board.dir()).empty());
    downloads.AreCountedOnceIn(board);
  }
}

// A night whose record was lost cannot tell which dated logs the board
// still writes into: it removes none and says so; the next night goes by
// the record made anew.
TEST(RunDatedLogs, ANightWithoutARecordToGoByRemovesNone) {
  TempBoard board;
  Downloads downloads;
  for (int night = 0; night < 4; ++night) {
    Append(board.Path("callers.log"), downloads.Records(1));
    ASSERT_EQ(RunNight(board, {night, 0, ""}).status, 0);
  }
  ASSERT_EQ(::unlink(board.Path("tallo.ngt").c_str()), 0);
  Append(board.Path("callers.log"), downloads.Records(1));
  Night lost = RunNight(board, {4, 2, ""});
  ASSERT_EQ(lost.status, 0) << lost.words;
  EXPECT_EQ(lost.warnings,
            (std::vector<std::string>{
                "tallo: no night record (tallo.ngt) beside the dated logs of callers.log: "
                "callers.log counted from its start, so the downloads a run by hand counted of it "
                "since the last night are counted again, and none the board wrote into a dated "
                "log since is counted; to avoid it, put tallo.ngt back beside the count file from "
                "the backup made with it (the record is made anew)",
                "tallo: 3 dated logs beyond the 2 most recent kept tonight, the night record "
                "being made anew: whether the board still writes into any of them is not known "
                "tonight; the next night goes by the record made tonight"}));
  EXPECT_EQ(DatedLogsIn(board.dir()).size(), 5u);
  Append(board.Path("callers.log"), downloads.Records(1));
  Night next = RunNight(board, {5, 2, ""});
  ASSERT_EQ(next.status, 0) << next.words;
  EXPECT_EQ(next.warnings, std::vector<std::string>{});
  EXPECT_EQ(DatedLogsIn(board.dir()), DatedOnNights({4, 5}));
}

// What a night that succeeded leaves in the archive and the board is on
// stable storage: the dated log in the archive, the new log in the board.
TEST(RunDatedLogs, TheDatedLogInTheArchiveSurvivesAPowerCutAfterSuccess) {
  TempBoard board;
  const std::string log = testing::DownloadRecord("A.ZIP");
  board.Write("callers.log", log);
  ASSERT_EQ(::mkdir(board.Path("old").c_str(), 0755), 0);
  testing::PowerCutFileSystem fs(PosixFileSystem());
  Night night = RunNight(fs, board.dir(), {0, 1, "old"});
  ASSERT_EQ(night.status, 0) << night.words;
  const struct {
    std::string dir, name, bytes;
  } files[] = {{board.Path("old"), DatedOn(0), log}, {board.dir(), "callers.log", ""}};
  for (const auto& file : files) {
    EXPECT_EQ(fs.NotSurvivingAs(file.dir, file.name, file.bytes), "") << file.name;
  }
}

// The power cut at every call of a night with --keep=1 and an archive: from
// whatever the cut left, two more nights count every download once, the
// removed logs' too, and leave one dated log.
TEST(RunDatedLogs, APowerCutAtEachStepOfANightThatRemovesLosesNoCount) {
  auto prepare = [](TempBoard& board, Downloads& downloads) {
    ASSERT_EQ(::mkdir(board.Path("old").c_str(), 0755), 0);
    for (int night = 0; night < 2; ++night) {
      Append(board.Path("callers.log"), downloads.Records(2));
      ASSERT_EQ(RunNight(board, {night, 0, "old"}).status, 0);
    }
    Append(board.Path("callers.log"), downloads.Records(1));
  };
  int calls = 0;
  {
    TempBoard board;
    Downloads downloads;
    prepare(board, downloads);
    testing::PowerCutFileSystem counting(PosixFileSystem());
    ASSERT_EQ(RunNight(counting, board.dir(), {2, 1, "old"}).status, 0);
    calls = counting.AllCalls();
  }
  int cuts = 0;
  for (int cut = 1; cut <= calls; ++cut) {
    SCOPED_TRACE("the power cut at call " + std::to_string(cut) + " of " + std::to_string(calls));
    TempBoard board;
    Downloads downloads;
    prepare(board, downloads);
    testing::PowerCutFileSystem fs(PosixFileSystem());
    fs.CutPowerAt(cut);
    if (RunNight(fs, board.dir(), {2, 1, "old"}).status == 0) continue;
    ++cuts;
    for (int night = 3; night <= 4; ++night) {
      Append(board.Path("callers.log"), downloads.Records(1));
      Night next = RunNight(board, {night, 1, "old"});
      ASSERT_EQ(next.status, 0) << next.words;
    }
    downloads.AreCountedOnceIn(board);
    EXPECT_EQ(DatedLogsIn(board.Path("old")), DatedOnNights({4}));
    EXPECT_TRUE(testing::NewFilesIn(board.dir()).empty());
  }
  std::printf("power cuts in a night that removes: %d of %d calls\n", cuts, calls);
  EXPECT_GT(cuts, 20);
}

// A board of a few nodes, driven by the test so that every night is
// alike wherever it runs: each node writes a numbered record at each of
// the test's moments, through the log's name or through a descriptor it
// holds.
class DrivenBoard {
 public:
  enum class Node {
    kByName,   // opens the log for each record
    kSession,  // opens it, writes three records through it, closes it
    kHeld,     // holds it open from one restart to the next
  };

  DrivenBoard(std::string log, std::vector<Node> nodes)
      : log_(std::move(log)), nodes_(nodes.size()) {
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes_[i].kind = nodes[i];
  }
  ~DrivenBoard() {
    for (NodeState& node : nodes_) {
      if (node.fd >= 0) ::close(node.fd);
    }
  }

  // One record from each node.
  void Write() {
    for (NodeState& node : nodes_) {
      if (node.fd < 0)
        node.fd = ::open(log_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(node.fd, 0);
      const std::string record = testing::BoardRecord(written_);
      ASSERT_EQ(::write(node.fd, record.data(), record.size()), 80);
      ++written_;
      struct stat into;
      ASSERT_EQ(::fstat(node.fd, &into), 0);
      into_removed_ += into.st_nlink == 0;
      const bool ends =
          node.kind == Node::kByName || (node.kind == Node::kSession && ++node.in_session == 3);
      if (ends) Close(node);
    }
  }
  // The nodes that hold the log open it anew.
  void Restart() {
    for (NodeState& node : nodes_) {
      if (node.kind == Node::kHeld) Close(node);
    }
  }
  long written() const { return written_; }
  long into_removed() const { return into_removed_; }

 private:
  struct NodeState {
    Node kind = Node::kByName;
    int fd = -1;
    int in_session = 0;
  };
  static void Close(NodeState& node) {
    ::close(node.fd);
    node.fd = -1;
    node.in_session = 0;
  }

  std::string log_;
  std::vector<NodeState> nodes_;
  long written_ = 0;
  long into_removed_ = 0;
};

// 400 nights of --set-aside --keep=30 with a board at work before each night
// and at a moment of it drawn at random (between two of its calls): nodes
// that open the log for each record or for a session of records; and, with
// an archive, beside one that opens it for each record, a node that holds
// it open and is restarted every 50 nights. Each night leaves the 30 most
// recent dated logs, and any the board still writes into; no log is removed
// that the board still writes into; once it stops and two more nights have
// run, 30 are left, where they are kept, and the counts are every download
// written, once.
TEST(RunDatedLogs, FourHundredNightsKeepThirtyAndCountEveryDownloadOnce) {
  using Node = DrivenBoard::Node;
  const struct {
    const char* what;
    std::vector<Node> nodes;
    std::string archive;
  } boards[] = {
      {"nodes that open their log for a record or a session", {Node::kByName, Node::kSession}, ""},
      {"a node that holds its log open, with an archive", {Node::kByName, Node::kHeld}, "old"},
  };
  constexpr int kNights = 400, kKeep = 30, kRestartEvery = 50;
  for (const auto& b : boards) {
    SCOPED_TRACE(b.what);
    TempBoard board;
    if (!b.archive.empty()) {
      ASSERT_EQ(::mkdir(board.Path(b.archive).c_str(), 0755), 0);
    }
    const std::string place = b.archive.empty() ? board.dir() : board.Path(b.archive);
    const auto start = std::chrono::steady_clock::now();
    DrivenBoard driven(board.Path("callers.log"), b.nodes);
    std::mt19937 random(20270101);
    std::size_t most_left = 0, nights_held = 0;
    for (int night = 0; night < kNights + 2; ++night) {
      const bool at_work = night < kNights;
      if (at_work) driven.Write();
      testing::FaultFileSystem fs(PosixFileSystem());
      // A night makes some 150 calls: the board writes during most.
      const int moment = std::uniform_int_distribution<int>(1, 200)(random);
      fs.BeforeEachCall([&](testing::Call) {
        if (at_work && fs.AllCalls() == moment) driven.Write();
      });
      Night run = RunNight(fs, board.dir(), {night, kKeep, b.archive});
      ASSERT_EQ(run.status, 0) << "night " << night << ": " << run.words;
      const std::size_t left = DatedLogsIn(place).size();
      EXPECT_LE(left, kKeep + run.pruning.choice.held) << "night " << night;
      most_left = std::max(most_left, left);
      nights_held += run.pruning.choice.held > 0;
      if (night % kRestartEvery == kRestartEvery - 1) driven.Restart();
    }
    EXPECT_EQ(driven.into_removed(), 0) << "records written into a removed log";
    const std::vector<std::string> left = DatedLogsIn(place);
    EXPECT_EQ(left.size(), static_cast<std::size_t>(kKeep));
    // The most recent: the oldest gone.
    EXPECT_GE(left.front(), DatedOn(kNights - kKeep - 1));
    if (!b.archive.empty()) {
      EXPECT_EQ(DatedLogsIn(board.dir()), std::vector<std::string>{});
    }
    EXPECT_EQ(testing::CountsOf(board.Read("tallo.dat")),
              testing::BoardDownloads(driven.written()));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "%s: %d nights in %.1f s, %ld records, at most %zu dated logs left, %zu nights "
        "holding one beyond\n",
        b.what, kNights + 2, seconds, driven.written(), most_left, nights_held);
    if (b.archive.empty()) continue;
    // The held log outlived the 30 most recent, and stayed.
    EXPECT_GT(nights_held, 0u);
    EXPECT_EQ(most_left, static_cast<std::size_t>(kKeep + 1));
  }
}

// A board of the board's user (one without an account, for a test run as
// root) below a directory of the test's, for the built program.
struct Scene {
  TempBoard top;
  std::string board = top.Path("board");
  bool root = ::geteuid() == 0;
  uid_t user = root ? testing::UserIdsWithoutAccount(53100, 2).front() : ::geteuid();
  uid_t other = root ? testing::UserIdsWithoutAccount(53100, 2).back() : ::geteuid() + 1;
  gid_t group = root ? testing::GroupIdsWithoutAccount(53100, 1).front() : ::getegid();

  Scene() {
    EXPECT_EQ(::chmod(top.dir().c_str(), 0755), 0);
    EXPECT_EQ(::mkdir(board.c_str(), 0755), 0);
    Own("");
    testing::WriteFileBytes(board + "/callers.log", testing::DownloadRecord("A.ZIP"));
    Own("callers.log");
  }
  // Gives `name` of the board (the board itself when empty), a link
  // itself, to the board's user.
  void Own(const std::string& name, uid_t owner = static_cast<uid_t>(-1)) const {
    const std::string path = name.empty() ? board : board + "/" + name;
    EXPECT_EQ(::lchown(path.c_str(), owner == static_cast<uid_t>(-1) ? user : owner, group), 0)
        << path;
  }
  void MakeDir(const std::string& name, mode_t mode = 0755) const {
    EXPECT_EQ(::mkdir((board + "/" + name).c_str(), 0700), 0) << name;
    EXPECT_EQ(::chmod((board + "/" + name).c_str(), mode), 0) << name;
    Own(name);
  }
  void MakeLink(const std::string& name, const std::string& target) const {
    EXPECT_EQ(::symlink(target.c_str(), (board + "/" + name).c_str()), 0) << name;
    Own(name);
  }

  // tallo -C board and `args`, on the date of the night `n`; by root, or
  // as the board's user (the test's own user, when it is not root).
  testing::Launch Night(int n, std::vector<std::string> args, bool as_root) const {
    testing::Launch launch;
    launch.dir = top.dir();
    launch.args = {"-C", "board"};
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    if (testing::FakedDateMissing().empty()) launch.faked_date = testing::DaysAfter(kFirstNight, n);
    if (root && !as_root) {
      launch.through = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user),
                        "--regid=" + std::to_string(group), "--clear-groups", "--"};
    }
    return launch;
  }
};

// An archive that is not there, not a directory, not inside the board, the
// board itself or on another file system, reached through a link root does
// not follow, or that the run may not write: refused with words before
// anything is counted, by the dry run as by the night (which only tells of
// a right it lacks), as the board's user and, where it needs root, as root.
TEST(RunDatedLogs, AnArchiveThatCannotServeIsRefusedBeforeCounting) {
  if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "no /usr/bin/setpriv";
  }
  const struct {
    const char* what;
    std::function<void(const Scene&)> prepare;
    std::string archive;  // %TOP% for the test's directory
    bool needs_root;
    int status;
    std::string words;  // %BOARD% for the board's path
  } cases[] = {
      {"missing", [](const Scene&) {}, "old", false, 76,
       "tallo: %BOARD%/old: no such directory for the dated logs (--archive), nothing counted; "
       "make it in the board's directory as the board's user, or name another"},
      {"a file",
       [](const Scene& s) {
         testing::WriteFileBytes(s.board + "/old", "");
         s.Own("old");
       },
       "old", false, 76, "old: no such directory for the dated logs"},
      {"the board itself", [](const Scene&) {}, ".", false, 64,
       "tallo: %BOARD%/.: the board's own directory, nothing counted; --archive names a "
       "directory inside the board (or leave it out, and the dated logs stay beside the log)"},
      {"its parent", [](const Scene&) {}, "..", false, 64,
       "tallo: %BOARD%/..: not inside the board's directory, nothing counted"},
      {"outside, by its absolute path",
       [](const Scene& s) { ASSERT_EQ(::mkdir(s.top.Path("elsewhere").c_str(), 0777), 0); },
       "%TOP%/elsewhere", false, 64, "elsewhere: not inside the board's directory"},
      {"a link out of the board",
       [](const Scene& s) {
         ASSERT_EQ(::mkdir(s.top.Path("elsewhere").c_str(), 0777), 0);
         s.MakeLink("old", "../elsewhere");
       },
       "old", false, 64, "old: not inside the board's directory"},
      {"on another file system",
       [](const Scene& s) {
         s.MakeDir("old");
         ASSERT_EQ(::mount("tallo-archive", (s.board + "/old").c_str(), "tmpfs",
                           MS_NOSUID | MS_NODEV, "size=64k,mode=0755"),
                   0)
             << std::strerror(errno);
         s.Own("old");
       },
       "old", true, 64,
       "old: on another file system than the board, where a dated log cannot be renamed (it is "
       "never copied): nothing counted"},
      {"a bind mount of the board's own file system",
       [](const Scene& s) {
         s.MakeDir("old");
         ASSERT_EQ(::mkdir(s.top.Path("elsewhere").c_str(), 0755), 0);
         ASSERT_EQ(::chown(s.top.Path("elsewhere").c_str(), s.user, s.group), 0);
         ASSERT_EQ(::mount(s.top.Path("elsewhere").c_str(), (s.board + "/old").c_str(), nullptr,
                           MS_BIND, nullptr),
                   0)
             << std::strerror(errno);
       },
       "old", true, 64,
       "tallo: %BOARD%/old: on another mount than the board (a bind mount), where a dated log "
       "cannot be renamed (it is never copied): nothing counted"},
      {"through another user's link, for a run as root",
       [](const Scene& s) {
         s.MakeDir("logs");
         s.MakeLink("old", "logs");
         s.Own("old", s.other);
       },
       "old", true, 64, "a symbolic link of user " + std::to_string(Scene().other)},
      {"another user's directory, for a run as root",
       [](const Scene& s) {
         s.MakeDir("old");
         s.Own("old", s.other);
       },
       "old", true, 75, "old: not writable by"},
      {"one others may write, in a board of root's",
       [](const Scene& s) {
         s.MakeDir("old", 0777);
         s.Own("", 0);
         s.Own("callers.log", 0);
         EXPECT_EQ(::chown((s.board + "/old").c_str(), 0, 0), 0);
       },
       "old", true, 75, "old: writable by others"},
  };
  const bool root = ::geteuid() == 0;
  bool namespace_entered = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !root) continue;
    const bool mounts = std::string(c.what).find("file system") != std::string::npos;
    if (mounts && !namespace_entered) {
      if (int error = testing::EnterMountNamespaceOfItsOwn(); error != 0) {
        GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(error);
      }
      namespace_entered = true;
    }
    for (bool dry_run : {true, false}) {
      Scene scene;
      c.prepare(scene);
      std::string archive = c.archive;
      if (auto at = archive.find("%TOP%"); at != std::string::npos) {
        archive.replace(at, 5, scene.top.dir());
      }
      std::string words = c.words;
      if (auto at = words.find("%BOARD%"); at != std::string::npos) {
        words.replace(at, 7, scene.board);
      }
      const testing::FileTree before = testing::ReadTree(scene.board);
      std::vector<std::string> args = {"--set-aside", "--keep=2", "--archive=" + archive};
      if (dry_run) args.insert(args.begin(), "-n");
      testing::Finished run = testing::RunProgram(scene.Night(0, args, c.needs_root));
      // The dry run refuses as the night does.
      EXPECT_EQ(run.status, c.status) << run.errors;
      EXPECT_NE(run.errors.find(words), std::string::npos) << run.errors;
      EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(scene.board), before), before);
      if (mounts) {
        ::umount2((scene.board + "/old").c_str(), MNT_DETACH);
      }
    }
  }
}

// Nights of the built program as a schedule runs them, with a board at
// work: -v says what each night removed, a dry run what it would remove,
// and the archive holds the three most recent dated logs at the end, every
// download counted once.
TEST(RunDatedLogs, NightsOfTheProgramKeepTheMostRecentInTheArchive) {
  if (std::string why = testing::FakedDateMissing(); !why.empty()) GTEST_SKIP() << why;
  if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "no /usr/bin/setpriv";
  }
  Scene scene;
  ASSERT_EQ(::unlink((scene.board + "/callers.log").c_str()), 0);
  scene.MakeDir("old");
  const std::vector<std::string> nightly = {"--set-aside", "--keep=3", "--archive=old", "-v",
                                            "BLT3.TXT"};
  testing::AppendingBoard appending(
      scene.board, scene.user, scene.group,
      {"opens its log every few records", 4, std::chrono::microseconds(1000)});
  constexpr int kNights = 8;
  for (int night = 0; night < kNights; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (night == kNights - 1) {
      std::vector<std::string> dry = nightly;
      dry.insert(dry.begin(), "-n");
      testing::Finished tried = testing::RunProgram(scene.Night(night, dry, false));
      ASSERT_EQ(tried.status, 0) << tried.errors;
      EXPECT_NE(tried.errors.find("tallo: would remove 1 dated log beyond the 3 most recent: "
                                  "old/" +
                                  DatedOn(night - 3) + "\n"),
                std::string::npos)
          << tried.errors;
    }
    testing::Finished run = testing::RunProgram(scene.Night(night, nightly, false));
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string removed = night < 3 ? "no dated log removed in old (--keep=3)\n"
                                          : "removed 1 dated log beyond the 3 most recent: old/" +
                                                DatedOn(night - 3) + "\n";
    EXPECT_NE(run.output.find("callers.log set aside as old/" + DatedOn(night)), std::string::npos)
        << run.output;
    EXPECT_TRUE(run.output.ends_with(removed)) << run.output;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const testing::BoardWrote wrote = appending.Stop();
  ASSERT_GT(wrote.records, 0);
  EXPECT_EQ(wrote.into_removed, 0);
  testing::Finished last = testing::RunProgram(scene.Night(kNights, nightly, false));
  ASSERT_EQ(last.status, 0) << last.errors;
  EXPECT_EQ(DatedLogsIn(scene.board + "/old"), DatedOnNights({kNights - 2, kNights - 1, kNights}));
  EXPECT_EQ(DatedLogsIn(scene.board), std::vector<std::string>{});
  EXPECT_EQ(testing::CountsOf(testing::ReadFileBytes(scene.board + "/tallo.dat")),
            testing::BoardDownloads(wrote.records));
}

}  // namespace
}  // namespace tallo
