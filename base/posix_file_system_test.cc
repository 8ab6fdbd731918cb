// The real file system on real files in a scratch directory: each call's
// success, and each errno it promises.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "base/file_system.h"
#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::TempBoard;

// Ids of no user or group on this machine, for the checks made as another.
uid_t StrangerUser() {
  static const uid_t uid = testing::UserIdsWithoutAccount(61919, 1).front();
  return uid;
}
// The stranger's own group, and a group it is no member of.
gid_t StrangerGroup(std::size_t which = 0) {
  static const std::vector<gid_t> gids = testing::GroupIdsWithoutAccount(61919, 2);
  return gids.at(which);
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::open(board_.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_, 0);
    board_.Write("file", "0123456789");
    ASSERT_EQ(::symlink("file", board_.Path("link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", board_.Path("dangling").c_str()), 0);
    ASSERT_EQ(::mkdir(board_.Path("dir").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(board_.Path("fifo").c_str(), 0644), 0);
  }
  void TearDown() override { ::close(dir_); }

  // A descriptor of the scratch file `name`, read and written.
  int OpenForTest(const char* name) {
    int fd = ::openat(dir_, name, O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0) << name;
    return fd;
  }

  FileSystem& fs_ = PosixFileSystem();
  TempBoard board_;
  int dir_ = -1;
};

// What `check` returns in a child process whose effective user and group
// are a stranger's (its real ids stay root's); only root may start one.
int AsStranger(const std::function<int()>& check) {
  const uid_t uid = StrangerUser();
  const gid_t gid = StrangerGroup();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setegid(gid) != 0 || ::seteuid(uid) != 0) ::_exit(100);
    int rc = check();
    ::_exit(rc < 0 ? -rc : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? -WEXITSTATUS(status) : -1000;
}

TEST_F(PosixFileSystemTest, OpensWhatEachModePromisesAndRefusesTheRest) {
  const struct {
    std::string name;
    OpenMode mode;
    int rc;  // 0: a descriptor
  } cases[] = {
      {"file", OpenMode::kRead, 0},
      {"link", OpenMode::kRead, 0},
      {"missing", OpenMode::kRead, -ENOENT},
      {"dangling", OpenMode::kRead, -ENOENT},
      {"dir", OpenMode::kRead, -EISDIR},
      {"fifo", OpenMode::kRead, 0},  // no writer, yet no wait
      {"file/x", OpenMode::kRead, -ENOTDIR},
      {"file", OpenMode::kReadNoFollow, 0},
      {"link", OpenMode::kReadNoFollow, -ELOOP},
      {"new", OpenMode::kCreateNew, 0},
      {"file", OpenMode::kCreateNew, -EEXIST},
      {"dangling", OpenMode::kCreateNew, -EEXIST},  // nothing made where it points
      {"dir", OpenMode::kCreateNew, -EEXIST},
      {"fifo", OpenMode::kWriteExisting, -ENXIO},  // a pipe without a reader
      {"file", OpenMode::kWriteExisting, 0},
      {"missing", OpenMode::kWriteExisting, -ENOENT},
      {"link", OpenMode::kWriteExisting, -ELOOP},
      {"file", OpenMode::kAppendNoFollow, 0},
      {"link", OpenMode::kAppendNoFollow, -ELOOP},
      {"missing", OpenMode::kAppendNoFollow, -ENOENT},  // never made
      {std::string(300, 'n'), OpenMode::kCreateNew, -ENAMETOOLONG},
      {"private", OpenMode::kCreatePrivate, 0},
      {"file", OpenMode::kCreatePrivate, -EEXIST},
      {"dangling", OpenMode::kCreatePrivate, -EEXIST},
      {"file", OpenMode::kReadWriteNoFollow, 0},
      {"link", OpenMode::kReadWriteNoFollow, -ELOOP},
      {"missing", OpenMode::kReadWriteNoFollow, -ENOENT},
      {"dir", OpenMode::kReadWriteNoFollow, -EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20) + " mode " + std::to_string(static_cast<int>(c.mode)));
    int fd = fs_.OpenAt(dir_, c.name, c.mode);
    if (c.rc < 0) {
      EXPECT_EQ(fd, c.rc);
      continue;
    }
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
    int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    const bool writes_only =
        c.mode == OpenMode::kWriteExisting || c.mode == OpenMode::kAppendNoFollow;
    const bool reads_and_writes = c.mode == OpenMode::kCreateNew ||
                                  c.mode == OpenMode::kCreatePrivate ||
                                  c.mode == OpenMode::kReadWriteNoFollow;
    int expected = reads_and_writes ? O_RDWR : writes_only ? O_WRONLY : O_RDONLY;
    EXPECT_EQ(access, expected);
    EXPECT_EQ((::fcntl(fd, F_GETFL) & O_APPEND) != 0, c.mode == OpenMode::kAppendNoFollow);
    EXPECT_EQ(fs_.Close(fd), 0);
  }
  EXPECT_FALSE(board_.Exists("missing"));
  EXPECT_EQ(board_.Read("file"), "0123456789");  // never cut
  EXPECT_EQ(board_.Read("new"), "");
  // Only its owner may open a private file, whatever the umask lets others.
  mode_t umask_before = ::umask(0);
  int fd = fs_.OpenAt(dir_, "private, umask 0", OpenMode::kCreatePrivate);
  ::umask(umask_before);
  ASSERT_GE(fd, 0);
  FileStatus status;
  ASSERT_EQ(fs_.Status(fd, &status), 0);
  EXPECT_EQ(status.Permissions(), 0600u);
  EXPECT_EQ(fs_.Close(fd), 0);
}

