// New files and their strays: before a run makes its new file it removes
// those that stopped runs left, leaves another live run's new file alone
// without a word, and tells of one that another program's lock keeps.
#include "base/replacement_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "base/file_names.h"
#include "testing/board.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::TempBoard;

constexpr int kLocation = 1;
constexpr char kStray[] = ".tallo-new-0123456789ab.txt";

// Opens `path` with `flags`: the descriptor, for the test to close.
int Open(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  return fd;
}

// An open-file lock of `type` on `length` bytes from `start` (0: to the
// end of every file).
bool LockRange(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

TEST(ReplacementFile, AStrayIsRemovedToldOfOrLeftAsItsHolderIs) {
  FileSystem& fs = PosixFileSystem();
  const struct {
    const char* what;
    bool live_run;     // another live run's new file, made as this run makes its own
    int reader_flags;  // else a stray a stopped run left, opened so by a reader (-1: none)
    std::function<bool(int fd)> reader_lock;
    bool stays;
    bool told;
  } cases[] = {
      {"left by a stopped run", false, -1, nullptr, false, false},
      {"another live run's", true, -1, nullptr, true, false},
      {"a reader's exclusive flock", false, O_RDONLY,
       [](int fd) { return ::flock(fd, LOCK_EX) == 0; }, true, true},
      {"a reader's shared flock", false, O_RDONLY, [](int fd) { return ::flock(fd, LOCK_SH) == 0; },
       true, true},
      // A record lock keeps nothing: runs lock by flock, which it does not
      // stop.
      {"a reader's record lock on the whole file", false, O_RDWR,
       [](int fd) { return LockRange(fd, F_WRLCK, 0, 0); }, false, false},
      // A reader who may only read the file cannot pass for a live run by
      // a read lock where a run's mark would be, far past the end.
      {"a reader's flock and read locks on every byte", false, O_RDONLY,
       [](int fd) { return ::flock(fd, LOCK_EX) == 0 && LockRange(fd, F_RDLCK, 0, 0); }, true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    const int dir = Open(board.dir(), O_RDONLY | O_DIRECTORY);
    ReplacementFile other;
    std::string entry = kStray;
    int reader = -1;
    if (c.live_run) {
      CreateReplacement(fs, other, dir, ".", "BLT1.TXT", kNewBulletinSuffix, "BLT1.TXT",
                        NewFileRights{}, kLocation);
      entry = other.out.entry;
    } else {
      board.Write(kStray, "left");
    }
    if (c.reader_flags != -1) {
      reader = Open(board.Path(kStray), c.reader_flags);
      EXPECT_TRUE(c.reader_lock(reader));
    }
    ReplacementFile file;
    CreateReplacement(fs, file, dir, ".", "BLT2.TXT", kNewBulletinSuffix, "BLT2.TXT",
                      NewFileRights{}, kLocation);
    EXPECT_EQ(board.Exists(entry), c.stays);
    EXPECT_EQ(file.strays_left,
              c.told ? std::vector<std::string>{entry} : std::vector<std::string>{});
    AbandonReplacement(fs, file);
    AbandonReplacement(fs, other);
    if (reader != -1) ::close(reader);
    ::close(dir);
  }
}

// Once the live run has gone, what it left is a stray like any other.
TEST(ReplacementFile, ALiveRunsNewFileIsAStrayOnceItsRunHasGone) {
  FileSystem& fs = PosixFileSystem();
  TempBoard board;
  const int dir = Open(board.dir(), O_RDONLY | O_DIRECTORY);
  ReplacementFile gone;
  CreateReplacement(fs, gone, dir, ".", "BLT1.TXT", kNewBulletinSuffix, "BLT1.TXT", NewFileRights{},
                    kLocation);
  const std::string left = gone.out.entry;
  ::close(gone.out.fd);  // as a killed run's descriptors close
  ReplacementFile file;
  CreateReplacement(fs, file, dir, ".", "BLT2.TXT", kNewBulletinSuffix, "BLT2.TXT", NewFileRights{},
                    kLocation);
  EXPECT_FALSE(board.Exists(left));
  EXPECT_EQ(file.strays_left, std::vector<std::string>{});
  AbandonReplacement(fs, file);
  ::close(dir);
}

// Another run looking for strays may lock a new file in the moment after it
// is made and before its run marks and locks it: the run gives that file up
// and makes another, and the one it gave up is gone, not left as a stray.
TEST(ReplacementFile, ANewFileAnotherRunLockedFirstIsGivenUpAndRemoved) {
  testing::FaultFileSystem fs(PosixFileSystem());
  TempBoard board;
  const int dir = Open(board.dir(), O_RDONLY | O_DIRECTORY);
  int sweeper = -1;
  fs.BeforeEachCall([&](testing::Call call) {
    if (call != testing::Call::kLock || sweeper != -1) return;
    const std::vector<std::string> made = testing::NewFilesIn(board.dir());
    ASSERT_EQ(made.size(), 1u);
    sweeper = Open(board.Path(made[0]), O_RDONLY);
    EXPECT_EQ(::flock(sweeper, LOCK_EX | LOCK_NB), 0);
  });
  ReplacementFile file;
  CreateReplacement(fs, file, dir, ".", "BLT1.TXT", kNewBulletinSuffix, "BLT1.TXT", NewFileRights{},
                    kLocation);
  ASSERT_NE(sweeper, -1);
  EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{file.out.entry});
  AbandonReplacement(fs, file);
  ::close(sweeper);
  ::close(dir);
}

}  // namespace
}  // namespace tallo
