// Whole runs on a DOS board's disk: a vfat image, a file system without
// links, owners or O_TMPFILE, whose names are one whatever their case. Runs
// of the sample board there, plain and with --set-aside, leave what they
// leave on any other disk, and failed runs change nothing.
// The disk is mounted in the test's own mount namespace, so that nothing of
// it is left on the host whatever ends the test: by the kernel where it
// mounts vfat, on a loop device that goes with the mount; else by
// guestmount, which mounts it with the vfat of a Linux kernel of its own in
// a small virtual machine and shows it here over FUSE. Needs root and
// mkfs.vfat; where the disk cannot be had, the test is skipped with why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <poll.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/mount_namespace.h"
#include "testing/tallo_process.h"

extern char** environ;

namespace tallo {
namespace {

using testing::TempBoard;

// mkfs.vfat lives in the system's directories, which a test's PATH may lack.
constexpr char kSystemPath[] = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
// How long guestmount may take to start its machine and mount the disk:
// about ten seconds under software emulation.
constexpr int kGuestmountMilliseconds = 300'000;

// A vfat image in a scratch directory, mounted in this process's own mount
// namespace; unmounted, and guestmount ended, when the test ends.
class DosDisk {
 public:
  explicit DosDisk(const TempBoard& scratch)
      : scratch_(scratch), image_(scratch.Path("disk.img")), dir_(scratch.Path("disk")) {}
  ~DosDisk() {
    if (mounted_ && ::umount2(dir_.c_str(), 0) != 0) {
      std::fprintf(stderr, "cannot unmount %s: %s\n", dir_.c_str(), std::strerror(errno));
      if (guestmount_ > 0) ::kill(guestmount_, SIGKILL);
    }
    // Unmounted, guestmount writes the disk out and ends.
    if (guestmount_ > 0) ::waitpid(guestmount_, nullptr, 0);
  }