TEST_F(PosixFileSystemTest, OpensDirectoriesOnly) {
  int fd = fs_.OpenDirectory(dir_, "dir");
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(fs_.Close(fd), 0);
  EXPECT_EQ(fs_.OpenDirectory(dir_, "file"), -ENOTDIR);
  EXPECT_EQ(fs_.OpenDirectory(dir_, "missing"), -ENOENT);
  fd = fs_.OpenDirectory(kWorkingDirectory, board_.Path("dir"));
  EXPECT_GE(fd, 0);
  EXPECT_EQ(fs_.Close(fd), 0);
}

TEST_F(PosixFileSystemTest, ReadsAndWritesAtOffsetsOrWhereTheFileStands) {
  int fd = OpenForTest("file");
  char buffer[16] = {};
  EXPECT_EQ(fs_.ReadAt(fd, buffer, 4, 3), 4);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  EXPECT_EQ(fs_.ReadAt(fd, buffer, sizeof buffer, 8), 2);  // short at the end
  EXPECT_EQ(fs_.ReadAt(fd, buffer, sizeof buffer, 10), 0);
  EXPECT_EQ(fs_.WriteAt(fd, "ab", 2, 12), 2);  // past the end: a hole
  EXPECT_EQ(fs_.Length(fd), 14);
  EXPECT_EQ(fs_.WriteAt(fd, "XY", 2, -1), 2);  // at the current position, 0
  EXPECT_EQ(fs_.WriteAt(fd, "Z", 1, -1), 1);
  EXPECT_EQ(board_.Read("file"), std::string("XYZ3456789\0\0ab", 14));
  EXPECT_EQ(fs_.Close(fd), 0);

  int read_only = fs_.OpenAt(dir_, "file", OpenMode::kRead);
  ASSERT_GE(read_only, 0);
  EXPECT_EQ(fs_.WriteAt(read_only, "x", 1, 0), -EBADF);
  EXPECT_EQ(fs_.ReadAt(read_only, buffer, 1, -1), -EINVAL);
  EXPECT_EQ(fs_.Close(read_only), 0);
  EXPECT_EQ(fs_.ReadAt(read_only, buffer, 1, 0), -EBADF);
  EXPECT_EQ(fs_.Length(read_only), -EBADF);
}

