// The run's lock file: held by another run it stops a run (75), held or
// opened by anyone else it stops nothing; one that others may open is
// replaced by a private one; anything but a regular file under its name is
// refused.
#include "night/run_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/board.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::FixedClock;
using testing::TempBoard;

const std::string kHeader = CountRecordBytes(1, "tallo.$$$", "01-05-1989");
const std::string kCounted = kHeader + CountRecordBytes(2, "DEMO.ZIP", "01-05-1989");

std::string Log() { return DownloadRecord("demo.zip") + DownloadRecord("Demo.Zip"); }

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// The lock file held is another run at work: 75, nothing changed. A lock on
// any other board file, such as any reader of the board may take, is none.
TEST(RunLock, ALockFileHeldByAnotherRunIsErrorSeventyFive) {
  const struct {
    const char* held;
    int status;
  } cases[] = {{"tallo.lck", 75}, {"TALLO.LCK", 75}, {"tallo.dat", 0}, {"callers.log", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    TempBoard board;
    board.Write("callers.log", Log());
    board.Write("tallo.dat", kHeader);
    int fd = ::open(board.Path(c.held).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    FixedClock clock("01-05-1989");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), c.status);
    std::string err = ::testing::internal::GetCapturedStderr();
    ::close(fd);
    EXPECT_EQ(board.Exists("Tallo.txt"), c.status == 0);
    EXPECT_FALSE(board.Exists("dnld.log"));
    if (c.status == 0) continue;
    EXPECT_NE(err.find(std::string("tallo: ") + c.held + ": held by another program"),
              std::string::npos)
        << err;
    EXPECT_EQ(board.Read("tallo.dat"), kHeader);
    EXPECT_FALSE(board.Exists("tallo.lck") && board.Exists("TALLO.LCK"));
  }
}

// A lock file that others may open may be held by any of them already: it
// is replaced, and the run goes ahead under a lock file of mode 0600.
TEST(RunLock, ALockFileOthersMayOpenIsReplacedEvenWhileSomeoneHoldsIt) {
  const struct {
    mode_t mode;
    int held;  // a flock on it while the run starts, or 0
  } cases[] = {{0644, 0}, {0644, LOCK_SH}, {0640, LOCK_EX}, {0604, LOCK_EX}, {0620, LOCK_SH}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " held " + std::to_string(c.held));
    TempBoard board;
    board.Write("callers.log", Log());
    board.Write("tallo.dat", kHeader);
    board.Write("tallo.lck", "");
    ASSERT_EQ(::chmod(board.Path("tallo.lck").c_str(), c.mode), 0);
    int fd = ::open(board.Path("tallo.lck").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (c.held != 0) {
      ASSERT_EQ(::flock(fd, c.held), 0);
    }
    const struct stat old = StatOf(board.Path("tallo.lck"));
    FixedClock clock("01-05-1989");
    EXPECT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
    ::close(fd);
    EXPECT_EQ(board.Read("tallo.dat"), kCounted);
    const struct stat now = StatOf(board.Path("tallo.lck"));
    EXPECT_NE(now.st_ino, old.st_ino);
    EXPECT_EQ(now.st_mode, S_IFREG | 0600);
    EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
  }
}

// Another run that replaced the lock file first, and holds the new one,
// gets it back at once from the exchange that took it out: this run ends
// with 75 and the other's lock file stays in place.
TEST(RunLock, ALockFileAnotherRunPutInPlaceFirstGoesStraightBack) {
  struct AnotherRunFirst final : testing::FaultFileSystem {
    AnotherRunFirst(FileSystem& real, const TempBoard& board)
        : FaultFileSystem(real), board(board) {}
    ~AnotherRunFirst() override { ::close(held); }
    int ExchangeAt(int dir, const std::string& a, const std::string& b) override {
      if (held < 0) {
        held = ::open(board.Path("theirs.lck").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        EXPECT_EQ(::flock(held, LOCK_EX), 0);
        EXPECT_EQ(::rename(board.Path("theirs.lck").c_str(), board.Path("tallo.lck").c_str()), 0);
      }
      return FaultFileSystem::ExchangeAt(dir, a, b);
    }
    const TempBoard& board;
    int held = -1;
  };
  TempBoard board;
  board.Write("callers.log", Log());
  board.Write("tallo.dat", kHeader);
  board.Write("tallo.lck", "");
  ASSERT_EQ(::chmod(board.Path("tallo.lck").c_str(), 0644), 0);
  AnotherRunFirst fs(PosixFileSystem(), board);
  FixedClock clock("01-05-1989");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(testing::RunOnBoard(fs, board, clock), 75);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("tallo: tallo.lck: held by another program"), std::string::npos) << err;
  ASSERT_GE(fs.held, 0);
  struct stat theirs;
  ASSERT_EQ(::fstat(fs.held, &theirs), 0);
  EXPECT_EQ(StatOf(board.Path("tallo.lck")).st_ino, theirs.st_ino);
  EXPECT_EQ(board.Read("tallo.dat"), kHeader);
  EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
}

