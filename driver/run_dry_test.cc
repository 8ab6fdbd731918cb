// The built program's dry run, list and verbose line on real boards: a dry
// run leaves every file, mode, time and name as it was and shows what the
// run that follows writes; the list and the verbose line tell what the count
// file holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/mount_namespace.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::CallerRecord;
using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::Finished;
using testing::Launch;
using testing::TempBoard;

Finished RunIn(const TempBoard& board, std::vector<std::string> args) {
  Launch launch;
  launch.dir = board.dir();
  launch.args = std::move(args);
  return testing::RunProgram(launch);
}

// Every entry of the board with its bytes, mode and time, and the board
// directory's own time, which a name made or removed in it would change.
testing::FileTree BoardState(const TempBoard& board) {
  testing::FileTree tree = testing::ReadTree(board.dir());
  struct stat st;
  EXPECT_EQ(::stat(board.dir().c_str(), &st), 0);
  tree["."].mode = st.st_mode;
  tree["."].modified_ns = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
  return tree;
}

std::string CountFileOf(const std::vector<std::pair<int, std::string>>& files) {
  std::string bytes = CountRecordBytes(1, "tallo.$$$", "01-05-1989");
  for (const auto& [count, name] : files) bytes += CountRecordBytes(count, name, "02-03-1990");
  return bytes;
}

std::string NightLog() {
  return CallerRecord("  >  Logon: Ada Quillfeather") + DownloadRecord("qwkread.zip") +
         DownloadRecord("NEWGAME.ARC") + DownloadRecord("QwkRead.Zip") +
         CallerRecord("  >  Logoff");
}

// The verbose line without the dry run's words, so that the two can be
// compared.
std::string AsRunSaysIt(std::string line) {
  return std::regex_replace(line, std::regex(" would be"), "");
}

struct BoardCase {
  const char* what;
  std::function<void(const TempBoard&)> make;
  std::vector<std::string> bulletin;  // the name's words
  std::string bulletin_path;          // where the run writes it
};

std::vector<BoardCase> Boards() {
  return {
      {"a fresh board", [](const TempBoard&) {}, {}, "Tallo.txt"},
      {"a board with counts and a bulletin",
       [](const TempBoard& board) {
         board.Write("callers.log", NightLog());
         board.Write("tallo.dat", CountFileOf({{4, "QWKREAD.ZIP"}, {4, "ANSIART.ARC"}}));
         board.Write("BLT3.TXT", "last night's bulletin");
         board.Write("dnld.log", "a ranked list a failed run left");
       },
       {"BLT3.TXT"},
       "BLT3.TXT"},
      {"a read-only log, a count file of a DOS board's spelling",
       [](const TempBoard& board) {
         board.Write("CALLERS.LOG", NightLog());
         board.Write("TALLO.DAT", CountFileOf({{2, "NEWGAME.ARC"}}));
         ASSERT_EQ(::chmod(board.Path("CALLERS.LOG").c_str(), 0444), 0);
         ASSERT_EQ(::chmod(board.Path("TALLO.DAT").c_str(), 0640), 0);
       },
       {},
       "Tallo.txt"},
      {"a bulletin in a directory of its own, by two words",
       [](const TempBoard& board) {
         board.Write("callers.log", NightLog());
         std::filesystem::create_directory(board.Path("pub"));
       },
       {"pub/TOP", "30.TXT"},
       "pub/TOP 30.TXT"},
  };
}

std::vector<std::string> With(std::vector<std::string> options,
                              const std::vector<std::string>& words) {
  options.insert(options.end(), words.begin(), words.end());
  return options;
}