TEST_F(PosixFileSystemTest, TellsALinkFromWhatItNames) {
  FileStatus file, link, target, by_descriptor;
  ASSERT_EQ(fs_.StatusAt(dir_, "file", &file), 0);
  ASSERT_EQ(fs_.StatusAt(dir_, "link", &link), 0);
  ASSERT_EQ(fs_.StatusOfTarget(dir_, "link", &target), 0);
  EXPECT_TRUE(file.IsRegular());
  EXPECT_EQ(file.size, 10);
  EXPECT_EQ(file.owner, ::geteuid());
  EXPECT_TRUE(link.IsSymbolicLink());
  EXPECT_FALSE(link.SameFile(file));
  EXPECT_TRUE(target.SameFile(file));
  int fd = OpenForTest("link");
  ASSERT_EQ(fs_.Status(fd, &by_descriptor), 0);
  EXPECT_TRUE(by_descriptor.SameFile(file));
  EXPECT_EQ(by_descriptor.mode, file.mode);
  EXPECT_EQ(fs_.Close(fd), 0);
  EXPECT_EQ(fs_.Status(fd, &by_descriptor), -EBADF);

  FileStatus status;
  ASSERT_EQ(fs_.StatusAt(dir_, "fifo", &status), 0);
  EXPECT_TRUE(status.IsPipe());
  ASSERT_EQ(fs_.StatusAt(dir_, "dir", &status), 0);
  EXPECT_TRUE(status.IsDirectory());
  ASSERT_EQ(fs_.StatusOfTarget(kWorkingDirectory, "/dev/null", &status), 0);
  EXPECT_TRUE(status.IsCharacterDevice());
  EXPECT_EQ(fs_.StatusAt(dir_, "missing", &status), -ENOENT);
  EXPECT_EQ(fs_.StatusOfTarget(dir_, "dangling", &status), -ENOENT);
  EXPECT_EQ(fs_.StatusAt(dir_, "dangling", &status), 0);
  FileStatus itself, working;
  ASSERT_EQ(fs_.StatusAt(dir_, "", &itself), 0);
  ASSERT_EQ(fs_.Status(dir_, &by_descriptor), 0);
  EXPECT_TRUE(itself.SameFile(by_descriptor));
  ASSERT_EQ(fs_.StatusAt(kWorkingDirectory, "", &working), 0);
  ASSERT_EQ(fs_.StatusOfTarget(kWorkingDirectory, ".", &status), 0);
  EXPECT_TRUE(working.SameFile(status));

  std::string held;
  EXPECT_EQ(fs_.ReadLinkAt(dir_, "dangling", &held), 0);
  EXPECT_EQ(held, "missing");
  EXPECT_EQ(fs_.ReadLinkAt(dir_, "file", &held), -EINVAL);
  EXPECT_EQ(fs_.ReadLinkAt(dir_, "missing", &held), -ENOENT);
}

