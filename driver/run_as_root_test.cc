// The built program run as root on a board owned by another user, with things
// that user may plant among the board's files: links into a root-only
// directory, hard links to a root-only file, FIFOs, devices, board files that
// are one file. Nothing outside the board is read, written or created, the
// status is the run's own, and what the run makes belongs to the board's user.
// Needs root; elsewhere the tests are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::BoardGroup;
using testing::BoardUser;
using testing::CountRecordBytes;
using testing::FileTree;
using testing::TempBoard;

// Bytes that no run may ever show: the root-only file is a caller log of
// downloads of this name, so that reading it as any board file would bring
// the name into the counts, the ranked list or the bulletin.
constexpr char kSecretMark[] = "ROOTONLY";

const std::string kCountsBefore =
    CountRecordBytes(1, "tallo.$$$", "01-02-1991") + CountRecordBytes(5, "OLD.ZIP", "01-03-1991");
constexpr char kOldBulletin[] = "the bulletin of the night before\r\n";

std::string SampleLog() {
  return testing::ReadFileBytes(std::string(TALLO_SOURCE_DIR) + "/examples/board/callers.log");
}

std::string SecretBytes() {
  return testing::DownloadRounds({std::string(kSecretMark) + ".ZIP"}, 20);
}

// A failed step of a fixture, where no assertion can stand.
void Must(bool done, const std::string& what) {
  if (!done) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A root-owned 0755 directory holding "board", owned by the board's user,
// with the sample log, a count file and a bulletin, and "outside", root's
// alone (0700), with a root-only file "secret".
class HostileBoard {
 public:
  HostileBoard() {
    Must(::chmod(top_.dir().c_str(), 0755) == 0, "chmod");
    Must(::mkdir(board_.c_str(), 0755) == 0, "mkdir board");
    Must(::mkdir(outside_.c_str(), 0700) == 0, "mkdir outside");
    testing::WriteFileBytes(Outside("secret"), SecretBytes());
    Must(::chmod(Outside("secret").c_str(), 0600) == 0, "chmod secret");
    Write("callers.log", SampleLog());
    Write("tallo.dat", kCountsBefore);
    Write("Tallo.txt", kOldBulletin);
  }
  ~HostileBoard() {
    if (fifo_reader_ >= 0) ::close(fifo_reader_);
  }

  std::string Board(const std::string& name) const { return board_ + "/" + name; }
  std::string Outside(const std::string& name) const { return outside_ + "/" + name; }
  const std::string& board_dir() const { return board_; }
  const std::string& outside_dir() const { return outside_; }

  void Write(const std::string& name, const std::string& bytes) const {
    testing::WriteFileBytes(Board(name), bytes);
  }
  // Whatever stands at `name` is taken away first.
  void Remove(const std::string& name) const { std::filesystem::remove(Board(name)); }
  void Symlink(const std::string& name, const std::string& target) const {
    Remove(name);
    std::filesystem::create_symlink(target, Board(name));
  }
  void HardLink(const std::string& name, const std::string& target) const {
    Remove(name);
    ASSERT_EQ(::link(target.c_str(), Board(name).c_str()), 0) << name;
  }
  void Fifo(const std::string& name) const {
    Remove(name);
    ASSERT_EQ(::mkfifo(Board(name).c_str(), 0644), 0) << name;
  }
  void CharDevice(const std::string& name, unsigned major, unsigned minor) const {
    Remove(name);
    ASSERT_EQ(::mknod(Board(name).c_str(), S_IFCHR | 0666, makedev(major, minor)), 0) << name;
  }
  // Opens a reader of the FIFO `name`, so that a writer finds one.
  void ReadFifo(const std::string& name) {
    Fifo(name);
    fifo_reader_ = ::open(Board(name).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo_reader_, 0);
  }
  // What the FIFO's writer wrote; "" when no reader was opened.
  std::string FifoBytes() const {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; fifo_reader_ >= 0 && (n = ::read(fifo_reader_, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  // The board and everything in it become the board's user's, but for the
  // links to the secret, which stay root's.
  void HandToBoardUser() const {
    ASSERT_EQ(::chown(board_.c_str(), BoardUser(), BoardGroup()), 0);
    for (const auto& [path, entry] : testing::ReadTree(board_)) {
      if (IsSecret(entry)) continue;
      ASSERT_EQ(::lchown(Board(path).c_str(), BoardUser(), BoardGroup()), 0) << path;
    }
  }
  bool IsSecret(const testing::TreeEntry& entry) const {
    struct stat secret;
    return ::stat(Outside("secret").c_str(), &secret) == 0 && entry.inode == secret.st_ino;
  }

 private:
  TempBoard top_;
  std::string board_ = top_.Path("board");
  std::string outside_ = top_.Path("outside");
  int fifo_reader_ = -1;
};

testing::Finished RunAsRootIn(const std::string& dir) {
  testing::Launch launch;
  launch.dir = dir;
  return testing::RunProgram(launch);
}

// The count file and the bulletin that a plain run of `log` leaves, today.
struct PlainRun {
  std::string count_file, bulletin;
};
PlainRun PlainRunOf(const std::string& log) {
  TempBoard board;  // root's own, 0700
  board.Write("callers.log", log);
  board.Write("tallo.dat", kCountsBefore);
  EXPECT_EQ(RunAsRootIn(board.dir()).status, 0);
  return {board.Read("tallo.dat"), board.Read("Tallo.txt")};
}

struct Planted {
  const char* what;
  std::function<void(HostileBoard&)> plant;
  int status;
};

TEST(RunAsRoot, NothingPlantedInTheBoardReachesBeyondIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  using B = HostileBoard;
  const Planted cases[] = {
      {"dnld.log a link to the secret", [](B& b) { b.Symlink("dnld.log", b.Outside("secret")); },
       0},
      {"dnld.log a link to a new name outside",
       [](B& b) { b.Symlink("dnld.log", b.Outside("made")); }, 0},
      {"dnld.log a hard link to the secret",
       [](B& b) { b.HardLink("dnld.log", b.Outside("secret")); }, 0},
      {"dnld.log a FIFO", [](B& b) { b.Fifo("dnld.log"); }, 0},
      {"dnld.log a link to /dev/null", [](B& b) { b.Symlink("dnld.log", "/dev/null"); }, 0},
      {"dnld.log a hard link to tallo.dat",
       [](B& b) { b.HardLink("dnld.log", b.Board("tallo.dat")); }, 0},
      {"the bulletin a link to the secret",
       [](B& b) { b.Symlink("Tallo.txt", "../outside/secret"); }, 75},
      {"the bulletin a link to a new name outside",
       [](B& b) { b.Symlink("Tallo.txt", "../outside/made"); }, 75},
      {"the bulletin a link to the outside directory",
       [](B& b) { b.Symlink("Tallo.txt", b.outside_dir()); }, 75},
      {"the bulletin a hard link to the secret",
       [](B& b) { b.HardLink("Tallo.txt", b.Outside("secret")); }, 75},
      {"the bulletin a FIFO without a reader", [](B& b) { b.Fifo("Tallo.txt"); }, 51},
      {"the bulletin a FIFO with a reader", [](B& b) { b.ReadFifo("Tallo.txt"); }, 0},
      {"the bulletin a link to /dev/null", [](B& b) { b.Symlink("Tallo.txt", "/dev/null"); }, 0},
      {"the bulletin a null device of its own", [](B& b) { b.CharDevice("Tallo.txt", 1, 3); }, 0},
      {"the bulletin a link to callers.log", [](B& b) { b.Symlink("Tallo.txt", "callers.log"); },
       64},
      {"the bulletin a hard link to tallo.dat",
       [](B& b) { b.HardLink("Tallo.txt", b.Board("tallo.dat")); }, 64},
      {"tallo.dat a link to the secret", [](B& b) { b.Symlink("tallo.dat", b.Outside("secret")); },
       64},
      {"tallo.dat a link to a new name outside",
       [](B& b) { b.Symlink("tallo.dat", b.Outside("made")); }, 64},
      {"tallo.dat a hard link to the secret",
       [](B& b) { b.HardLink("tallo.dat", b.Outside("secret")); }, 75},
      {"tallo.dat a FIFO", [](B& b) { b.Fifo("tallo.dat"); }, 64},
      {"tallo.dat a zero device of its own", [](B& b) { b.CharDevice("tallo.dat", 1, 5); }, 64},
      {"tallo.dat a hard link to callers.log",
       [](B& b) { b.HardLink("tallo.dat", b.Board("callers.log")); }, 64},
      {"callers.log a link to the secret",
       [](B& b) { b.Symlink("callers.log", "../outside/secret"); }, 75},
      {"callers.log a link to a new name outside",
       [](B& b) { b.Symlink("callers.log", b.Outside("made")); }, 75},
      {"callers.log a hard link to the secret",
       [](B& b) { b.HardLink("callers.log", b.Outside("secret")); }, 75},
      {"callers.log a FIFO", [](B& b) { b.Fifo("callers.log"); }, 64},
      {"callers.log a link to /dev/zero", [](B& b) { b.Symlink("callers.log", "/dev/zero"); }, 64},
      {"callers.log a link to tallo.dat", [](B& b) { b.Symlink("callers.log", "tallo.dat"); }, 64},
      {"callers.log a link to nothing in the board",
       [](B& b) { b.Symlink("callers.log", "gone.log"); }, 53},
      {"callers.log missing", [](B& b) { b.Remove("callers.log"); }, 0},
  };
  const PlainRun sample = PlainRunOf(SampleLog());
  const PlainRun empty_log = PlainRunOf("");
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    HostileBoard board;
    c.plant(board);
    board.HandToBoardUser();
    const bool had_log = std::filesystem::is_regular_file(board.Board("callers.log"));
    const FileTree outside_before = testing::ReadTree(board.outside_dir());
    const FileTree board_before = testing::ReadTree(board.board_dir());

    testing::Finished run = RunAsRootIn(board.board_dir());

    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_EQ(testing::ReadTree(board.outside_dir()), outside_before);
    const FileTree after = testing::ReadTree(board.board_dir());
    for (const auto& [path, entry] : after) {
      SCOPED_TRACE(path);
      if (board.IsSecret(entry)) {
        EXPECT_EQ(entry, board_before.at(path)) << "a link to the secret was changed";
        continue;
      }
      EXPECT_EQ(entry.bytes.find(kSecretMark), std::string::npos);
      EXPECT_EQ(entry.owner, BoardUser());
      EXPECT_EQ(entry.group, BoardGroup());
    }
    const std::string fifo_bytes = board.FifoBytes();
    EXPECT_EQ(fifo_bytes.find(kSecretMark), std::string::npos);
    const PlainRun& plain = had_log ? sample : empty_log;
    if (run.status == 0) {
      // A normal run says nothing, but that it made a missing caller log.
      EXPECT_EQ(run.errors.empty(), had_log) << run.errors;
      EXPECT_EQ(after.at("tallo.dat").bytes, plain.count_file);
      const testing::TreeEntry& bulletin = after.at("Tallo.txt");
      if (S_ISREG(bulletin.mode)) {
        EXPECT_EQ(bulletin.bytes, plain.bulletin);
      }
      if (S_ISFIFO(bulletin.mode)) {
        EXPECT_EQ(fifo_bytes, plain.bulletin);
      }
      EXPECT_FALSE(after.contains("dnld.log"));
      EXPECT_EQ(testing::NewFilesIn(board.board_dir()), std::vector<std::string>{});
      continue;
    }
    EXPECT_NE(run.errors.find("Error " + std::to_string(c.status) + "  at pgm-ctr: "),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("\ntallo: "), std::string::npos) << run.errors;
    // A failed run leaves every file as it was; only its "dnld.log" and its
    // lock file, the board user's alone, may stay.
    FileTree kept = testing::WithoutNewLockFile(after, board_before);
    if (!board_before.contains("dnld.log")) kept.erase("dnld.log");
    EXPECT_EQ(kept, board_before);
  }
}

// A dry run and the list, run as root, act as the board's user as a run
// does: what that user may not read stays unread, and nothing is made or
// changed, in the board or beyond it.
TEST(RunAsRoot, ADryRunAndTheListReadOnlyWhatTheBoardsUserMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  using B = HostileBoard;
  const struct {
    const char* what;
    std::function<void(HostileBoard&)> plant;
    int dry_status, list_status;
  } cases[] = {
      {"nothing planted", [](B&) {}, 0, 0},
      {"callers.log a link to the secret",
       [](B& b) { b.Symlink("callers.log", "../outside/secret"); }, 75, 0},
      {"callers.log a hard link to the secret",
       [](B& b) { b.HardLink("callers.log", b.Outside("secret")); }, 75, 0},
      {"tallo.dat a hard link to the secret",
       [](B& b) { b.HardLink("tallo.dat", b.Outside("secret")); }, 75, 75},
      {"callers.log missing", [](B& b) { b.Remove("callers.log"); }, 0, 0},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-n"}, {"--list"}, {"-n", "--list"}}) {
      SCOPED_TRACE(std::string(c.what) + ", " + args.back());
      HostileBoard board;
      c.plant(board);
      board.HandToBoardUser();
      const FileTree outside_before = testing::ReadTree(board.outside_dir());
      const FileTree board_before = testing::ReadTree(board.board_dir());
      testing::Launch launch;
      launch.dir = board.board_dir();
      launch.args = args;
      testing::Finished run = testing::RunProgram(launch);
      EXPECT_EQ(run.status,
                args == std::vector<std::string>{"--list"} ? c.list_status : c.dry_status)
          << run.errors;
      EXPECT_EQ(run.output.find(kSecretMark), std::string::npos);
      if (run.status == 0) {
        EXPECT_NE(run.output, "");
      }
      EXPECT_EQ(testing::ReadTree(board.outside_dir()), outside_before);
      EXPECT_EQ(testing::ReadTree(board.board_dir()), board_before);
    }
  }
}

// A board of root's that others, or a group other than root's, may write: a
// root run there would do what they plant, so it is refused before anything
// is opened, the words naming the directory's path, wherever the bulletin
// goes. Root's own board, writable by root and root's group alone, runs as it
// always did.
TEST(RunAsRoot, ABoardOfRootsThatOthersMayWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  const struct {
    mode_t mode;
    gid_t group;
    int status;
  } cases[] = {{0775, BoardGroup(), 75},
               {0757, 0, 75},
               {01777, 0, 75},
               {0770, BoardGroup(), 75},
               {0775, 0, 0},
               {0755, 0, 0},
               {0700, 0, 0}};
  const PlainRun plain = PlainRunOf(SampleLog());
  for (const auto& c : cases) {
    // The bulletin in the board, or in a directory of root's alone outside it.
    for (bool outside : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "mode " << std::oct << c.mode << " group " << std::dec
                                        << c.group << (outside ? ", bulletin outside" : ""));
      TempBoard board;
      TempBoard pub;  // root's own, 0700
      board.Write("callers.log", SampleLog());
      board.Write("tallo.dat", kCountsBefore);
      ASSERT_EQ(::chown(board.dir().c_str(), 0, c.group), 0);
      ASSERT_EQ(::chmod(board.dir().c_str(), c.mode), 0);
      const FileTree before = testing::ReadTree(board.dir());
      testing::Launch launch;
      launch.dir = board.dir();
      if (outside) launch.args = {pub.Path("BLT3.TXT")};
      testing::Finished run = testing::RunProgram(launch);
      EXPECT_EQ(run.status, c.status) << run.errors;
      EXPECT_EQ(pub.Exists("BLT3.TXT"), outside && c.status == 0);
      if (c.status == 0) {
        EXPECT_EQ(board.Read("tallo.dat"), plain.count_file);
        continue;
      }
      EXPECT_NE(run.errors.find("Error 75  at pgm-ctr: "), std::string::npos) << run.errors;
      EXPECT_NE(run.errors.find("tallo: " + board.dir() + ": writable by "), std::string::npos)
          << run.errors;
      EXPECT_NE(run.errors.find("a run as root writes only where root alone may"),
                std::string::npos)
          << run.errors;
      EXPECT_EQ(testing::ReadTree(board.dir()), before);
    }
  }
}

}  // namespace
}  // namespace tallo