// Where the file system cannot exchange two names, a lock file that others
// may open is used as it stands: unheld, the run goes ahead; held, it is
// another run's for all the run can tell.
TEST(RunLock, WithoutAnExchangeTheLockFileStandsAsItIs) {
  struct NoExchange final : testing::FaultFileSystem {
    using FaultFileSystem::FaultFileSystem;
    int ExchangeAt(int, const std::string&, const std::string&) override { return -EINVAL; }
  };
  for (bool held : {false, true}) {
    SCOPED_TRACE(held);
    TempBoard board;
    board.Write("callers.log", Log());
    board.Write("tallo.dat", kHeader);
    board.Write("tallo.lck", "");
    ASSERT_EQ(::chmod(board.Path("tallo.lck").c_str(), 0644), 0);
    const struct stat old = StatOf(board.Path("tallo.lck"));
    int fd = ::open(board.Path("tallo.lck").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (held) {
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    }
    NoExchange fs(PosixFileSystem());
    FixedClock clock("01-05-1989");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(testing::RunOnBoard(fs, board, clock), held ? 75 : 0);
    ::testing::internal::GetCapturedStderr();
    ::close(fd);
    EXPECT_EQ(board.Read("tallo.dat"), held ? kHeader : kCounted);
    const struct stat now = StatOf(board.Path("tallo.lck"));
    EXPECT_EQ(now.st_ino, old.st_ino);
    EXPECT_EQ(now.st_mode, S_IFREG | 0644);
    EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
  }
}

// On a file system that gives every file one owner (a DOS disk mounted for
// another user), the lock file shows that owner, as every file the run
// makes does: it is the run's all the same, night after night.
TEST(RunLock, WhereEveryFileHasOneOwnerTheLockFileIsTheRunsAllTheSame) {
  struct OneOwner final : testing::FaultFileSystem {
    using FaultFileSystem::FaultFileSystem;
    static int Owned(int rc, FileStatus* status) {
      if (rc == 0) status->owner = ::geteuid() + 1;
      return rc;
    }
    int Status(int fd, FileStatus* status) override {
      return Owned(FaultFileSystem::Status(fd, status), status);
    }
    int StatusAt(int dir, const std::string& name, FileStatus* status) override {
      return Owned(FaultFileSystem::StatusAt(dir, name, status), status);
    }
  };
  TempBoard board;
  board.Write("callers.log", Log());
  board.Write("tallo.dat", kHeader);
  OneOwner fs(PosixFileSystem());
  FixedClock clock("01-05-1989");
  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE(night);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(testing::RunOnBoard(fs, board, clock), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
  }
  EXPECT_EQ(board.Read("tallo.dat"), kHeader + CountRecordBytes(4, "DEMO.ZIP", "01-05-1989"));
  EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
}

// Only a regular file is a lock file: a link (to a lock file or not), a
// directory or a pipe under its name is refused before anything is made,
// and what it names is left alone.
TEST(RunLock, ALockFileThatIsNoRegularFileIsRefused) {
  const struct {
    const char* what;
    void (*plant)(const TempBoard&);
    const char* words;
  } cases[] = {
      {"a link to a lock file",
       [](const TempBoard& b) {
         b.Write("elsewhere.lck", "");
         ::chmod(b.Path("elsewhere.lck").c_str(), 0600);
         std::filesystem::create_symlink("elsewhere.lck", b.Path("tallo.lck"));
       },
       "tallo: tallo.lck: a symbolic link, not a regular file"},
      {"a link to nothing",
       [](const TempBoard& b) { std::filesystem::create_symlink("gone", b.Path("tallo.lck")); },
       "tallo: tallo.lck: a symbolic link, not a regular file"},
      {"a directory",
       [](const TempBoard& b) { std::filesystem::create_directory(b.Path("tallo.lck")); },
       "tallo: tallo.lck: not a regular file"},
      {"a pipe", [](const TempBoard& b) { ::mkfifo(b.Path("tallo.lck").c_str(), 0600); },
       "tallo: tallo.lck: not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.Write("callers.log", Log());
    board.Write("tallo.dat", kHeader);
    c.plant(board);
    FixedClock clock("01-05-1989");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 64);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.words), std::string::npos) << err;
    EXPECT_EQ(board.Read("tallo.dat"), kHeader);
    EXPECT_FALSE(board.Exists("Tallo.txt"));
    EXPECT_FALSE(board.Exists("gone"));
    EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tallo