// A directory's access ACL as the system stores it; none where it has none.
TEST_F(PosixFileSystemTest, ReadsAnAccessAclAsStored) {
  int dir = ::openat(dir_, "dir", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  std::string bytes = "left over";
  ASSERT_EQ(fs_.ReadAccessAcl(dir, &bytes), 0);
  EXPECT_EQ(bytes, "");
  // Version 2; user::rwx, user 61919 rwx, group::r-x, mask rwx, other r-x.
  const std::string acl(
      "\x02\0\0\0"
      "\x01\0\x07\0\xff\xff\xff\xff"
      "\x02\0\x07\0\xdf\xf1\0\0"
      "\x04\0\x05\0\xff\xff\xff\xff"
      "\x10\0\x07\0\xff\xff\xff\xff"
      "\x20\0\x05\0\xff\xff\xff\xff",
      44);
  if (::fsetxattr(dir, "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    ::close(dir);
    GTEST_SKIP() << "this file system keeps no ACL";
  }
  ASSERT_EQ(fs_.ReadAccessAcl(dir, &bytes), 0);
  EXPECT_EQ(bytes, acl);
  EXPECT_EQ(fs_.Close(dir), 0);
  EXPECT_EQ(fs_.ReadAccessAcl(dir, &bytes), -EBADF);
}

// An access ACL given whole and taken away again, the mode following it as
// the system keeps them together; a directory's default ACL read as stored.
TEST_F(PosixFileSystemTest, WritesAnAccessAclAndReadsADefaultAcl) {
  // Version 2; user::rw-, user 61919 rw-, group::r--, mask rw-, other ---.
  const std::string acl(
      "\x02\0\0\0"
      "\x01\0\x06\0\xff\xff\xff\xff"
      "\x02\0\x06\0\xdf\xf1\0\0"
      "\x04\0\x04\0\xff\xff\xff\xff"
      "\x10\0\x06\0\xff\xff\xff\xff"
      "\x20\0\x00\0\xff\xff\xff\xff",
      44);
  int file = fs_.OpenAt(dir_, "file", OpenMode::kReadNoFollow);
  ASSERT_GE(file, 0);
  EXPECT_EQ(fs_.WriteAccessAcl(file, ""), 0);  // none there: nothing to take
  int rc = fs_.WriteAccessAcl(file, acl);
  if (rc == -EOPNOTSUPP) {
    fs_.Close(file);
    GTEST_SKIP() << "this file system keeps no ACL";
  }
  ASSERT_EQ(rc, 0);
  std::string bytes;
  ASSERT_EQ(fs_.ReadAccessAcl(file, &bytes), 0);
  EXPECT_EQ(bytes, acl);
  FileStatus status;
  ASSERT_EQ(fs_.Status(file, &status), 0);
  EXPECT_EQ(status.Permissions(), 0660u);  // the group's bits are the mask's
  EXPECT_EQ(fs_.WriteAccessAcl(file, ""), 0);
  ASSERT_EQ(fs_.ReadAccessAcl(file, &bytes), 0);
  EXPECT_EQ(bytes, "");
  ASSERT_EQ(fs_.Status(file, &status), 0);
  EXPECT_EQ(status.Permissions(), 0660u);
  EXPECT_EQ(fs_.WriteAccessAcl(file, "no ACL"), -EOPNOTSUPP);  // as the system says of it
  // Read through a descriptor that only looks, of a file no one may read.
  ASSERT_EQ(fs_.WriteAccessAcl(file, acl), 0);
  ASSERT_EQ(::fchmod(file, 0), 0);
  int look = fs_.OpenAt(dir_, "file", OpenMode::kLookNoFollow);
  ASSERT_GE(look, 0);
  ASSERT_EQ(fs_.ReadAccessAcl(look, &bytes), 0);
  EXPECT_EQ(bytes.size(), acl.size());  // the mode took the named entry's rights
  EXPECT_EQ(fs_.Close(look), 0);
  look = fs_.OpenAt(dir_, "link", OpenMode::kLookNoFollow);  // the link itself
  ASSERT_GE(look, 0);
  ASSERT_EQ(fs_.Status(look, &status), 0);
  EXPECT_TRUE(status.IsSymbolicLink());
  EXPECT_EQ(fs_.Close(look), 0);

  int dir = ::openat(dir_, "dir", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  bytes = "left over";
  ASSERT_EQ(fs_.ReadDefaultAcl(dir, &bytes), 0);
  EXPECT_EQ(bytes, "");
  ASSERT_EQ(::fsetxattr(dir, "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
  ASSERT_EQ(fs_.ReadDefaultAcl(dir, &bytes), 0);
  EXPECT_EQ(bytes, acl);
  EXPECT_EQ(fs_.ReadDefaultAcl(file, &bytes), 0);  // a file has none
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(fs_.Close(file), 0);
  EXPECT_EQ(fs_.Close(dir), 0);
  EXPECT_EQ(fs_.WriteAccessAcl(file, acl), -EBADF);
  EXPECT_EQ(fs_.ReadDefaultAcl(dir, &bytes), -EBADF);
}

// A handed descriptor's copy writes into the very open file, at its
// position; a descriptor not open has none.
TEST_F(PosixFileSystemTest, DuplicatesAHandedDescriptor) {
  int handed = ::openat(dir_, "file", O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(handed, 0);
  int copy = fs_.DuplicateDescriptor(handed);
  ASSERT_GE(copy, 0);
  EXPECT_NE(copy, handed);
  EXPECT_EQ(fs_.WriteAt(copy, "ab", 2, -1), 2);
  EXPECT_EQ(board_.Read("file"), "0123456789ab");
  EXPECT_NE(::fcntl(copy, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fs_.Close(copy), 0);
  EXPECT_EQ(::close(handed), 0);
  EXPECT_EQ(fs_.DuplicateDescriptor(handed), -EBADF);
}

TEST_F(PosixFileSystemTest, OneLockAtATimeUntilItsHolderCloses) {
  int first = fs_.OpenAt(dir_, "file", OpenMode::kRead);
  int second = fs_.OpenAt(dir_, "link", OpenMode::kRead);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(fs_.Lock(first), 0);
  EXPECT_EQ(fs_.Lock(second), -EWOULDBLOCK);
  EXPECT_EQ(fs_.Close(first), 0);
  EXPECT_EQ(fs_.Lock(second), 0);
  EXPECT_EQ(fs_.Close(second), 0);
  EXPECT_EQ(fs_.Lock(second), -EBADF);
}

// A live run's mark on its new file is seen through any other descriptor,
// read only too, until the marking one closes; a lock of another kind, or
// the mark through its own descriptor, is no mark.
TEST_F(PosixFileSystemTest, ALiveRunsMarkIsSeenFromAnotherDescriptorUntilItCloses) {
  int marked = fs_.OpenAt(dir_, "file", OpenMode::kReadWriteNoFollow);
  int second = fs_.OpenAt(dir_, "file", OpenMode::kReadWriteNoFollow);
  int reader = fs_.OpenAt(dir_, "file", OpenMode::kRead);
  ASSERT_GE(marked, 0);
  ASSERT_GE(second, 0);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(fs_.Lock(second), 0);
  EXPECT_EQ(fs_.HeldByLiveRun(reader), 0);
  EXPECT_EQ(fs_.MarkLiveRunsFile(marked), 0);
  EXPECT_EQ(fs_.HeldByLiveRun(reader), 1);
  EXPECT_EQ(fs_.HeldByLiveRun(marked), 0);
  EXPECT_EQ(fs_.MarkLiveRunsFile(second), -EWOULDBLOCK);
  EXPECT_EQ(fs_.Close(marked), 0);
  EXPECT_EQ(fs_.HeldByLiveRun(reader), 0);
  EXPECT_EQ(fs_.MarkLiveRunsFile(second), 0);
  EXPECT_EQ(fs_.Close(second), 0);
  EXPECT_EQ(fs_.Close(reader), 0);
  EXPECT_EQ(fs_.MarkLiveRunsFile(reader), -EBADF);
  EXPECT_EQ(fs_.HeldByLiveRun(reader), -EBADF);
}

// That a sync reaches the disk cannot be seen from here; that each call is
// the system's sync can: only it refuses a closed descriptor and a pipe. A
// sync that cannot be done is never taken for one done.
TEST_F(PosixFileSystemTest, SyncsFilesAndDirectoriesAndReportsWhatCannotBe) {
  int fd = OpenForTest("file");
  EXPECT_EQ(fs_.WriteAt(fd, "x", 1, 0), 1);
  EXPECT_EQ(fs_.Sync(fd), 0);
  EXPECT_EQ(fs_.SyncDirectory(dir_), 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_EQ(fs_.Sync(pipe_ends[1]), -EINVAL);
  EXPECT_EQ(fs_.SyncDirectory(pipe_ends[1]), -EINVAL);
  EXPECT_EQ(fs_.Close(pipe_ends[0]), 0);
  EXPECT_EQ(fs_.Close(pipe_ends[1]), 0);
  EXPECT_EQ(fs_.Close(fd), 0);
  EXPECT_EQ(fs_.Sync(fd), -EBADF);
  EXPECT_EQ(fs_.SyncDirectory(fd), -EBADF);
}

TEST_F(PosixFileSystemTest, AFailedCloseIsReported) {
  int fd = OpenForTest("file");
  EXPECT_EQ(fs_.Close(fd), 0);
  EXPECT_EQ(fs_.Close(fd), -EBADF);
  int closing = OpenForTest("file");
  EXPECT_EQ(CloseDescriptor(fs_, closing), 0);
  EXPECT_EQ(closing, -1);
  EXPECT_EQ(CloseDescriptor(fs_, closing), 0);  // already closed: left alone
}

TEST_F(PosixFileSystemTest, ChangesModeAndGroup) {
  int fd = OpenForTest("file");
  FileStatus status;
  EXPECT_EQ(fs_.ChangeMode(fd, 0604), 0);
  ASSERT_EQ(fs_.Status(fd, &status), 0);
  EXPECT_EQ(status.Permissions(), 0604u);
  EXPECT_EQ(fs_.ChangeGroup(fd, ::getegid()), 0);
  if (::geteuid() == 0) {
    EXPECT_EQ(fs_.ChangeGroup(fd, StrangerGroup()), 0);
    ASSERT_EQ(fs_.Status(fd, &status), 0);
    EXPECT_EQ(status.group, StrangerGroup());
    // Not a member of the group, and not the owner.
    EXPECT_EQ(AsStranger([&] { return fs_.ChangeGroup(fd, StrangerGroup(1)); }), -EPERM);
  } else {
    EXPECT_EQ(fs_.ChangeGroup(fd, StrangerGroup()), -EPERM);
  }
  EXPECT_EQ(fs_.Close(fd), 0);
  EXPECT_EQ(fs_.ChangeMode(fd, 0600), -EBADF);
  EXPECT_EQ(fs_.ChangeGroup(fd, ::getegid()), -EBADF);
}

TEST_F(PosixFileSystemTest, ChangesOwnerAsRootOnly) {
  int fd = OpenForTest("file");
  FileStatus status;
  EXPECT_EQ(fs_.ChangeOwner(fd, ::geteuid(), ::getegid()), 0);
  if (::geteuid() == 0) {
    EXPECT_EQ(fs_.ChangeOwner(fd, StrangerUser(), StrangerGroup(1)), 0);
    ASSERT_EQ(fs_.Status(fd, &status), 0);
    EXPECT_EQ(status.owner, StrangerUser());
    EXPECT_EQ(status.group, StrangerGroup(1));
    // The owner may not give the file away.
    const uid_t other = testing::UserIdsWithoutAccount(61919, 2).at(1);
    EXPECT_EQ(AsStranger([&] { return fs_.ChangeOwner(fd, other, StrangerGroup(1)); }), -EPERM);
  } else {
    EXPECT_EQ(fs_.ChangeOwner(fd, StrangerUser(), ::getegid()), -EPERM);
  }
  EXPECT_EQ(fs_.Close(fd), 0);
  EXPECT_EQ(fs_.ChangeOwner(fd, ::geteuid(), ::getegid()), -EBADF);
}

TEST_F(PosixFileSystemTest, CutsAFileAndAppendsAtItsEnd) {
  int fd = fs_.OpenAt(dir_, "file", OpenMode::kAppendNoFollow);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fs_.Truncate(fd, 4), 0);
  EXPECT_EQ(board_.Read("file"), "0123");
  // Written at the end, wherever the descriptor stood.
  EXPECT_EQ(fs_.WriteAt(fd, "ab", 2, -1), 2);
  board_.Write("file", "0123456789");
  EXPECT_EQ(fs_.WriteAt(fd, "cd", 2, -1), 2);
  EXPECT_EQ(board_.Read("file"), "0123456789cd");
  EXPECT_EQ(fs_.Close(fd), 0);
  EXPECT_EQ(fs_.Truncate(fd, 0), -EBADF);
  int read_only = fs_.OpenAt(dir_, "file", OpenMode::kRead);
  EXPECT_EQ(fs_.Truncate(read_only, 0), -EINVAL);
  EXPECT_EQ(fs_.Close(read_only), 0);
}

TEST_F(PosixFileSystemTest, RenamesWithoutReplacingWhatStands) {
  board_.Write("other", "other");
  EXPECT_EQ(fs_.RenameNoReplaceAt(dir_, "other", dir_, "file"), -EEXIST);
  EXPECT_EQ(fs_.RenameNoReplaceAt(dir_, "other", dir_, "dangling"), -EEXIST);  // a link stands
  EXPECT_EQ(board_.Read("file"), "0123456789");
  EXPECT_EQ(fs_.RenameNoReplaceAt(dir_, "other", dir_, "new"), 0);
  EXPECT_EQ(board_.Read("new"), "other");
  EXPECT_FALSE(board_.Exists("other"));
  EXPECT_EQ(fs_.RenameNoReplaceAt(dir_, "missing", dir_, "elsewhere"), -ENOENT);
}

// Asked with the effective ids, which a root run that took the board's
// user has changed while its real ones stay root's.
TEST_F(PosixFileSystemTest, TellsWhetherThisProcessMayWriteAFile) {
  EXPECT_EQ(fs_.CheckWritable(dir_, "file"), 0);
  EXPECT_EQ(fs_.CheckWritable(dir_, "link"), 0);
  EXPECT_EQ(fs_.CheckWritable(dir_, "missing"), -ENOENT);
  ASSERT_EQ(::chmod(board_.Path("file").c_str(), 0444), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(fs_.CheckWritable(dir_, "file"), -EACCES);
    return;
  }
  EXPECT_EQ(fs_.CheckWritable(dir_, "file"), 0);  // root may write it
  ASSERT_EQ(::chmod(board_.dir().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(board_.Path("file").c_str(), 0644), 0);
  EXPECT_EQ(AsStranger([&] { return fs_.CheckWritable(dir_, "file"); }), -EACCES);
  EXPECT_EQ(AsStranger([&] { return fs_.CheckWritable(dir_, "link"); }), -EACCES);
  ASSERT_EQ(::chmod(board_.Path("file").c_str(), 0646), 0);
  EXPECT_EQ(AsStranger([&] { return fs_.CheckWritable(dir_, "file"); }), 0);
}

TEST_F(PosixFileSystemTest, RemovesRenamesAndListsEntries) {
  board_.Write("other", "other");
  EXPECT_EQ(fs_.RenameAt(dir_, "other", dir_, "file"), 0);  // replaces it
  EXPECT_EQ(board_.Read("file"), "other");
  EXPECT_EQ(fs_.RenameAt(dir_, "missing", dir_, "file"), -ENOENT);
  int sub = fs_.OpenDirectory(dir_, "dir");
  ASSERT_GE(sub, 0);
  EXPECT_EQ(fs_.RenameAt(dir_, "file", sub, "moved"), 0);
  EXPECT_EQ(board_.Read("dir/moved"), "other");

  std::vector<std::string> names = {"left over"};
  EXPECT_EQ(fs_.ListDirectory(dir_, &names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dangling", "dir", "fifo", "link"}));
  EXPECT_EQ(fs_.ListDirectory(sub, &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"moved"});

  // An exchange swaps two names at once, of any kinds of file.
  FileStatus fifo, moved;
  ASSERT_EQ(fs_.StatusAt(dir_, "fifo", &fifo), 0);
  ASSERT_EQ(fs_.StatusAt(sub, "moved", &moved), 0);
  ASSERT_EQ(fs_.RenameAt(sub, "moved", dir_, "moved"), 0);
  EXPECT_EQ(fs_.ExchangeAt(dir_, "moved", "fifo"), 0);
  EXPECT_EQ(board_.Read("fifo"), "other");
  FileStatus now;
  ASSERT_EQ(fs_.StatusAt(dir_, "moved", &now), 0);
  EXPECT_TRUE(now.SameFile(fifo));
  EXPECT_EQ(fs_.ExchangeAt(dir_, "moved", "fifo"), 0);
  EXPECT_EQ(fs_.ExchangeAt(dir_, "moved", "missing"), -ENOENT);
  ASSERT_EQ(fs_.RenameAt(dir_, "moved", sub, "moved"), 0);
  ASSERT_EQ(fs_.StatusAt(sub, "moved", &now), 0);
  EXPECT_TRUE(now.SameFile(moved));

  EXPECT_EQ(fs_.RemoveAt(sub, "moved"), 0);
  EXPECT_EQ(fs_.RemoveAt(dir_, "dangling"), 0);  // the link, not what it names
  EXPECT_EQ(fs_.RemoveAt(dir_, "missing"), -ENOENT);
  EXPECT_EQ(fs_.RemoveAt(dir_, "dir"), -EISDIR);
  EXPECT_EQ(fs_.ListDirectory(sub, &names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(fs_.Close(sub), 0);
  EXPECT_EQ(fs_.ListDirectory(sub, &names), -EBADF);
}

// A scratch directory's file system keeps each file's owner (it is no DOS
// disk); a closed descriptor is the system's error.
TEST_F(PosixFileSystemTest, TellsAFileSystemThatGivesEveryFileOneOwner) {
  EXPECT_EQ(fs_.GivesOneOwner(dir_), 0);
  int sub = fs_.OpenDirectory(dir_, ".");
  ASSERT_GE(sub, 0);
  ASSERT_EQ(fs_.Close(sub), 0);
  EXPECT_EQ(fs_.GivesOneOwner(sub), -EBADF);
}

// A file and its directory lie on one mount; a closed descriptor is the
// system's error.
TEST_F(PosixFileSystemTest, TellsTheMountAFileLiesOn) {
  std::uint64_t dir_mount = 0, file_mount = 1;
  ASSERT_EQ(fs_.MountOf(dir_, &dir_mount), 0);
  int fd = OpenForTest("file");
  ASSERT_EQ(fs_.MountOf(fd, &file_mount), 0);
  EXPECT_EQ(dir_mount, file_mount);
  int root = fs_.OpenDirectory(kWorkingDirectory, "/proc");
  ASSERT_GE(root, 0);
  std::uint64_t proc_mount = dir_mount;
  ASSERT_EQ(fs_.MountOf(root, &proc_mount), 0);
  EXPECT_NE(proc_mount, dir_mount);
  ASSERT_EQ(fs_.Close(root), 0);
  ASSERT_EQ(fs_.Close(fd), 0);
  EXPECT_EQ(fs_.MountOf(fd, &file_mount), -EBADF);
}

// The flags lsattr shows, as chattr set them: append-only and immutable
// told apart from a file with neither; a closed descriptor is the system's
// error.
TEST_F(PosixFileSystemTest, ReadsTheFlagsChattrSets) {
  int fd = OpenForTest("file");
  std::uint32_t flags = ~0u;
  ASSERT_EQ(fs_.ReadInodeFlags(fd, &flags), 0);
  EXPECT_EQ(flags & (kAppendOnlyFlag | kImmutableFlag), 0u);
  if (::geteuid() == 0) {
    for (std::uint32_t set : {kAppendOnlyFlag, kImmutableFlag}) {
      int value = static_cast<int>(flags | set);
      if (::ioctl(fd, FS_IOC_SETFLAGS, &value) != 0) {
        std::printf("no flags set on this file system: %s\n", std::strerror(errno));
        break;
      }
      std::uint32_t read = 0;
      EXPECT_EQ(fs_.ReadInodeFlags(fd, &read), 0);
      EXPECT_EQ(read & (kAppendOnlyFlag | kImmutableFlag), set);
      value = static_cast<int>(flags);
      ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &value), 0);
    }
  }
  ASSERT_EQ(fs_.Close(fd), 0);
  EXPECT_EQ(fs_.ReadInodeFlags(fd, &flags), -EBADF);
}

// Whole transfers over short ones: a write cut short goes on where it
// stopped, and one that moves nothing is a full disk, not a success.
TEST_F(PosixFileSystemTest, WholeTransfersGoOnAfterShortOnes) {
  int fd = OpenForTest("file");
  for (std::size_t cut : {1u, 0u}) {
    SCOPED_TRACE("the first write cut to " + std::to_string(cut) + " bytes");
    testing::FaultFileSystem fs(fs_);
    fs.ShortenWriteAt(1, cut);
    std::int64_t n = WriteFully(fs, fd, "abc", 3, 2);
    if (cut == 0) {
      EXPECT_EQ(n, -ENOSPC);
    } else {
      EXPECT_EQ(n, 3);
      EXPECT_EQ(fs.Calls(testing::Call::kWrite), 2);
    }
  }
  EXPECT_EQ(board_.Read("file"), "01abc56789");
  char buffer[16];
  EXPECT_EQ(ReadFully(fs_, fd, buffer, sizeof buffer, 4), 6);  // stops at the end
  EXPECT_EQ(std::string(buffer, 6), "c56789");
  EXPECT_EQ(fs_.Close(fd), 0);
  EXPECT_EQ(ReadFully(fs_, fd, buffer, 1, 0), -EBADF);
  EXPECT_EQ(WriteFully(fs_, fd, "x", 1, 0), -EBADF);
}

// A pipe with room is written at once; one whose reader has stopped makes
// the writer wait as long as it was told and no longer, and one whose reader
// comes back ends the wait.
TEST_F(PosixFileSystemTest, WaitsForAPipesReaderAsLongAsItIsTold) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  constexpr milliseconds kWait{300};
  std::unique_ptr<FileSystem> fs = MakePosixFileSystem(kWait);
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_NONBLOCK), 0);
  EXPECT_EQ(fs->WaitWritable(pipe_ends[1]), 0);
  const std::string block(4096, 'x');
  while (::write(pipe_ends[1], block.data(), block.size()) > 0) {
  }
  EXPECT_EQ(fs->WriteAt(pipe_ends[1], "y", 1, -1), -EAGAIN);

  Clock::time_point start = Clock::now();
  EXPECT_EQ(fs->WaitWritable(pipe_ends[1]), -ETIMEDOUT);
  Clock::duration waited = Clock::now() - start;
  EXPECT_GE(waited, kWait);
  // Far below the default's ten seconds, far above any stall of a loaded
  // machine's timer.
  EXPECT_LT(waited, kWait + std::chrono::seconds(5));

  // Told to wait long enough for any reader, however slow the machine.
  std::unique_ptr<FileSystem> patient = MakePosixFileSystem(std::chrono::minutes(10));
  std::thread reader([&] {
    std::this_thread::sleep_for(milliseconds(50));
    char buffer[8192];
    EXPECT_GT(::read(pipe_ends[0], buffer, sizeof buffer), 0);
  });
  EXPECT_EQ(patient->WaitWritable(pipe_ends[1]), 0);
  reader.join();
  EXPECT_EQ(WriteFully(*patient, pipe_ends[1], "y", 1, -1), 1);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// A signal caught during the wait, as the break key's is, does not end it:
// the wait goes on until the reader takes bytes again.
TEST_F(PosixFileSystemTest, ACaughtSignalResumesTheWaitForAPipesReader) {
  struct sigaction caught = {}, saved = {};
  caught.sa_handler = [](int) {};
  sigemptyset(&caught.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &caught, &saved), 0);  // no SA_RESTART: poll fails with EINTR
  std::unique_ptr<FileSystem> fs = MakePosixFileSystem(std::chrono::minutes(10));
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_NONBLOCK), 0);
  const std::string block(4096, 'x');
  while (::write(pipe_ends[1], block.data(), block.size()) > 0) {
  }
  const pthread_t waiter = ::pthread_self();
  std::atomic<bool> woken = false;
  std::thread reader([&] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ::pthread_kill(waiter, SIGUSR1);
    }
    woken = true;
    char buffer[8192];
    EXPECT_GT(::read(pipe_ends[0], buffer, sizeof buffer), 0);
  });
  EXPECT_EQ(fs->WaitWritable(pipe_ends[1]), 0);
  EXPECT_TRUE(woken);  // it waited through the signals for the reader
  reader.join();
  EXPECT_EQ(WriteFully(*fs, pipe_ends[1], "y", 1, -1), 1);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  ASSERT_EQ(::sigaction(SIGUSR1, &saved, nullptr), 0);
}

}  // namespace
}  // namespace tallo
