// The built program against the guard of its paths: a pipe or a terminal
// reached through links, directories that an ACL lets others write, a board
// only its user may enter, a list of a linked count file, and the real
// paths its messages name. The runs as root are skipped elsewhere.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::BoardGroup;
using testing::BoardUser;
using testing::OtherUser;
using testing::TempBoard;

std::string SampleLog() {
  return testing::ReadFileBytes(std::string(TALLO_SOURCE_DIR) + "/examples/board/callers.log");
}

// A root-owned 0755 top directory for a case's board and what lies around it.
class Top {
 public:
  Top() { Chmod("", 0755); }
  std::string Path(const std::string& below) const {
    return below.empty() ? top_.dir() : top_.Path(below);
  }
  void Dir(const std::string& name, mode_t mode, uid_t owner = 0, gid_t group = 0) const {
    ASSERT_EQ(::mkdir(Path(name).c_str(), 0700), 0) << name;
    Own(name, owner, group);
    Chmod(name, mode);
  }
  void File(const std::string& name, const std::string& bytes, uid_t owner = 0,
            gid_t group = 0) const {
    testing::WriteFileBytes(Path(name), bytes);
    Own(name, owner, group);
  }
  void Fifo(const std::string& name, uid_t owner = 0) const {
    ASSERT_EQ(::mkfifo(Path(name).c_str(), 0600), 0) << name;
    Own(name, owner, owner);
  }
  void Link(const std::string& name, const std::string& target, uid_t owner = 0) const {
    ASSERT_EQ(::symlink(target.c_str(), Path(name).c_str()), 0) << name;
    ASSERT_EQ(::lchown(Path(name).c_str(), owner, owner), 0) << name;
  }
  // A board of the sample log, owned as given.
  void Board(const std::string& name, mode_t mode, uid_t owner = 0, gid_t group = 0) const {
    Dir(name, mode, owner, group);
    File(name + "/callers.log", SampleLog(), owner, group);
  }

 private:
  void Own(const std::string& name, uid_t owner, gid_t group) const {
    ASSERT_EQ(::lchown(Path(name).c_str(), owner, group), 0) << name;
  }
  void Chmod(const std::string& name, mode_t mode) const {
    ASSERT_EQ(::chmod(Path(name).c_str(), mode), 0) << name;
  }
  TempBoard top_;
};

testing::Finished RunTalloIn(const std::string& dir, std::vector<std::string> args,
                             std::vector<std::string> through = {}) {
  testing::Launch launch;
  launch.dir = dir;
  launch.args = std::move(args);
  launch.through = std::move(through);
  return testing::RunProgram(launch);
}

// What a reader opened before the run has received: "" when nothing.
std::string Drain(int fd) {
  std::string got;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  return got;
}

