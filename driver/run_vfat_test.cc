// Whole runs on a DOS board's disk: a vfat image on a loop device, a file
// system without links, owners or O_TMPFILE. Two runs of the sample board
// there leave what they leave on any other disk, and failed runs change
// nothing. Needs root, mkfs.vfat and a kernel that mounts vfat; elsewhere the
// test is skipped.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::TempBoard;

// mkfs.vfat and losetup live in the system's directories, which a test's
// PATH may lack.
constexpr char kSystemPath[] = "PATH=\"$PATH:/usr/sbin:/sbin\" ";

// The image, its loop device and the mount, each undone however the test ends.
class VfatDisk {
 public:
  explicit VfatDisk(const TempBoard& host)
      : image_(host.Path("disk.img")), dir_(host.Path("disk")) {}
  ~VfatDisk() {
    if (mounted_ && ::umount2(dir_.c_str(), 0) != 0) {
      std::fprintf(stderr, "cannot unmount %s: %s\n", dir_.c_str(), std::strerror(errno));
    }
    if (!device_.empty()) {
      std::string detach = std::string(kSystemPath) + "losetup -d " + device_ + " 2>/dev/null";
      if (std::system(detach.c_str()) != 0) {
        std::fprintf(stderr, "cannot detach %s\n", device_.c_str());
      }
    }
  }

  // Makes and mounts the disk; why not, when it cannot be had.
  std::string Mount() {
    std::filesystem::create_directory(dir_);
    testing::WriteFileBytes(image_, "");
    std::filesystem::resize_file(image_, 16 << 20);
    std::string make =
        std::string(kSystemPath) + "mkfs.vfat -n TALLO " + image_ + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return "mkfs.vfat is missing or failed";
    std::string attach =
        std::string(kSystemPath) + "losetup --find --show " + image_ + " 2>/dev/null";
    if (FILE* out = ::popen(attach.c_str(), "r")) {
      char line[256] = "";
      if (std::fgets(line, sizeof line, out) != nullptr) device_ = line;
      if (::pclose(out) != 0) device_.clear();
    }
    if (!device_.empty() && device_.back() == '\n') device_.pop_back();
    if (device_.empty()) return "no loop device could be had";
    if (::mount(device_.c_str(), dir_.c_str(), "vfat", MS_NOSUID | MS_NODEV, "") != 0) {
      return std::string("the kernel does not mount vfat here: ") + std::strerror(errno);
    }
    mounted_ = true;
    return "";
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string image_, dir_, device_;
  bool mounted_ = false;
};

testing::Finished RunIn(const std::string& dir, std::vector<std::string> args = {},
                        std::vector<testing::Launch::Limit> limits = {}) {
  testing::Launch launch;
  launch.dir = dir;
  launch.args = std::move(args);
  launch.limits = std::move(limits);
  return testing::RunProgram(launch);
}

TEST(RunVfat, TheSampleBoardRunsOnADosDiskAsOnAnyOther) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a disk image cannot be mounted";
  TempBoard host;
  VfatDisk disk(host);
  if (std::string why_not = disk.Mount(); !why_not.empty()) GTEST_SKIP() << why_not;

  const std::string log =
      testing::ReadFileBytes(std::string(TALLO_SOURCE_DIR) + "/examples/board/callers.log");
  TempBoard plain;
  for (const std::string& dir : {disk.dir(), plain.dir()}) {
    testing::WriteFileBytes(dir + "/callers.log", log);
  }
  std::string first_counts;
  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE("run " + std::to_string(night));
    testing::Finished on_disk = RunIn(disk.dir());
    ASSERT_EQ(on_disk.status, 0) << on_disk.errors;
    ASSERT_EQ(RunIn(plain.dir()).status, 0);
    EXPECT_EQ(testing::ReadFileBytes(disk.dir() + "/tallo.dat"), plain.Read("tallo.dat"));
    EXPECT_EQ(testing::ReadFileBytes(disk.dir() + "/Tallo.txt"), plain.Read("Tallo.txt"));
    EXPECT_EQ(testing::ReadFileBytes(disk.dir() + "/callers.log"), log);
    EXPECT_EQ(testing::PathsOf(testing::ReadTree(disk.dir())),
              (std::vector<std::string>{"Tallo.txt", "callers.log", "tallo.dat"}));
    if (night == 1) first_counts = plain.Read("tallo.dat");
  }
  // The second run counted each download again: the first count of every
  // record, doubled.
  const std::string counts = plain.Read("tallo.dat");
  ASSERT_EQ(counts.size(), first_counts.size());
  auto count_at = [](const std::string& file, std::size_t at) {
    return static_cast<unsigned char>(file[at]) | static_cast<unsigned char>(file[at + 1]) << 8;
  };
  for (std::size_t at = 26; at < counts.size(); at += 26) {
    EXPECT_EQ(count_at(counts, at), 2 * count_at(first_counts, at)) << "record " << at / 26 + 1;
  }

  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<testing::Launch::Limit> limits;
    int status;
  } failures[] = {
      {"a bulletin in a missing directory", {"no/such/dir.txt"}, {}, 76},
      // The new bulletin is made by then, and must be taken away again.
      {"a file-size limit that dnld.log meets", {}, {{RLIMIT_FSIZE, 512}}, 61},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.what);
    const testing::FileTree before = testing::ReadTree(disk.dir());
    testing::Finished run = RunIn(disk.dir(), failure.args, failure.limits);
    EXPECT_EQ(run.status, failure.status) << run.errors;
    testing::FileTree after = testing::ReadTree(disk.dir());
    after.erase("dnld.log");  // stays after a failure, as documented
    EXPECT_EQ(after, before);
    std::filesystem::remove(disk.dir() + "/dnld.log");
  }
}

}  // namespace
}  // namespace tallo
