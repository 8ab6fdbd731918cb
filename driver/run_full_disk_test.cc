// A real full disk: the board on a small tmpfs, filled so that the run finds
// 0, 1, 2, ... pages free. Each run ends with error 61 and leaves the count
// file as it was, and no new file behind, until one has room enough.
// Mounting needs root; elsewhere the test is skipped. The tmpfs is mounted
// in the test's own mount namespace, and so goes with the test's process
// whatever ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "driver/run.h"
#include "testing/board.h"
#include "testing/count_model.h"
#include "testing/fault_file_system.h"
#include "testing/mount_namespace.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::DownloadRecord;

const char kDate[] = "07-08-1992";
constexpr std::size_t kPage = 4096;

// Unmounts the tmpfs when the test ends, so that no later test of the
// program's meets it.
struct MountedTmpfs {
  std::string dir;
  bool mounted = false;
  ~MountedTmpfs() {
    if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
  }
};

// Fills the disk with a file of its own, then frees `pages` pages of it.
void LeaveFree(const std::string& dir, std::size_t pages) {
  std::string path = dir + "/filler";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string block(kPage, 'x');
  off_t size = 0;
  for (;;) {
    ssize_t n = ::write(fd, block.data(), block.size());
    if (n <= 0) break;
    size += n;
  }
  size -= static_cast<off_t>(size % kPage);
  ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, size - static_cast<off_t>(pages * kPage))), 0);
  ::close(fd);
}

TEST(RunFullDisk, AFullDiskIsErrorSixtyOneAndChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a tmpfs cannot be mounted for a full disk";
  if (int error = testing::EnterMountNamespaceOfItsOwn(); error != 0) {
    GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(error);
  }
  testing::TempBoard host;
  MountedTmpfs disk{host.Path("disk")};
  std::filesystem::create_directory(disk.dir);
  if (::mount("tallo-full-disk", disk.dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  disk.mounted = true;

  // Many new names, so that the count file, "dnld.log" and the bulletin all
  // need new pages in the run.
  std::string log;
  for (int i = 0; i < 3000; ++i) log += DownloadRecord("n" + std::to_string(i % 1500) + ".zip");
  const std::string before =
      CountRecordBytes(1, "tallo.$$$", "01-01-1992") + CountRecordBytes(4, "N7.ZIP", "01-02-1992");
  const auto keys = testing::DownloadKeys(log);

  int full_disk_runs = 0;
  for (std::size_t free_pages = 0;; ++free_pages) {
    SCOPED_TRACE(std::to_string(free_pages) + " pages free");
    ASSERT_LT(free_pages, 200u) << "the run never completed";
    for (const auto& entry : std::filesystem::directory_iterator(disk.dir)) {
      std::filesystem::remove(entry.path());
    }
    testing::WriteFileBytes(disk.dir + "/callers.log", log);
    testing::WriteFileBytes(disk.dir + "/tallo.dat", before);
    LeaveFree(disk.dir, free_pages);

    testing::FixedClock clock(kDate);
    RunState state(PosixFileSystem(), clock);
    state.board_dir = disk.dir;
    ::testing::internal::CaptureStderr();
    int status = RunTallo(state);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string after = testing::ReadFileBytes(disk.dir + "/tallo.dat");
    EXPECT_EQ(testing::ReadFileBytes(disk.dir + "/callers.log"), log);
    if (status == 0) {
      EXPECT_EQ(after, testing::ModelCountFile(before, keys, keys.size(), kDate));
      break;
    }
    ++full_disk_runs;
    EXPECT_EQ(status, 61) << err;
    EXPECT_NE(err.find("Error 61  at pgm-ctr: "), std::string::npos) << err;
    EXPECT_NE(err.find("No space left on device (nothing changed: the counts and the bulletin "
                       "are as they were)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(after, before);
    EXPECT_EQ(testing::NewFilesIn(disk.dir), std::vector<std::string>{});
  }
  RecordProperty("full_disk_runs", full_disk_runs);
  std::printf("runs on a full disk: %d\n", full_disk_runs);
  EXPECT_GT(full_disk_runs, 10);
}

// The same without root: every write in turn stops after 9 bytes and the
// disk is full from then on.
TEST(RunFullDisk, AWriteCutShortByAFullDiskChangesNothing) {
  std::string log;
  for (int i = 0; i < 40; ++i) log += DownloadRecord("n" + std::to_string(i % 25) + ".zip");
  const std::string before = CountRecordBytes(1, "tallo.$$$", "01-01-1992");
  const auto keys = testing::DownloadKeys(log);
  int cut_writes = 0;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("write #" + std::to_string(nth));
    testing::TempBoard board;
    board.Write("callers.log", log);
    board.Write("tallo.dat", before);
    testing::FaultFileSystem fs(PosixFileSystem());
    fs.ShortenWriteAt(nth, 9);
    fs.FailAt(testing::Call::kWrite, nth + 1, ENOSPC, /*persistent=*/true);
    testing::FixedClock clock(kDate);
    ::testing::internal::CaptureStderr();
    int status = testing::RunOnBoard(fs, board, clock);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string after = board.Read("tallo.dat");
    if (fs.Calls(testing::Call::kWrite) < nth) {
      ASSERT_EQ(status, 0) << err;
      EXPECT_EQ(after, testing::ModelCountFile(before, keys, keys.size(), kDate));
      break;
    }
    ++cut_writes;
    EXPECT_EQ(status, 61) << err;
    EXPECT_TRUE(err.ends_with("(nothing changed: the counts and the bulletin are as they were)\n"))
        << err;
    EXPECT_EQ(after, before);
    EXPECT_FALSE(board.Exists("Tallo.txt"));
    EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
  }
  // The ranked list, the bulletin and the count file.
  EXPECT_EQ(cut_writes, 3);
}

}  // namespace
}  // namespace tallo