// A root-owned board whose bulletin is root's link into the board user's
// directory, to what the user keeps there. The user swaps the FIFO its
// program reads for a link to root's own FIFO, in a 0700 directory of
// root's, or to a terminal of root's: the run is refused, and neither
// receives a byte; nor does the user's FIFO of the setup as it was.
TEST(RunGuard, APipeOrATerminalBehindLinksIsReachedOnlyByTheRules) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  // A terminal of root's, where this host gives one; its other side held
  // open, so that anything written to it could be read here.
  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  std::string terminal_path;
  int terminal_side = -1;
  if (terminal >= 0) {
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    terminal_path = ::ptsname(terminal);
    terminal_side = ::open(terminal_path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal_side, 0);
    struct stat terminal_status;
    ASSERT_EQ(::stat(terminal_path.c_str(), &terminal_status), 0);
    ASSERT_EQ(terminal_status.st_uid, 0u);
  }

  const uid_t user = BoardUser();
  const std::string link_words = "a symbolic link of user " + std::to_string(user) +
                                 ", which a run started as root does not follow";
  struct {
    const char* what;
    const char* target;  // what home/feed is: "" for the user's own FIFO
    int status;
    std::string words;
  } cases[] = {
      {"the user's FIFO, as set up", "", 75,
       "/board/../home: owned by user " + std::to_string(user)},
      {"swapped for a link to root's FIFO", "../root/feed", 64,
       "/board/../home/feed: " + link_words},
      {"swapped for a link to root's terminal", nullptr, 64, "/board/../home/feed: " + link_words},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.target == nullptr && terminal < 0) continue;  // said below
    Top top;
    top.Board("board", 0755);
    top.Dir("home", 0755, user, user);
    top.Dir("root", 0700);
    top.Fifo("root/feed");
    const std::string target = c.target == nullptr ? terminal_path : c.target;
    if (target.empty()) {
      top.Fifo("home/feed", user);
    } else {
      top.Link("home/feed", target, user);
    }
    top.Link("board/BLT3.TXT", "../home/feed");
    int roots_reader = ::open(top.Path("root/feed").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(roots_reader, 0);
    int users_reader = -1;
    if (target.empty()) {
      users_reader = ::open(top.Path("home/feed").c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(users_reader, 0);
    }
    const testing::FileTree before = testing::ReadTree(top.Path("board"));

    testing::Finished run = RunTalloIn(top.Path("board"), {"BLT3.TXT"});

    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.errors.find("tallo: " + top.Path("") + c.words), std::string::npos) << run.errors;
    EXPECT_EQ(Drain(roots_reader), "");
    if (users_reader >= 0) {
      EXPECT_EQ(Drain(users_reader), "");
    }
    if (terminal >= 0) {
      EXPECT_EQ(Drain(terminal), "");
    }
    testing::FileTree after = testing::ReadTree(top.Path("board"));
    after.erase("dnld.log");
    EXPECT_EQ(after, before);
    ::close(roots_reader);
    if (users_reader >= 0) ::close(users_reader);
  }
  if (terminal < 0) GTEST_SKIP() << "no pseudo-terminal here: the terminal's case not tried";
  ::close(terminal_side);
  ::close(terminal);
}

// A root board's caller log that is root's link into the board user's
// directory: the user swaps the log for a link to a file of root's alone,
// and the run refuses that link rather than count what root alone may read.
TEST(RunGuard, ACallerLogBehindAUsersLinkIsNotReadByRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "swapped" : "as set up");
    Top top;
    top.Dir("board", 0755);
    top.Dir("home", 0755, BoardUser(), BoardGroup());
    top.Dir("root", 0700);
    top.File("root/secret", testing::DownloadRounds({"ROOTONLY.ZIP"}, 3));
    if (swapped) {
      top.Link("home/callers.log", "../root/secret", BoardUser());
    } else {
      top.File("home/callers.log", SampleLog(), BoardUser(), BoardGroup());
    }
    top.Link("board/callers.log", "../home/callers.log");
    testing::Finished run = RunTalloIn(top.Path("board"), {"BLT3.TXT"});
    const std::string counts = std::filesystem::exists(top.Path("board/tallo.dat"))
                                   ? testing::ReadFileBytes(top.Path("board/tallo.dat"))
                                   : "";
    EXPECT_EQ(counts.find("ROOTONLY"), std::string::npos);
    if (!swapped) {
      EXPECT_EQ(run.status, 0) << run.errors;
      EXPECT_GT(counts.size(), 26u);
      continue;
    }
    EXPECT_EQ(run.status, 64) << run.errors;
    EXPECT_NE(run.errors.find("tallo: ../home/callers.log: a symbolic link of user " +
                              std::to_string(BoardUser())),
              std::string::npos)
        << run.errors;
  }
}

