// Whole runs refused before anything is made: a count file or a bulletin
// that the run may not write, and a directory named as the bulletin. The
// board is left as it was, to the last byte, mode and time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "testing/board.h"
#include "testing/file_tree.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::TempBoard;

const std::string kCounts =
    CountRecordBytes(1, "tallo.$$$", "01-05-1989") + CountRecordBytes(2, "A.ZIP", "01-05-1989");

void Chmod(const TempBoard& board, const char* name, mode_t mode) {
  ASSERT_EQ(::chmod(board.Path(name).c_str(), mode), 0) << name;
}

TEST(RunRefusals, AWriteProtectedFileOrABulletinNameNoFileCanTakeChangesNothing) {
  const struct {
    const char* what;
    std::function<void(const TempBoard&)> prepare;
    std::string command_tail;
    std::string words;  // the end of the line in words
    int status = 75;
  } cases[] = {
      {"tallo.dat read-only", [](const TempBoard& b) { Chmod(b, "tallo.dat", 0444); }, "",
       "tallo: tallo.dat: write-protected: give the write back (chmod u+w tallo.dat) for tallo to "
       "change it\n"},
      {"tallo.dat read-only and no caller log yet",
       [](const TempBoard& b) {
         Chmod(b, "tallo.dat", 0444);
         ASSERT_EQ(::unlink(b.Path("callers.log").c_str()), 0);
       },
       "",
       "tallo: tallo.dat: write-protected: give the write back (chmod u+w tallo.dat) for tallo to "
       "change it\n"},
      // No one's write bit: refused for root too.
      {"TALLO.DAT with no write bit at all",
       [](const TempBoard& b) {
         ASSERT_EQ(::rename(b.Path("tallo.dat").c_str(), b.Path("TALLO.DAT").c_str()), 0);
         Chmod(b, "TALLO.DAT", 0400);
       },
       "",
       "tallo: TALLO.DAT: write-protected: give the write back (chmod u+w TALLO.DAT) for tallo to "
       "change it\n"},
      {"the bulletin read-only", [](const TempBoard& b) { Chmod(b, "Tallo.txt", 0444); }, "",
       "tallo: Tallo.txt: write-protected: give the write back (chmod u+w Tallo.txt) for tallo to "
       "change it\n"},
      {"the bulletin a link to a read-only file in another directory",
       [](const TempBoard& b) {
         ASSERT_EQ(::mkdir(b.Path("pub").c_str(), 0755), 0);
         b.Write("pub/top.txt", "hand-made");
         Chmod(b, "pub/top.txt", 0440);
         ASSERT_EQ(::symlink("pub/top.txt", b.Path("TOP.TXT").c_str()), 0);
       },
       "top.txt",
       "tallo: top.txt: write-protected: give the write back (chmod u+w top.txt) for tallo to "
       "change it\n"},
      {"the bulletin a directory",
       [](const TempBoard& b) { ASSERT_EQ(::mkdir(b.Path("SUB").c_str(), 0755), 0); }, "SUB",
       "tallo: SUB: Is a directory\n"},
      {"the bulletin a link to a directory",
       [](const TempBoard& b) {
         ASSERT_EQ(::mkdir(b.Path("SUB").c_str(), 0755), 0);
         ASSERT_EQ(::symlink("SUB", b.Path("NEWS.TXT").c_str()), 0);
       },
       "news.txt", "tallo: news.txt: Is a directory\n"},
      // Longer than a directory entry holds: not cut to another name.
      {"a bulletin name of 256 bytes", [](const TempBoard&) {}, std::string(256, 'n'),
       ": File name too long\n", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.Write("callers.log", DownloadRecord("a.zip"));
    board.Write("tallo.dat", kCounts);
    board.Write("Tallo.txt", "the old bulletin");
    c.prepare(board);
    const testing::FileTree before = testing::ReadTree(board.dir());
    testing::FixedClock clock("02-02-1990");
    ::testing::internal::CaptureStderr();
    int status = testing::RunOnBoard(PosixFileSystem(), board, clock, c.command_tail);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << err;
    EXPECT_TRUE(err.ends_with(c.words)) << err;
    EXPECT_EQ(testing::ReadTree(board.dir()), before);
  }
}

// In a directory with nothing in it yet, a directory as the bulletin makes
// no caller log, count file or ranked list.
TEST(RunRefusals, ADirectoryAsTheBulletinMakesNothing) {
  TempBoard board;
  ASSERT_EQ(::mkdir(board.Path("SUB").c_str(), 0755), 0);
  testing::FixedClock clock("02-02-1990");
  ::testing::internal::CaptureStderr();
  int status = testing::RunOnBoard(PosixFileSystem(), board, clock, "SUB");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 75);
  EXPECT_EQ(testing::PathsOf(testing::ReadTree(board.dir())), std::vector<std::string>{"SUB"});
}

// The refusals that come once the lock is taken (of the caller log and the
// count file as they are opened and read) leave the lock file the run made,
// empty and private, and nothing else; the README and the manual page say so.
TEST(RunRefusals, ARefusalAfterTheLockLeavesTheLockFileAlone) {
  const struct {
    const char* what;
    std::function<void(const TempBoard&)> prepare;
    int status;
  } cases[] = {
      {"a log of LF-ended lines",
       [](const TempBoard& b) { b.Write("callers.log", std::string(79, 'x') + "\n"); }, 59},
      {"a count file that is a link",
       [](const TempBoard& b) {
         b.Write("counts", kCounts);
         ASSERT_EQ(::symlink("counts", b.Path("tallo.dat").c_str()), 0);
       },
       64},
      {"a caller log that is a pipe",
       [](const TempBoard& b) {
         ASSERT_EQ(::unlink(b.Path("callers.log").c_str()), 0);
         ASSERT_EQ(::mkfifo(b.Path("callers.log").c_str(), 0644), 0);
       },
       64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.Write("callers.log", DownloadRecord("a.zip"));
    c.prepare(board);
    testing::FileTree expected = testing::ReadTree(board.dir());
    testing::FixedClock clock("02-02-1990");
    ::testing::internal::CaptureStderr();
    int status = testing::RunOnBoard(PosixFileSystem(), board, clock);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << err;
    struct stat lock;
    ASSERT_EQ(::lstat(board.Path("tallo.lck").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_mode, S_IFREG | 0600u);
    EXPECT_EQ(lock.st_size, 0);
    testing::FileTree after = testing::ReadTree(board.dir());
    after.erase("tallo.lck");
    EXPECT_EQ(after, expected);
  }
}

// A count file this run has just made is its own to write, whatever the
// umask made of its mode.
TEST(RunRefusals, ACountFileMadeByTheRunItselfIsWritten) {
  TempBoard board;
  board.Write("callers.log", DownloadRecord("a.zip"));
  mode_t old_umask = ::umask(0277);
  testing::FixedClock clock("02-02-1990");
  int status = testing::RunOnBoard(PosixFileSystem(), board, clock);
  ::umask(old_umask);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(board.Read("tallo.dat"), CountRecordBytes(1, "tallo.$$$", "02-02-1990") +
                                         CountRecordBytes(1, "A.ZIP", "02-02-1990"));
}

}  // namespace
}  // namespace tallo