TEST(DryRun, ChangesNothingAndShowsWhatTheNextRunWrites) {
  for (const BoardCase& c : Boards()) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    c.make(board);
    testing::FileTree before = BoardState(board);
    bool has_log = before.contains("callers.log") || before.contains("CALLERS.LOG");
    Finished dry = RunIn(board, With({"-n"}, c.bulletin));
    // A missing log is told of, but not as made.
    EXPECT_EQ(dry.errors, has_log ? ""
                                  : "tallo: callers.log: not found (a run would create it "
                                    "empty); is this the board's directory?\n");
    // The list writes no bulletin and takes no name for one.
    Finished dry_list = RunIn(board, {"--dry-run", "--list"});
    Finished dry_verbose = RunIn(board, With({"-nv"}, c.bulletin));
    EXPECT_EQ(BoardState(board), before);
    ASSERT_EQ(dry.status, 0) << dry.errors;
    EXPECT_EQ(dry_list.status, 0) << dry_list.errors;
    EXPECT_EQ(dry_verbose.status, 0) << dry_verbose.errors;
    EXPECT_TRUE(dry.output.starts_with("\x02\x04\r\n")) << dry.output;
    ASSERT_TRUE(dry_verbose.output.starts_with(dry.output));
    std::string dry_line = dry_verbose.output.substr(dry.output.size());
    EXPECT_NE(dry_line.find(" would be "), std::string::npos) << dry_line;

    Finished run = RunIn(board, With({"-v"}, c.bulletin));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(board.Read(c.bulletin_path), dry.output);
    EXPECT_EQ(run.output, AsRunSaysIt(dry_line));
    Finished list = RunIn(board, {"--list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.output, dry_list.output);
  }
}

// A dry run and the list take no lock: a run that holds it keeps neither
// from showing what the board holds, and they make no lock file.
TEST(DryRun, ALockHeldByARunStopsNeitherADryRunNorTheList) {
  TempBoard board;
  board.Write("callers.log", NightLog());
  board.Write("tallo.dat", CountFileOf({{4, "QWKREAD.ZIP"}}));
  const std::vector<std::vector<std::string>> kinds = {{"-n"}, {"-n", "--list"}, {"--list"}};
  testing::FileTree before = BoardState(board);
  std::vector<std::string> unheld;
  for (const std::vector<std::string>& args : kinds) {
    Finished shown = RunIn(board, args);
    ASSERT_EQ(shown.status, 0) << shown.errors;
    unheld.push_back(shown.output);
  }
  EXPECT_FALSE(board.Exists("tallo.lck"));
  EXPECT_EQ(BoardState(board), before);

  int held = ::open(board.Path("tallo.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  before = BoardState(board);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].back());
    Finished shown = RunIn(board, kinds[i]);
    EXPECT_EQ(shown.status, 0) << shown.errors;
    EXPECT_EQ(shown.output, unheld[i]);
  }
  EXPECT_EQ(BoardState(board), before);
  // A run is refused at once, changing nothing.
  Finished run = RunIn(board, {});
  EXPECT_EQ(run.status, 75);
  EXPECT_NE(run.errors.find("tallo: tallo.lck: held by another program (another run of tallo?)"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(BoardState(board), before);
  ::close(held);
}

TEST(DryRun, OnATerminalTheBulletinIsShownInTheTerminalsCharacters) {
  TempBoard board;
  board.Write("callers.log", NightLog());
  const struct {
    const char* locale;
    const char* top_left;  // of the table's box
  } cases[] = {{"LC_ALL=C.UTF-8", "\xE2\x95\x93\xE2\x94\x80"}, {"LC_ALL=C", "+-"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    Launch launch;
    launch.dir = board.dir();
    launch.args = {"-n"};
    launch.environment = {c.locale, "TERM=xterm"};
    testing::FileTree before = BoardState(board);
    Finished shown = testing::RunOnPseudoTerminal(launch);
    if (shown.status == -2) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(BoardState(board), before);
    // No screen, no escape sequence, no control line: the period line
    // first, below the empty line that the control line's bytes leave.
    EXPECT_EQ(shown.output.find('\x1b'), std::string::npos);
    EXPECT_TRUE(shown.output.starts_with("\r\nFrom: ")) << shown.output.substr(0, 40);
    EXPECT_NE(shown.output.find("\r\n" + std::string(c.top_left)), std::string::npos);
    EXPECT_NE(shown.output.find("QWKREAD.ZIP      2"), std::string::npos) << shown.output;
    for (char byte : shown.output) EXPECT_TRUE(byte != '\x02' && byte != '\x04');
  }
}

TEST(DryRun, AnOutputThatCannotBeWrittenIsAFailureThatChangesNothing) {
  TempBoard board;
  board.Write("callers.log", NightLog());
  board.Write("tallo.dat", CountFileOf({{4, "ANSIART.ARC"}}));
  testing::FileTree before = BoardState(board);
  // The status and the standard error of tallo `args` writing to a full disk.
  auto run_to_full_disk = [&](const std::vector<std::string>& args) {
    Launch launch;
    launch.dir = board.dir();
    launch.args = args;
    launch.stdout_path = "/dev/full";
    TempBoard capture;
    launch.stderr_path = capture.Path("stderr");
    int status = testing::ExitOf(testing::WaitForTallo(testing::StartTallo(launch)));
    return std::pair{status, capture.Read("stderr")};
  };
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-n"}, {"-n", "--list"}, {"--list"}}) {
    SCOPED_TRACE(args.back());
    auto [status, errors] = run_to_full_disk(args);
    EXPECT_EQ(status, 61);
    EXPECT_NE(errors.find("tallo: standard output: No space left on device"), std::string::npos);
  }
  EXPECT_EQ(BoardState(board), before);
  // After a run that saved its counts, a verbose line that cannot be
  // written says so.
  auto [status, errors] = run_to_full_disk({"-v"});
  EXPECT_EQ(status, 61);
  EXPECT_NE(errors.find("No space left on device (the counts are saved)"), std::string::npos);
  EXPECT_NE(RunIn(board, {"--list"}).output.find("\n2\t2\tQWKREAD.ZIP\t"), std::string::npos);
}

// The numbers of a verbose line.
struct Told {
  long records = -1, downloads = -1, new_files = -1, files = -1;
  std::string bulletin;
};

Told ReadLine(const std::string& line) {
  std::smatch m;
  Told told;
  static const std::regex kLine(
      "(\\d+) records? read, (\\d+) downloads? counted, (\\d+) new files?, (\\d+) files? in all, "
      "bulletin written to (.*)\n");
  if (std::regex_match(line, m, kLine)) {
    told = {std::stol(m[1]), std::stol(m[2]), std::stol(m[3]), std::stol(m[4]), m[5]};
  }
  return told;
}

// Each file record's count, by name.
std::map<std::string, int> CountsIn(const std::string& count_file) {
  std::map<std::string, int> counts;
  for (std::size_t at = 26; at + 26 <= count_file.size(); at += 26) {
    int count = static_cast<unsigned char>(count_file[at]) |
                static_cast<unsigned char>(count_file[at + 1]) << 8;
    counts[count_file.substr(at + 2, 12)] = count;
  }
  return counts;
}

TEST(Verbose, TheNumbersAreTheCountsDifference) {
  TempBoard board;
  std::string log = NightLog() + CallerRecord("  >  Logon: Bo Tinkerly");
  for (int i = 0; i < 7; ++i) log += DownloadRecord("F" + std::to_string(i % 3) + ".ZIP");
  log += "a part-record at the end";
  board.Write("callers.log", log);
  board.Write("tallo.dat", CountFileOf({{9, "F1.ZIP"}, {3, "OLD.LZH"}}));
  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE(night);
    std::map<std::string, int> before = CountsIn(board.Read("tallo.dat"));
    Finished run = RunIn(board, {"--verbose", "BLT3.TXT"});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::map<std::string, int> after = CountsIn(board.Read("tallo.dat"));
    Told told = ReadLine(run.output);
    long raised = 0;
    for (const auto& [name, count] : after)
      raised += count - (before.count(name) ? before[name] : 0);
    EXPECT_EQ(told.records, static_cast<long>(log.size() / 80)) << run.output;
    EXPECT_EQ(told.downloads, raised);
    EXPECT_EQ(told.new_files, static_cast<long>(after.size() - before.size()));
    EXPECT_EQ(told.files, static_cast<long>(after.size()));
    EXPECT_EQ(told.bulletin, "BLT3.TXT");
  }
  // Without -v a run says nothing.
  EXPECT_EQ(RunIn(board, {}).output, "");
}

// A board whose end a night cannot carry out, side by side with one it can:
// the dry run reaches the answer the night reaches, with the same status and
// the same words, and a night refused changes nothing. The attributes chattr
// sets need root and a file system that keeps them; those rows are left out
// without them.
class Attribute {
 public:
  // Gives the file or directory `path` the inode flag `flag` (FS_APPEND_FL,
  // FS_IMMUTABLE_FL) until the attribute goes.
  Attribute(std::string path, int flag) : path_(std::move(path)) { Set(flag); }
  ~Attribute() { Set(0); }
  Attribute(const Attribute&) = delete;
  Attribute& operator=(const Attribute&) = delete;

 private:
  void Set(int flag) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path_;
    int flags = 0;
    ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << std::strerror(errno);
    flags = (flags & ~(FS_APPEND_FL | FS_IMMUTABLE_FL)) | flag;
    ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << std::strerror(errno);
    ::close(fd);
  }
  std::string path_;
};

// Gives the board and every entry in it to `user` and `group`, links not
// followed.
void GiveBoardTo(const TempBoard& board, uid_t user, gid_t group) {
  ASSERT_EQ(::lchown(board.dir().c_str(), user, group), 0) << std::strerror(errno);
  for (const auto& entry : std::filesystem::directory_iterator(board.dir())) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user, group), 0) << std::strerror(errno);
  }
}