// In a user's board, another user's link in a sticky directory all may
// write is not followed to the FIFO it names, as the system would not.
TEST(RunGuard, AnotherUsersLinkInASharedStickyDirectoryToAFifoIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: another user's link cannot be made";
  Top top;
  top.Board("board", 0755, BoardUser(), BoardGroup());
  top.Dir("tmp", 01777);
  top.Dir("other", 0755, OtherUser(), OtherUser());
  top.Fifo("other/feed", OtherUser());
  ASSERT_EQ(::chmod(top.Path("other/feed").c_str(), 0666), 0);
  top.Link("tmp/BLT3.TXT", "../other/feed", OtherUser());
  int reader = ::open(top.Path("other/feed").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  testing::Finished run = RunTalloIn(top.Path("board"), {"../tmp/BLT3.TXT"});
  EXPECT_EQ(run.status, 64) << run.errors;
  EXPECT_NE(run.errors.find("tallo: " + top.Path("board/../tmp/BLT3.TXT") +
                            ": a symbolic link of user " + std::to_string(OtherUser())),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(Drain(reader), "");
  ::close(reader);
}

// A directory of root's whose ACL lets the board's user or group write is
// one that others may write: a root run is refused there, board (its
// bulletin elsewhere) and bulletin directory alike, and changes nothing.
TEST(RunGuard, ADirectoryThatAnAclLetsOthersWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  if (std::system("command -v setfacl >/dev/null") != 0) GTEST_SKIP() << "no setfacl";
  const std::string user = std::to_string(BoardUser());
  const std::string group = std::to_string(BoardGroup());
  struct {
    const char* what;
    std::string acl_on;  // below the top
    std::string acl;
    std::string bulletin;
    std::string words;
  } cases[] = {
      {"the board, for a user", "board", "u:" + user + ":rwx", "../pub/BLT3.TXT",
       "/board: writable by user " + user + " through its access ACL (getfacl shows it)"},
      {"the bulletin's directory, for a group", "pub", "g:" + group + ":rwx", "../pub/BLT3.TXT",
       "/board/../pub: writable by group " + group + " through its access ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Top top;
    top.Board("board", 0755);
    top.Dir("pub", 0755);
    const std::string setfacl = "setfacl -m " + c.acl + " " + top.Path(c.acl_on);
    ASSERT_EQ(std::system(setfacl.c_str()), 0);
    const testing::FileTree before = testing::ReadTree(top.Path(""));
    testing::Finished run = RunTalloIn(top.Path("board"), {c.bulletin});
    EXPECT_EQ(run.status, 75) << run.errors;
    EXPECT_NE(run.errors.find("tallo: " + top.Path("") + c.words), std::string::npos) << run.errors;
    EXPECT_EQ(testing::ReadTree(top.Path("")), before);
    // The mask that takes the write right away lets the run go ahead.
    const std::string mask = "setfacl -m m::rx " + top.Path(c.acl_on);
    ASSERT_EQ(std::system(mask.c_str()), 0);
    run = RunTalloIn(top.Path("board"), {c.bulletin});
    EXPECT_EQ(run.status, 0) << run.errors;
  }
}

// Renames `from` to `to` as the user `uid`, as the user's own `mv` would.
void RenameAsUser(uid_t uid, const std::string& from, const std::string& to) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const bool renamed = ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0 &&
                         ::rename(from.c_str(), to.c_str()) == 0;
    ::_exit(renamed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << from << " -> " << to;
}

// The board's path goes through a directory of the user's, where a
// directory of root's alone stands (a lost+found, a mount point): the user
// renames it into the board's place. The run as root would stay root
// there; it is refused before it makes anything, by a relative -C and an
// absolute one alike, and so is a run started in it, with or without -C,
// or below it with -C ..: the path from the root to where a run starts is
// judged as a path of -C is. Root's directory stays as it was. A sticky
// directory, as /tmp, holding a board of root's is a path root alone may
// change.
TEST(RunGuard, ABoardOfRootsBehindADirectoryOfAUsersIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  const uid_t user = BoardUser();
  const struct {
    const char* start;  // below the top; "/" for the root
    std::vector<std::string> args;
  } cases[] = {
      {"", {"-C", "mnt/board", "--set-aside", "BLT3.TXT"}},
      {"/", {"-C", "%TOP%/mnt/board", "--set-aside", "BLT3.TXT"}},
      {"mnt/board", {"BLT3.TXT"}},
      {"mnt/board", {"-C", ".", "BLT3.TXT"}},
      {"mnt/board", {"-C", ".", "--set-aside", "BLT3.TXT"}},
      {"mnt/board/sub", {"-C", "..", "BLT3.TXT"}},
  };
  for (const auto& c : cases) {
    Top top;
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg.starts_with("%TOP%")) arg = top.Path(arg.substr(6));
    }
    std::string trace = c.start;
    for (const std::string& arg : args) trace += " " + arg;
    SCOPED_TRACE(trace);
    top.Dir("mnt", 0755, user, user);
    top.Board("mnt/board", 0755, user, user);
    top.Dir("mnt/lost+found", 0700);
    top.Dir("mnt/lost+found/sub", 0700);
    top.File("mnt/lost+found/callers.log", SampleLog());
    RenameAsUser(user, top.Path("mnt/board"), top.Path("mnt/old"));
    RenameAsUser(user, top.Path("mnt/lost+found"), top.Path("mnt/board"));
    const testing::FileTree before = testing::ReadTree(top.Path("mnt/board"));
    testing::Finished run = RunTalloIn(std::string(c.start) == "/" ? "/" : top.Path(c.start), args);
    EXPECT_EQ(run.status, 75) << run.errors;
    EXPECT_NE(run.errors.find("tallo: " + top.Path("mnt") + ": owned by user " +
                              std::to_string(user) + ", on the way to a board of root's"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(testing::ReadTree(top.Path("mnt/board")), before);
  }
  Top top;
  top.Dir("tmp", 01777);
  top.Board("tmp/board", 0755);
  testing::Finished run = RunTalloIn(top.Path(""), {"-C", "tmp/board", "BLT3.TXT"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(std::filesystem::exists(top.Path("tmp/board/tallo.dat")));
}

// A bulletin of a board of root's written through a directory of the
// user's is refused as the board's own path would be, nothing made.
TEST(RunGuard, ABulletinOfARootBoardBehindADirectoryOfAUsersIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  Top top;
  top.Board("board", 0755);
  top.Dir("home", 0755, BoardUser(), BoardGroup());
  top.Dir("home/pub", 0755);
  const testing::FileTree before = testing::ReadTree(top.Path(""));
  testing::Finished run = RunTalloIn(top.Path("board"), {"../home/pub/BLT3.TXT"});
  EXPECT_EQ(run.status, 75) << run.errors;
  EXPECT_NE(run.errors.find("tallo: " + top.Path("board/../home") + ": owned by user " +
                            std::to_string(BoardUser()) + ", on the way"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(testing::ReadTree(top.Path("")), before);
}

// What getfacl says of `path`, with numeric ids: "" where it cannot.
std::string AclShown(const std::string& path) {
  std::string shown;
  FILE* out = ::popen(("getfacl --omit-header --numeric " + path + " 2>/dev/null").c_str(), "r");
  if (out == nullptr) return shown;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) shown.append(buffer, n);
  ::pclose(out);
  return shown;
}

// The owner, group and permission bits of `path`.
std::string OwnerGroupMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
         std::to_string(st.st_mode & 07777);
}

// A default ACL on root's board that would let the board's user, or
// everyone, write root's new files refuses the run, nothing made; one that
// lets the user read them leaves no new file the user may write.
TEST(RunGuard, ADefaultAclOnARootBoardMakesNoFileAnotherMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  if (std::system("command -v setfacl >/dev/null") != 0) GTEST_SKIP() << "no setfacl";
  const std::string user = std::to_string(BoardUser());
  struct {
    std::string acl;
    int status;
    std::string words;
  } cases[] = {
      {"u:" + user + ":rwx", 75, "/board: its default ACL lets user " + user + " write"},
      {"o::rwx", 75, "/board: its default ACL lets others write"},
      {"u:" + user + ":r", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.acl);
    Top top;
    top.Board("board", 0755);
    ASSERT_EQ(std::system(("setfacl -d -m " + c.acl + " " + top.Path("board")).c_str()), 0);
    const testing::FileTree before = testing::ReadTree(top.Path(""));
    testing::Finished run = RunTalloIn(top.Path("board"), {"BLT3.TXT"});
    EXPECT_EQ(run.status, c.status) << run.errors;
    if (c.status != 0) {
      EXPECT_NE(run.errors.find("tallo: " + top.Path("") + c.words), std::string::npos)
          << run.errors;
      EXPECT_EQ(testing::ReadTree(top.Path("")), before);
      continue;
    }
    for (const char* file : {"tallo.dat", "BLT3.TXT", "tallo.lck", "callers.log"}) {
      SCOPED_TRACE(file);
      const std::string acl = AclShown(top.Path("board/") + file);
      EXPECT_EQ(acl.find("user:" + user + ":rw"), std::string::npos) << acl;
      EXPECT_EQ(acl.find("other::rw"), std::string::npos) << acl;
    }
  }
}

// The count file, the bulletin and the caller log given access ACLs whose
// owning group's entry reads while the mask lets write, with a named
// user's entry: the night's new files, the new empty log among them, get
// the very same ACL, owner, group and bits, in a board of root's and in
// one of the user's, whatever default ACL the directory would give a file
// made there. In root's board the files are the user's, and stay so: the
// second account the ACL lets write the log writes the new log too. A log
// of no ACL, of a mode no new file gets by itself, is followed by a new log
// of that mode and no ACL.
TEST(RunGuard, TheNewFilesKeepTheOldFilesAclOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  if (std::system("command -v setfacl >/dev/null") != 0) GTEST_SKIP() << "no setfacl";
  const std::string other = std::to_string(OtherUser());
  for (bool log_acl : {true, false}) {
    const std::vector<std::string> files =
        log_acl ? std::vector<std::string>{"tallo.dat", "BLT3.TXT", "callers.log"}
                : std::vector<std::string>{"tallo.dat", "BLT3.TXT"};
    for (uid_t owner : {uid_t{0}, BoardUser()}) {
      SCOPED_TRACE(std::string(owner == 0 ? "root's board" : "the user's board") +
                   (log_acl ? ", a log of an ACL" : ", a log of mode 0604"));
      Top top;
      top.Board("board", 0755, owner, BoardGroup());
      top.File("board/callers.log", SampleLog(), BoardUser(), BoardGroup());
      ASSERT_EQ(::chmod(top.Path("board/callers.log").c_str(), 0604), 0);
      top.File("board/tallo.dat", testing::CountRecordBytes(1, "tallo.$$$", "01-01-1990"),
               BoardUser(), BoardGroup());
      top.File("board/BLT3.TXT", "the old bulletin", BoardUser(), BoardGroup());
      // A default ACL that would give a new file other rights again.
      std::string setfacl = "setfacl -d -m u::rwx,g::rwx,o::r " + top.Path("board") +
                            " && setfacl -m u:" + other + ":rw-,g::r--,m::rw-,o::- ";
      for (const std::string& file : files) setfacl += " " + top.Path("board/") + file;
      ASSERT_EQ(std::system(setfacl.c_str()), 0);
      std::vector<std::string> before;
      for (const std::string& file : files) {
        before.push_back(AclShown(top.Path("board/") + file) +
                         OwnerGroupMode(top.Path("board/") + file));
        ASSERT_NE(before.back().find("user:" + other + ":rw-"), std::string::npos) << before.back();
      }
      const std::string log_before =
          AclShown(top.Path("board/callers.log")) + OwnerGroupMode(top.Path("board/callers.log"));
      testing::Finished run = RunTalloIn(top.Path("board"), {"--set-aside", "BLT3.TXT"});
      ASSERT_EQ(run.status, 0) << run.errors;
      EXPECT_NE(testing::ReadFileBytes(top.Path("board/BLT3.TXT")), "the old bulletin");
      EXPECT_EQ(testing::ReadFileBytes(top.Path("board/callers.log")), "");
      int i = 0;
      for (const std::string& file : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(AclShown(top.Path("board/") + file) + OwnerGroupMode(top.Path("board/") + file),
                  before[i++]);
      }
      EXPECT_EQ(
          AclShown(top.Path("board/callers.log")) + OwnerGroupMode(top.Path("board/callers.log")),
          log_before);
    }
  }
}

// A board only its user may enter is counted by a run started as root with
// no right but to change its user and groups, as the systemd units start
// it: through -C and from within the board alike.
TEST(RunGuard, ABoardOnlyItsUserMayEnterIsCountedWithoutPassingPermissions) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
  const std::vector<std::string> only_setuid_setgid = {"setpriv", "--inh-caps=-all",
                                                       "--bounding-set=-all,+setuid,+setgid", "--"};
  for (mode_t mode : {0750, 0700}) {
    for (bool by_option : {true, false}) {
      SCOPED_TRACE(std::to_string(mode) + (by_option ? " -C" : " within"));
      Top top;
      top.Board("board", mode, BoardUser(), BoardGroup());
      testing::Finished run =
          by_option
              ? RunTalloIn(top.Path(""), {"-C", top.Path("board"), "BLT3.TXT"}, only_setuid_setgid)
              : RunTalloIn(top.Path("board"), {"BLT3.TXT"}, only_setuid_setgid);
      EXPECT_EQ(run.status, 0) << run.errors;
      struct stat counts;
      ASSERT_EQ(::stat(top.Path("board/tallo.dat").c_str(), &counts), 0);
      EXPECT_GT(counts.st_size, 26);
      EXPECT_EQ(counts.st_uid, BoardUser());
    }
  }
  // Without those rights the run cannot act as the board's user, and says so.
  Top top;
  top.Board("board", 0700, BoardUser(), BoardGroup());
  testing::Finished run =
      RunTalloIn(top.Path(""), {"-C", "board"}, {"setpriv", "--bounding-set=-all", "--"});
  EXPECT_EQ(run.status, 75) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(top.Path("board/tallo.dat")));
}

// The list reads the count file by its own name only: a link there, to
// another board's counts, is refused as a run refuses it.
TEST(RunGuard, TheListRefusesACountFileThatIsALink) {
  TempBoard other;
  other.Write("tallo.dat", testing::CountRecordBytes(1, "tallo.$$$", "01-05-1989") +
                               testing::CountRecordBytes(9, "OTHER.ZIP", "01-05-1989"));
  TempBoard board;
  ASSERT_EQ(::symlink(other.Path("tallo.dat").c_str(), board.Path("tallo.dat").c_str()), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--list"}, std::vector<std::string>{"-n", "--list"}}) {
    SCOPED_TRACE(args.back());
    testing::Finished run = RunTalloIn(board.dir(), args);
    EXPECT_EQ(run.status, 64) << run.errors;
    EXPECT_EQ(run.output.find("OTHER.ZIP"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("tallo.dat: a symbolic link, not a regular file"), std::string::npos)
        << run.errors;
  }
}

// An absolute bulletin path is named as it was given, never behind the
// board's own path.
TEST(RunGuard, AnAbsoluteBulletinPathIsShownAsGiven) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  Top top;
  top.Board("board", 0755);
  top.Dir("shared", 0775, 0, BoardGroup());
  testing::Finished run = RunTalloIn(top.Path("board"), {top.Path("shared/BLT3.TXT")});
  EXPECT_EQ(run.status, 75) << run.errors;
  EXPECT_NE(run.errors.find("\ntallo: " + top.Path("shared") + ": writable by group "),
            std::string::npos)
      << run.errors;
}

}  // namespace
}  // namespace tallo
