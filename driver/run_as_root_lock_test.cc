// The built program run as root on a board of another user's, beside a
// third user who may read the board but not write it: whatever locks that
// reader holds, on any board file or on the directory, the run goes ahead;
// a lock file of anyone but the board's user is refused; in a shared
// sticky directory the strays and like-named things of another user are
// left alone; a run makes no file set-user-ID, and a group that the
// board's user may not give stops no run. Needs root; elsewhere the tests
// are skipped.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/accounts.h"
#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::TempBoard;

// The board's user and the reader, and their groups, of no account.
struct Ids {
  uid_t board_user, reader;
  gid_t board_group, reader_group;
};
const Ids& TestIds() {
  static const Ids ids = [] {
    std::vector<uid_t> users = testing::UserIdsWithoutAccount(4242, 2);
    std::vector<gid_t> groups = testing::GroupIdsWithoutAccount(4343, 2);
    return Ids{users[0], users[1], groups[0], groups[1]};
  }();
  return ids;
}

const std::string kCountsBefore = CountRecordBytes(1, "tallo.$$$", "01-02-1991");

void Must(bool done, const std::string& what) {
  if (!done) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Makes `path` the user's and the group's, links not followed.
void GiveTo(const std::string& path, uid_t user, gid_t group) {
  Must(::lchown(path.c_str(), user, group) == 0, "lchown " + path);
}

// A root-owned 0755 directory holding "board", the board user's (0755),
// with a caller log, a count file and a bulletin that anyone may read.
class ReadableBoard {
 public:
  ReadableBoard() {
    Must(::chmod(top_.dir().c_str(), 0755) == 0, "chmod");
    Must(::mkdir(board_.c_str(), 0755) == 0, "mkdir board");
    Write("callers.log", testing::DownloadRounds({"A.ZIP", "B.ZIP"}, 3));
    Write("tallo.dat", kCountsBefore);
    Write("Tallo.txt", "the old bulletin\r\n");
    GiveTo(board_, TestIds().board_user, TestIds().board_group);
  }
  const std::string& dir() const { return board_; }
  std::string Path(const std::string& name) const { return board_ + "/" + name; }
  std::string Top(const std::string& name) const { return top_.Path(name); }
  // A file of the board user's, mode 0644.
  void Write(const std::string& name, const std::string& bytes) const {
    testing::WriteFileBytes(Path(name), bytes);
    Must(::chmod(Path(name).c_str(), 0644) == 0, "chmod " + name);
    GiveTo(Path(name), TestIds().board_user, TestIds().board_group);
  }

 private:
  TempBoard top_;
  std::string board_ = top_.Path("board");
};

testing::Finished RunAsRootIn(const std::string& dir, std::vector<std::string> args = {}) {
  testing::Launch launch;
  launch.dir = dir;
  launch.args = std::move(args);
  return testing::RunProgram(launch);
}

// How the reader holds a file it may only read.
enum class Hold { kFlockShared, kFlockExclusive, kFcntlRead, kOpenFileRead };

int HoldLock(int fd, Hold hold) {
  struct flock range {};
  range.l_type = F_RDLCK;
  range.l_whence = SEEK_SET;
  switch (hold) {
    case Hold::kFlockShared:
      return ::flock(fd, LOCK_SH | LOCK_NB);
    case Hold::kFlockExclusive:
      return ::flock(fd, LOCK_EX | LOCK_NB);
    case Hold::kFcntlRead:
      return ::fcntl(fd, F_SETLK, &range);
    case Hold::kOpenFileRead:
      return ::fcntl(fd, F_OFD_SETLK, &range);
  }
  return -1;
}

// The reader, a process of the reader's identity that opens every one of
// `paths` it may and holds each by `hold` (and, where it can, by an
// exclusive fcntl lock too) until it is let go.
class Reader {
 public:
  Reader(const std::vector<std::string>& paths, Hold hold) {
    int ready[2], release[2];
    Must(::pipe(ready) == 0 && ::pipe(release) == 0, "pipe");
    pid_ = ::fork();
    Must(pid_ >= 0, "fork");
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const Ids& ids = TestIds();
      if (::setgroups(0, nullptr) != 0 || ::setgid(ids.reader_group) != 0 ||
          ::setuid(ids.reader) != 0) {
        ::_exit(100);
      }
      unsigned char held = 0;
      for (const std::string& path : paths) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (HoldLock(fd, hold) == 0) ++held;
        struct flock all {};
        all.l_type = F_WRLCK;
        ::fcntl(fd, F_SETLK, &all);  // refused on a file it may only read
      }
      if (::write(ready[1], &held, 1) != 1) ::_exit(101);
      char byte;
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    unsigned char held = 0;
    Must(::read(ready[0], &held, 1) == 1, "the reader's word");
    ::close(ready[0]);
    held_ = held;
  }
  ~Reader() {
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  int held() const { return held_; }
  bool alive() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  int held_ = 0;
};

TEST(RunAsRootLock, ARunGoesAheadWhileAReaderHoldsEveryLockItCanTake) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  const Hold holds[] = {Hold::kFlockShared, Hold::kFlockExclusive, Hold::kFcntlRead,
                        Hold::kOpenFileRead};
  for (bool lock_file_readable : {false, true}) {
    for (Hold hold : holds) {
      SCOPED_TRACE(std::string(lock_file_readable ? "a lock file others may read" : "a new board") +
                   ", hold " + std::to_string(static_cast<int>(hold)));
      ReadableBoard board;
      // A board that has run before has its lock file; one copied with a
      // umask that let others read it, the reader has open already.
      testing::Finished first = RunAsRootIn(board.dir());
      ASSERT_EQ(first.status, 0) << first.errors;
      if (lock_file_readable) {
        Must(::chmod(board.Path("tallo.lck").c_str(), 0644) == 0, "chmod tallo.lck");
      }
      std::vector<std::string> paths = {board.dir()};
      for (const auto& entry : std::filesystem::directory_iterator(board.dir())) {
        paths.push_back(entry.path().string());
      }
      const std::string counts = testing::ReadFileBytes(board.Path("tallo.dat"));
      Reader reader(paths, hold);
      // Every file it could open: all but a private lock file.
      EXPECT_EQ(reader.held(), static_cast<int>(paths.size()) - (lock_file_readable ? 0 : 1));

      testing::Finished run = RunAsRootIn(board.dir());

      EXPECT_EQ(run.status, 0) << run.errors;
      EXPECT_TRUE(reader.alive());
      EXPECT_NE(testing::ReadFileBytes(board.Path("tallo.dat")), counts);
      struct stat lock;
      ASSERT_EQ(::stat(board.Path("tallo.lck").c_str(), &lock), 0);
      EXPECT_EQ(lock.st_mode, S_IFREG | 0600);
      EXPECT_EQ(lock.st_uid, TestIds().board_user);
      EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
    }
  }
}