// The name the first night's dated log is given where a row keeps it, a
// date before tonight's so that tonight's set-aside may take its own.
constexpr const char* kFollowedDatedLog = "callers.log-20001231";

// Why chattr's append-only attribute cannot be set on a file in `dir`, or
// "" where it can.
std::string AttributesMissing(const TempBoard& dir) {
  dir.Write("probe", "");
  int fd = ::open(dir.Path("probe").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  int flags = 0;
  std::string why;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    why = std::strerror(errno);
  } else {
    int appended = flags | FS_APPEND_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &appended) != 0) {
      why = std::strerror(errno);
    } else if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
      ADD_FAILURE() << "the probe's attribute stays: " << std::strerror(errno);
    }
  }
  ::close(fd);
  return why;
}

TEST(RunDry, TheDryRunEndsAsTheNightOverATableOfBoards) {
  const bool root = ::geteuid() == 0;
  const std::string attributes_missing = root ? AttributesMissing(TempBoard()) : "not root";
  const uid_t board_user = testing::UserIdsWithoutAccount(4242, 1)[0];
  const gid_t board_group = testing::GroupIdsWithoutAccount(4343, 1)[0];
  // Where the board is the board user's, a run as root becomes that user.
  enum Needs { kAnyone, kRoot, kRootAndMounts };
  const struct {
    const char* board;
    const char* flagged;  // given `flag`, from the board ("." the board itself)
    int flag;
    std::vector<std::string> args;
    int status;
    std::string words;  // on standard error, by both
    // What else makes the board, after the first night and the flag; the
    // board is then given to the board's user where `users_board` says.
    std::function<void(const TempBoard&)> prepare = nullptr;
    Needs needs = kAnyone;
    bool users_board = false;
    bool keeps_first_dated_log = false;  // which the record then follows
  } cases[] = {
      {"fit for the night", nullptr, 0, {}, 0, ""},
      {"its log append-only",
       "callers.log",
       FS_APPEND_FL,
       {},
       75,
       "tallo: callers.log: append-only (lsattr shows a), which stops its rename to its dated "
       "name: nothing counted; as root, chattr -a callers.log, or count without --set-aside\n"},
      {"its log immutable",
       "callers.log",
       FS_IMMUTABLE_FL,
       {},
       75,
       "tallo: callers.log: immutable (lsattr shows i), which stops its rename to its dated "
       "name: nothing counted; as root, chattr -i callers.log, or count without --set-aside\n"},
      {"its count file immutable",
       "tallo.dat",
       FS_IMMUTABLE_FL,
       {},
       75,
       "tallo: tallo.dat: immutable (lsattr shows i), which stops its replacement by the new "
       "counts: nothing counted; as root, chattr -i tallo.dat\n"},
      {"its directory append-only",
       ".",
       FS_APPEND_FL,
       {},
       75,
       ": append-only (lsattr -d shows a), which stops the renames and the new files of the "
       "run's end there: nothing counted; as root, chattr -a "},
      {"its directory immutable",
       ".",
       FS_IMMUTABLE_FL,
       {},
       75,
       ": immutable (lsattr -d shows i), which stops the renames and the new files of the run's "
       "end there: nothing counted; as root, chattr -i "},
      {"its archive append-only",
       "old",
       FS_APPEND_FL,
       {"--archive=old"},
       75,
       "old: append-only (lsattr -d shows a), which stops the dated log's rename into it and "
       "the removals of --keep: nothing counted; as root, chattr -a "},
      {"its archive immutable",
       "old",
       FS_IMMUTABLE_FL,
       {"--archive=old"},
       75,
       "old: immutable (lsattr -d shows i), which stops the dated log's rename into it"},
      {"a dated log beyond --keep immutable",
       "callers.log-20000101",
       FS_IMMUTABLE_FL,
       {"--keep=1"},
       0,
       "tallo: callers.log-20000101: immutable (lsattr shows i), so --keep "},
      {"a dated log beyond --keep append-only",
       "callers.log-20000101",
       FS_APPEND_FL,
       {"--keep=1"},
       0,
       "tallo: callers.log-20000101: append-only (lsattr shows a), so --keep "},
      {"a bulletin of a descriptor not open",
       nullptr,
       0,
       {"/dev/fd/9"},
       51,
       "tallo: /dev/fd/9: Bad file descriptor\n"},
      {"its bulletin's directory immutable",
       "pub",
       FS_IMMUTABLE_FL,
       {"pub/BLT3.TXT"},
       75,
       "pub: immutable (lsattr -d shows i), which stops the new bulletin's rename there: "
       "nothing counted; as root, chattr -i ",
       [](const TempBoard&) {},
       kRoot},
      {"its bulletin's directory append-only",
       "pub",
       FS_APPEND_FL,
       {"pub/BLT3.TXT"},
       75,
       "pub: append-only (lsattr -d shows a), which stops the new bulletin's rename there: "
       "nothing counted; as root, chattr -a ",
       [](const TempBoard&) {},
       kRoot},
      {"its archive on another file system",
       nullptr,
       0,
       {"--archive=old"},
       64,
       "old: on another file system than the board, where a dated log cannot be renamed (it is "
       "never copied): nothing counted",
       [](const TempBoard& board) {
         ASSERT_EQ(::mount("tallo-archive", board.Path("old").c_str(), "tmpfs",
                           MS_NOSUID | MS_NODEV, "size=64k,mode=0755"),
                   0)
             << std::strerror(errno);
       },
       kRootAndMounts},
      {"its archive a bind mount of the board's own file system",
       nullptr,
       0,
       {"--archive=old"},
       64,
       "old: on another mount than the board (a bind mount), where a dated log cannot be renamed "
       "(it is never copied): nothing counted",
       [](const TempBoard& board) {
         ASSERT_EQ(::mkdir(board.Path("store").c_str(), 0755), 0);
         ASSERT_EQ(::mount(board.Path("store").c_str(), board.Path("old").c_str(), nullptr, MS_BIND,
                           nullptr),
                   0)
             << std::strerror(errno);
       },
       kRootAndMounts},
      {"a followed dated log root's, mode 000, in the board user's board",
       nullptr,
       0,
       {},
       75,
       ": a dated log the night record follows, which this run may not read: nothing counted; "
       "give it back to the board's user",
       [](const TempBoard& board) {
         const std::string dated = board.Path(kFollowedDatedLog);
         ASSERT_EQ(::lchown(dated.c_str(), 0, 0), 0);
         ASSERT_EQ(::chmod(dated.c_str(), 0), 0);
       },
       kRoot,
       true,
       true},
      {"its log in a group the board's user cannot give",
       nullptr,
       0,
       {},
       75,
       "tallo: callers.log: in the group root, which ",
       [](const TempBoard& board) {
         ASSERT_EQ(::lchown(board.Path("callers.log").c_str(), -1, 0), 0);
       },
       kRoot,
       true},
  };
  int compared = 0;
  bool namespace_entered = false;
  std::string mounts_missing;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    if (c.flag != 0 && !attributes_missing.empty()) continue;  // said below
    if (c.needs != kAnyone && !root) continue;                 // said below
    if (c.needs == kRootAndMounts && !namespace_entered) {
      if (int error = testing::EnterMountNamespaceOfItsOwn(); error != 0) {
        mounts_missing = std::strerror(error);
      }
      namespace_entered = true;
    }
    if (c.needs == kRootAndMounts && !mounts_missing.empty()) continue;  // said below
    TempBoard board;
    board.Write("callers.log", DownloadRecord("A.ZIP") + DownloadRecord("B.ZIP"));
    // A night before: the board's files, its lock and record too; its dated
    // log goes, so that tonight may set one aside.
    ASSERT_EQ(RunIn(board, {"--set-aside"}).status, 0);
    for (const auto& entry : std::filesystem::directory_iterator(board.dir())) {
      if (!entry.path().filename().string().starts_with("callers.log-")) continue;
      if (c.keeps_first_dated_log) {
        std::filesystem::rename(entry.path(), board.Path(kFollowedDatedLog));
        board.Append(kFollowedDatedLog, DownloadRecord("F.ZIP"));
      } else {
        std::filesystem::remove(entry.path());
      }
    }
    board.Write("callers.log", DownloadRecord("C.ZIP"));
    ASSERT_EQ(::mkdir(board.Path("old").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(board.Path("pub").c_str(), 0755), 0);
    board.Write("callers.log-20000101", DownloadRecord("D.ZIP"));
    board.Write("callers.log-20000102", DownloadRecord("E.ZIP"));
    if (c.users_board) GiveBoardTo(board, board_user, board_group);
    if (c.prepare) c.prepare(board);
    std::optional<Attribute> attribute;
    if (c.flag != 0) attribute.emplace(board.Path(c.flagged), c.flag);
    const testing::FileTree before = testing::ReadTree(board.dir());
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--set-aside");
    if (args.back().front() == '-') args.push_back("BLT3.TXT");
    std::vector<std::string> dry_args = args;
    dry_args.insert(dry_args.begin(), "-n");
    Launch launch;
    launch.dir = board.dir();
    launch.args = dry_args;
    const Finished dry = testing::RunProgram(launch);
    EXPECT_EQ(testing::ReadTree(board.dir()), before);
    launch.args = args;
    const Finished night = testing::RunProgram(launch);
    EXPECT_EQ(dry.status, c.status) << dry.errors;
    EXPECT_EQ(night.status, c.status) << night.errors;
    EXPECT_NE(dry.errors.find(c.words), std::string::npos) << dry.errors;
    EXPECT_NE(night.errors.find(c.words), std::string::npos) << night.errors;
    if (c.status != 0) {
      EXPECT_EQ(dry.errors, night.errors);
      EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(board.dir()), before), before);
    } else if (c.flagged != nullptr) {
      EXPECT_TRUE(board.Exists(c.flagged));  // kept, as said
    }
    if (c.needs == kRootAndMounts) ::umount2(board.Path("old").c_str(), MNT_DETACH);
    ++compared;
  }
  EXPECT_GT(compared, 1);
  if (!attributes_missing.empty()) {
    std::printf("no chattr attribute can be set here (%s): those boards are left out\n",
                attributes_missing.c_str());
  }
  if (!root)
    std::printf("not root: the boards with mounts and the board user's own are left out\n");
  if (!mounts_missing.empty()) {
    std::printf("no mount namespace of its own (%s): the archives on mounts are left out\n",
                mounts_missing.c_str());
  }
}

}  // namespace
}  // namespace tallo