  // Makes and mounts the disk; why not, when it cannot be had.
  std::string Mount() {
    if (int error = testing::EnterMountNamespaceOfItsOwn(); error != 0) {
      return std::string("no mount namespace of its own: ") + std::strerror(error);
    }
    std::filesystem::create_directory(dir_);
    testing::WriteFileBytes(image_, "");
    std::filesystem::resize_file(image_, 16 << 20);
    std::string make =
        std::string(kSystemPath) + "mkfs.vfat -n TALLO " + image_ + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return "mkfs.vfat is missing or failed";
    const std::string by_kernel = MountByTheKernel();
    if (by_kernel.empty()) return "";
    const std::string by_guestmount = MountByGuestmount();
    if (by_guestmount.empty()) return "";
    return by_kernel + ", and " + by_guestmount;
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string MountByTheKernel() {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) return std::string("no loop devices here: ") + std::strerror(errno);
    const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
    const int get_error = errno;
    ::close(control);
    if (number < 0) return std::string("no free loop device: ") + std::strerror(get_error);
    const std::string device = "/dev/loop" + std::to_string(number);
    const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (loop < 0) return "cannot open " + device + ": " + std::strerror(errno);
    const int image = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
    // Cleared by itself: the device is let go when the mount goes, or when
    // `loop` closes with no mount on it, whatever ends the test.
    loop_config config = {};
    config.fd = static_cast<__u32>(image);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    std::string why_not;
    if (::ioctl(loop, LOOP_CONFIGURE, &config) != 0) {
      why_not = "cannot set up " + device + ": " + std::strerror(errno);
    } else if (::mount(device.c_str(), dir_.c_str(), "vfat", MS_NOSUID | MS_NODEV, "") != 0) {
      why_not = std::string("the kernel does not mount vfat here: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
    ::close(image);
    ::close(loop);
    return why_not;
  }

  std::string MountByGuestmount() {
    const std::string log = scratch_.Path("guestmount.log");
    const std::string temp = scratch_.Path("guestfs");
    std::filesystem::create_directory(temp);
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);
    // The machine's files (made once, some 400 MB) are kept in the build
    // directory, not in the host's /var/tmp, and its sockets in the scratch
    // directory. Software emulation: KVM in a container may start a machine
    // that never boots.
    const std::string cache = std::string(TALLO_BUILD_DIR) + "/guestfs-cache";
    std::filesystem::create_directories(cache);
    std::vector<std::string> environment = {
        "LIBGUESTFS_BACKEND=direct", "LIBGUESTFS_BACKEND_SETTINGS=force_tcg",
        "LIBGUESTFS_CACHEDIR=" + cache, "TMPDIR=" + temp, "XDG_RUNTIME_DIR=" + temp};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string name(*variable, std::strcspn(*variable, "="));
      if (!name.starts_with("LIBGUESTFS_") && name != "TMPDIR" && name != "XDG_RUNTIME_DIR") {
        environment.push_back(*variable);
      }
    }
    std::vector<std::string> command = {"guestmount",
                                        "--no-fork",
                                        "--fd=" + std::to_string(ready[1]),
                                        "--format=raw",
                                        "-a",
                                        image_,
                                        "-m",
                                        "/dev/sda",
                                        "--rw",
                                        dir_};
    std::vector<char*> envp, argv;
    for (std::string& variable : environment) envp.push_back(variable.data());
    for (std::string& word : command) argv.push_back(word.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    const pid_t test = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return std::string("cannot fork: ") + std::strerror(errno);
    if (pid == 0) {
      // Killed when the test ends, however it ends; libguestfs then ends
      // the machine it started.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != test) ::_exit(126);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
      if (::fcntl(ready[1], F_SETFD, 0) != 0) ::_exit(126);
      ::execvpe(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(ready[1]);
    pollfd mounted = {ready[0], POLLIN, 0};
    char byte = 0;
    const bool said_ready =
        ::poll(&mounted, 1, kGuestmountMilliseconds) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (said_ready) {
      guestmount_ = pid;
      mounted_ = true;
      return "";
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "guestmount is missing";
    std::string said = testing::ReadFileBytes(log);
    while (!said.empty() && said.back() == '\n') said.pop_back();
    said = said.substr(said.find_last_of('\n') + 1);
    return "guestmount did not mount the disk: " + (said.empty() ? "it said nothing" : said);
  }

  const TempBoard& scratch_;
  std::string image_, dir_;
  bool mounted_ = false;
  pid_t guestmount_ = -1;
};

// Each test on a disk of its own, and a plain directory beside it.
class RunVfat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: a disk image cannot be mounted";
    if (std::string why_not = disk_.Mount(); !why_not.empty()) GTEST_SKIP() << why_not;
  }
  const std::string& disk() const { return disk_.dir(); }

  TempBoard scratch_;
  DosDisk disk_{scratch_};
  TempBoard plain_;
  const std::string log_ =
      testing::ReadFileBytes(std::string(TALLO_SOURCE_DIR) + "/examples/board/callers.log");
};

testing::Finished RunIn(const std::string& dir, std::vector<std::string> args = {},
                        std::vector<testing::Launch::Limit> limits = {}) {
  testing::Launch launch;
  launch.dir = dir;
  launch.args = std::move(args);
  launch.limits = std::move(limits);
  return testing::RunProgram(launch);
}

// The names in `dir`, the lock file aside.
std::vector<std::string> NamesIn(const std::string& dir) {
  testing::FileTree tree = testing::ReadTree(dir);
  tree.erase("tallo.lck");
  return testing::PathsOf(tree);
}

// The date `later` seconds from now, as a dated log's name ends.
std::string Today(std::time_t later = 0) {
  char today[16];
  const std::time_t now = std::time(nullptr) + later;
  std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
  return today;
}

TEST_F(RunVfat, TheSampleBoardRunsOnADosDiskAsOnAnyOther) {
  for (const std::string& dir : {disk(), plain_.dir()}) {
    testing::WriteFileBytes(dir + "/callers.log", log_);
  }
  std::string first_counts;
  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE("run " + std::to_string(night));
    testing::Finished on_disk = RunIn(disk());
    ASSERT_EQ(on_disk.status, 0) << on_disk.errors;
    ASSERT_EQ(RunIn(plain_.dir()).status, 0);
    EXPECT_EQ(testing::ReadFileBytes(disk() + "/tallo.dat"), plain_.Read("tallo.dat"));
    EXPECT_EQ(testing::ReadFileBytes(disk() + "/Tallo.txt"), plain_.Read("Tallo.txt"));
    EXPECT_EQ(testing::ReadFileBytes(disk() + "/callers.log"), log_);
    EXPECT_EQ(NamesIn(disk()), (std::vector<std::string>{"Tallo.txt", "callers.log", "tallo.dat"}));
    if (night == 1) first_counts = plain_.Read("tallo.dat");
  }
  // The second run counted each download again: the first count of every
  // record, doubled.
  const std::string counts = plain_.Read("tallo.dat");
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
    const testing::FileTree before = testing::ReadTree(disk());
    testing::Finished run = RunIn(disk(), failure.args, failure.limits);
    EXPECT_EQ(run.status, failure.status) << run.errors;
    testing::FileTree after = testing::ReadTree(disk());
    after.erase("dnld.log");  // stays after a failure, as documented
    EXPECT_EQ(after, before);
    std::filesystem::remove(disk() + "/dnld.log");
  }
}

// A DOS board's CALLERS.LOG set aside on its disk: under its own spelling,
// with a new empty log in its place, the counts as on any other disk; a
// second night on the same date is refused and changes nothing.
TEST_F(RunVfat, ALogSetAsideOnADosDiskIsSetAsideAsOnAnyOther) {
  for (const std::string& dir : {disk(), plain_.dir()}) {
    testing::WriteFileBytes(dir + "/CALLERS.LOG", log_);
  }
  const std::string before = Today();
  testing::Finished on_disk = RunIn(disk(), {"--set-aside"});
  ASSERT_EQ(on_disk.status, 0) << on_disk.errors;
  ASSERT_EQ(RunIn(plain_.dir(), {"--set-aside"}).status, 0);
  // The run's date: the test's before the run or after it.
  std::string dated = "CALLERS.LOG-" + before;
  if (!std::filesystem::exists(disk() + "/" + dated)) dated = "CALLERS.LOG-" + Today();
  EXPECT_EQ(NamesIn(disk()), (std::vector<std::string>{"CALLERS.LOG", dated, "Tallo.txt",
                                                       "tallo.dat", "tallo.ngt"}));
  EXPECT_EQ(testing::ReadFileBytes(disk() + "/" + dated), log_);
  EXPECT_EQ(testing::ReadFileBytes(disk() + "/CALLERS.LOG"), "");
  EXPECT_EQ(testing::ReadFileBytes(disk() + "/tallo.dat"), plain_.Read("tallo.dat"));
  if (plain_.Exists(dated)) {
    EXPECT_EQ(testing::ReadFileBytes(disk() + "/Tallo.txt"), plain_.Read("Tallo.txt"));
  }

  // The calls of a second night whose dated name is taken: the name of the
  // test's date, and of the next day's, should the run meet midnight.
  testing::WriteFileBytes(disk() + "/CALLERS.LOG", log_);
  for (const std::string& day : {Today(), Today(24 * 60 * 60)}) {
    const std::string taken = disk() + "/CALLERS.LOG-" + day;
    if (!std::filesystem::exists(taken)) testing::WriteFileBytes(taken, "taken");
  }
  const testing::FileTree kept = testing::ReadTree(disk());
  testing::Finished again = RunIn(disk(), {"--set-aside"});
  EXPECT_EQ(again.status, 58) << again.errors;
  EXPECT_NE(again.errors.find(" already exists (set aside tonight already?)"), std::string::npos)
      << again.errors;
  testing::FileTree after = testing::ReadTree(disk());
  after.erase("dnld.log");
  EXPECT_EQ(after, kept);
}

}  // namespace
}  // namespace tallo