// Only the board's user's own lock file is the run's: another user's, even
// one that the run could open, is refused, and nothing is made or changed.
TEST(RunAsRootLock, ALockFileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  for (mode_t mode : {0600, 0666}) {
    SCOPED_TRACE(mode);
    ReadableBoard board;
    board.Write("tallo.lck", "");
    Must(::chmod(board.Path("tallo.lck").c_str(), mode) == 0, "chmod");
    GiveTo(board.Path("tallo.lck"), TestIds().reader, TestIds().reader_group);
    const testing::FileTree before = testing::ReadTree(board.dir());
    testing::Finished run = RunAsRootIn(board.dir());
    EXPECT_EQ(run.status, 75) << run.errors;
    EXPECT_NE(run.errors.find("tallo: tallo.lck: the lock file of " +
                              std::to_string(TestIds().reader) + ", not of " +
                              std::to_string(TestIds().board_user) + ", who counts this board"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(testing::ReadTree(board.dir()), before);
  }
}

// Strays a reader holds by flock: the count file's, in the board that only
// a run holding the board's lock makes them in, is removed all the same;
// the bulletin's, in a directory another board's live run may share, is
// left and said once (a live run's own is no stray: RunConcurrent).
TEST(RunAsRootLock, AStrayAReaderHoldsIsRemovedWhereItIsOursOrSaidOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  ReadableBoard board;
  const std::string count_stray = ".tallo-new-0123456789ab.dat";
  const std::string bulletin_stray = ".tallo-new-0123456789ab.txt";
  board.Write(count_stray, "left by a killed run");
  board.Write(bulletin_stray, "left by a killed run");
  Reader reader({board.Path(count_stray), board.Path(bulletin_stray)}, Hold::kFlockExclusive);
  ASSERT_EQ(reader.held(), 2);
  testing::Finished run = RunAsRootIn(board.dir());
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(board.Path(count_stray)));
  EXPECT_EQ(testing::ReadFileBytes(board.Path(bulletin_stray)), "left by a killed run");
  const std::string words = "tallo: " + board.Path(bulletin_stray) +
                            ": a new file a stopped run left, held by another program's lock (a "
                            "reader of it), left in place: a later run removes it once that "
                            "program lets it go";
  EXPECT_NE(run.errors.find(words), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find(words), run.errors.rfind(words)) << run.errors;
  EXPECT_TRUE(reader.alive());
}

// A lock file that is a second name of root's file, and the board user's
// own lock file of mode 0000: each refused with words that say what it is
// and what to do, nothing made or changed, root's file as it was.
TEST(RunAsRootLock, ALockFileNoOneMayOpenOrAHardLinkOfRootsIsRefusedWithWhatToDo) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  const std::string user = std::to_string(TestIds().board_user);
  for (bool hard_link : {true, false}) {
    SCOPED_TRACE(hard_link ? "a hard link of root's file" : "mode 0000");
    ReadableBoard board;
    if (hard_link) {
      testing::WriteFileBytes(board.Top("roots"), "root's own");
      Must(::link(board.Top("roots").c_str(), board.Path("tallo.lck").c_str()) == 0, "link");
    } else {
      board.Write("tallo.lck", "");
      Must(::chmod(board.Path("tallo.lck").c_str(), 0) == 0, "chmod");
    }
    const testing::FileTree before = testing::ReadTree(board.dir());
    testing::Finished run = RunAsRootIn(board.dir());
    EXPECT_EQ(run.status, 75) << run.errors;
    const std::string words =
        hard_link ? "tallo: tallo.lck: a file of root that has 2 names, not a lock file of this "
                    "board's; remove this name (rm tallo.lck takes this name alone away, the "
                    "file keeps its others)"
                  : "tallo: tallo.lck: its mode 0000 lets not even its owner, " + user +
                        ", open it; give it mode 0600 (chmod 600 tallo.lck), or remove it, and "
                        "the next run makes it anew";
    EXPECT_NE(run.errors.find(words), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("remove it if root counts it no more"), std::string::npos);
    EXPECT_EQ(testing::ReadTree(board.dir()), before);
    if (hard_link) {
      EXPECT_EQ(testing::ReadFileBytes(board.Top("roots")), "root's own");
    }
  }
}

// A bulletin directory that boards share, sticky and world-writable as
// /tmp: another user's strays, the one unreadable and the other not the
// run's to remove, and its things of like names stay as they are.
TEST(RunAsRootLock, AnotherUsersStraysAndLikeNamedThingsInAStickyDirectoryAreLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  ReadableBoard board;
  const std::string shared = board.Top("shared");
  Must(::mkdir(shared.c_str(), 0755) == 0 && ::chmod(shared.c_str(), 01777) == 0, "shared");
  auto in_shared = [&](const std::string& name) { return shared + "/" + name; };
  const std::vector<std::pair<std::string, mode_t>> files = {
      {".tallo-new-0123456789ab.txt", 0600},  // unreadable to the run
      {".tallo-new-abcdefabcdef.txt", 0644},  // a stray the run may not remove
      {".TALLO-NEW-ABCDEF012345.TXT", 0666},
      {".tallo-newsletter", 0644},
      {".tallo-new.txt", 0644}};
  for (const auto& [name, mode] : files) {
    testing::WriteFileBytes(in_shared(name), "another user's");
    Must(::chmod(in_shared(name).c_str(), mode) == 0, "chmod " + name);
  }
  Must(::mkfifo(in_shared(".tallo-new-111111111111.txt").c_str(), 0666) == 0, "mkfifo");
  Must(::symlink("BLT.TXT", in_shared(".tallo-new-222222222222.txt").c_str()) == 0, "symlink");
  Must(::mkdir(in_shared(".tallo-new-333333333333.txt").c_str(), 0777) == 0, "mkdir");
  for (const auto& entry : std::filesystem::directory_iterator(shared)) {
    GiveTo(entry.path().string(), TestIds().reader, TestIds().reader_group);
  }
  const testing::FileTree before = testing::ReadTree(shared);

  testing::Finished run = RunAsRootIn(board.dir(), {in_shared("BLT.TXT")});

  EXPECT_EQ(run.status, 0) << run.errors;
  testing::FileTree after = testing::ReadTree(shared);
  ASSERT_TRUE(after.contains("BLT.TXT"));
  EXPECT_EQ(after.at("BLT.TXT").owner, TestIds().board_user);
  after.erase("BLT.TXT");
  EXPECT_EQ(after, before);
}

// A run that stays root, in a board of root's, gives its new files the old
// files' permission bits and no more: a set-user-ID bit that someone put on
// the count file or the bulletin makes no file set-user-ID root; nor does
// one on a caller log of the board's user make the new empty log that a
// night's set-aside leaves set-user-ID that user.
TEST(RunAsRootLock, ARootRunGivesItsNewFilesNoBitAbovePermissions) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  for (bool set_aside : {false, true}) {
    SCOPED_TRACE(set_aside ? "--set-aside" : "a plain run");
    TempBoard board;
    Must(::chmod(board.dir().c_str(), 0755) == 0, "chmod");
    board.Write("callers.log", testing::DownloadRounds({"A.ZIP"}, 2));
    board.Write("tallo.dat", kCountsBefore);
    board.Write("Tallo.txt", "the old bulletin\r\n");
    GiveTo(board.Path("callers.log"), TestIds().board_user, TestIds().board_group);
    for (const char* name : {"callers.log", "tallo.dat", "Tallo.txt"}) {
      Must(::chmod(board.Path(name).c_str(), 06777) == 0, "chmod");
    }
    testing::Finished run =
        RunAsRootIn(board.dir(), set_aside ? std::vector<std::string>{"--set-aside"}
                                           : std::vector<std::string>{});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(board.Read("tallo.dat"), kCountsBefore);
    std::vector<std::pair<const char*, uid_t>> made = {{"tallo.dat", 0}, {"Tallo.txt", 0}};
    if (set_aside) made.emplace_back("callers.log", TestIds().board_user);
    for (const auto& [name, owner] : made) {
      struct stat st;
      ASSERT_EQ(::stat(board.Path(name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode, S_IFREG | 0777) << name;
      EXPECT_EQ(st.st_uid, owner) << name;
    }
  }
}

// Files that root made and "chown bbs" gave the board's user but left in
// root's group: the user may not give a new file that group, and a new
// file in the user's own group would hand the old group's rights to
// another. The run, and the dry run alike, are refused before counting,
// with the words that say what to change.
TEST(RunAsRootLock, ANewFileThatCouldNotKeepTheOldGroupIsRefusedBeforeCounting) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  for (const char* name : {"tallo.dat", "Tallo.txt"}) {
    SCOPED_TRACE(name);
    ReadableBoard board;
    GiveTo(board.Path(name), TestIds().board_user, 0);
    const testing::FileTree before = testing::ReadTree(board.dir());
    const std::string words = std::string("tallo: ") + name + ": in the group root, which " +
                              UserShown(TestIds().board_user) +
                              " is not in: its new file could not keep that group";
    testing::Finished dry = RunAsRootIn(board.dir(), {"-n"});
    testing::Finished run = RunAsRootIn(board.dir());
    EXPECT_EQ(run.status, 75);
    EXPECT_NE(run.errors.find(words), std::string::npos) << run.errors;
    EXPECT_EQ(dry.status, run.status);
    EXPECT_EQ(dry.errors, run.errors);
    EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(board.dir()), before), before);
  }
}

}  // namespace
}  // namespace tallo
