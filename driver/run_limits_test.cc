// The built program under the limits a shell or a cron job may set: a file
// size limit that a new file cannot stay within, a small address space, and
// a standard error whose reader has gone. Each run ends with its own status,
// never a signal's, and a failed one changes nothing; only a dry run or the
// list whose output's reader has gone ends by SIGPIPE, as cat does.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/tallo_process.h"

#if defined(__SANITIZE_ADDRESS__)
#define TALLO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLO_UNDER_ASAN 1
#endif
#endif

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::TempBoard;

constexpr char kOldBulletin[] = "the bulletin of the night before";

// A count file of a few thousand records.
std::string ManyRecords() {
  std::string count_file = CountRecordBytes(1, "tallo.$$$", "01-01-1995");
  for (int i = 0; i < 4000; ++i) {
    count_file += CountRecordBytes(1 + i % 9, "N" + std::to_string(i), "02-01-1995");
  }
  return count_file;
}

// Limits below the count file's size, so that the new count file cannot be
// written; the ranked list, 31 bytes a record to the count file's 26, meets
// them first. One cuts a write short, the other falls between two writes.
// (The limit holds for the captured standard error too: it must leave room
// for the report.) A dry run's files of its own are held to the limit too.
TEST(RunLimits, AFileSizeLimitIsADiskFullThatChangesNothing) {
  const std::string count_file = ManyRecords();
  const std::string log = DownloadRecord("n1") + DownloadRecord("n2") + DownloadRecord("n1");
  for (bool dry_run : {false, true}) {
    for (std::uint64_t limit : {1000, 65536}) {
      SCOPED_TRACE((dry_run ? "dry run, limit " : "limit ") + std::to_string(limit));
      TempBoard board;
      board.Write("callers.log", log);
      board.Write("tallo.dat", count_file);
      board.Write("Tallo.txt", kOldBulletin);
      testing::Launch launch;
      launch.dir = board.dir();
      if (dry_run) launch.args = {"-n"};
      launch.limits = {{RLIMIT_FSIZE, limit}};
      testing::Finished run = testing::RunProgram(launch);
      EXPECT_EQ(run.status, 61) << run.errors;
      EXPECT_NE(run.errors.find("Error 61  at pgm-ctr: "), std::string::npos) << run.errors;
      EXPECT_NE(run.errors.find("tallo: dnld.log: File too large"), std::string::npos)
          << run.errors;
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(board.Read("tallo.dat"), count_file);
      EXPECT_EQ(board.Read("Tallo.txt"), kOldBulletin);
      std::vector<std::string> left = testing::PathsOf(testing::ReadTree(board.dir()));
      if (!dry_run) {
        // Stay after a failure, as documented; a dry run takes no lock.
        std::erase(left, "dnld.log");
        std::erase(left, "tallo.lck");
      }
      EXPECT_EQ(left, (std::vector<std::string>{"Tallo.txt", "callers.log", "tallo.dat"}));
    }
  }
}

TEST(RunLimits, ATenRecordBoardRunsInASmallAddressSpace) {
#ifdef TALLO_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  // A run here needs about 6 MiB; a mapping or an index sized for what the
  // board might hold some day rather than what it holds would not fit.
  constexpr std::uint64_t kAddressSpace = std::uint64_t{16} << 20;
  TempBoard board;
  std::string log;
  for (int i = 0; i < 10; ++i) log += DownloadRecord("file" + std::to_string(i % 4) + ".zip");
  board.Write("callers.log", log);
  testing::Launch launch;
  launch.dir = board.dir();
  launch.limits = {{RLIMIT_AS, kAddressSpace}};
  testing::Finished run = testing::RunProgram(launch);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(board.Read("tallo.dat").size(), 5u * 26);
  EXPECT_TRUE(board.Read("Tallo.txt").ends_with("Quillmoor Software\r\n"));
}

// A 32 KiB stack (ulimit -s 32) holds a whole run: in the runner's own
// board, on a terminal with its screens, and as root in the board of an
// account of many groups, whose look-up takes the run's heap, not its stack.
TEST(RunLimits, AThirtyTwoKibibyteStackHoldsAWholeRun) {
#ifdef TALLO_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer's frames are larger than the limit";
#endif
  constexpr std::uint64_t kStack = 32 * 1024;
  const std::string log = DownloadRecord("a.zip") + DownloadRecord("b.zip");
  enum class Where { kOwnBoard, kTerminal, kAccountsBoard };
  for (Where where : {Where::kOwnBoard, Where::kTerminal, Where::kAccountsBoard}) {
    SCOPED_TRACE(static_cast<int>(where));
    if (where == Where::kAccountsBoard && !testing::PrivateAccountsCanBeUsed()) continue;
    TempBoard top;
    ASSERT_EQ(::chmod(top.dir().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(top.Path("board").c_str(), 0755), 0);
    top.Write("board/callers.log", log);
    testing::Launch launch;
    launch.dir = top.Path("board");
    launch.limits = {{RLIMIT_STACK, kStack}};
    testing::PrivateAccounts accounts;
    if (where == Where::kAccountsBoard) {
      const uid_t user = testing::UserIdsWithoutAccount(4700, 1).front();
      const std::vector<gid_t> groups = testing::GroupIdsWithoutAccount(4700, 40);
      accounts.AddUser("tallo29-bbs", user, groups.front());
      for (std::size_t i = 0; i < groups.size(); ++i) {
        accounts.AddGroup("tallo29-g" + std::to_string(i), groups[i], {"tallo29-bbs"});
      }
      accounts.ApplyTo(launch);
      for (const char* path : {"board", "board/callers.log"}) {
        ASSERT_EQ(::chown(top.Path(path).c_str(), user, groups.front()), 0);
      }
    }
    testing::Finished run = where == Where::kTerminal ? testing::RunOnPseudoTerminal(launch)
                                                      : testing::RunProgram(launch);
    if (run.status == -2) continue;  // no pseudo-terminal: said by the terminal tests
    ASSERT_EQ(run.status, 0) << run.errors << run.output;
    EXPECT_EQ(top.Read("board/tallo.dat").size(), 3u * 26);
    EXPECT_TRUE(top.Read("board/Tallo.txt").ends_with("Quillmoor Software\r\n"));
  }
  if (!testing::PrivateAccountsCanBeUsed()) {
    GTEST_SKIP() << "no private accounts here: the board of an account not tried";
  }
}

TEST(RunLimits, AStandardErrorWithoutAReaderLeavesTheStatusTheRunsOwn) {
  TempBoard board;
  board.Write("callers.log", DownloadRecord("a.zip"));
  testing::Launch launch;
  launch.dir = board.dir();
  launch.args = {"no/such/dir.txt"};
  launch.stderr_reader_gone = true;
  EXPECT_EQ(testing::RunProgram(launch).status, 76);
  EXPECT_FALSE(board.Exists("Tallo.txt"));
}

// A dry run and the list change nothing: a reader of their output that
// stops ends them as it ends cat, by SIGPIPE; a file-size limit is a full
// disk, error 61, as in a run.
TEST(RunLimits, ADryRunOrTheListEndsWithItsOutputsReaderOrLimit) {
  TempBoard board;
  board.Write("callers.log", DownloadRecord("n1") + DownloadRecord("n2"));
  board.Write("tallo.dat", ManyRecords());
  board.Write("Tallo.txt", kOldBulletin);
  const testing::FileTree before = testing::ReadTree(board.dir());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-n"}, {"--list"}, {"-n", "--list"}}) {
    SCOPED_TRACE(args.back());
    testing::Launch launch;
    launch.dir = board.dir();
    launch.args = args;
    launch.stdout_reader_gone = true;
    EXPECT_EQ(testing::RunProgram(launch).status, 1000 + SIGPIPE);
    EXPECT_EQ(testing::ReadTree(board.dir()), before);

    TempBoard output;
    launch.stdout_reader_gone = false;
    launch.stdout_path = output.Path("out");
    launch.limits = {{RLIMIT_FSIZE, 1000}};
    TempBoard capture;
    launch.stderr_path = capture.Path("stderr");
    EXPECT_EQ(testing::ExitOf(testing::WaitForTallo(testing::StartTallo(launch))), 61);
    // A dry run meets the limit in its own ranked list first, the list (which
    // ranks no list of its own) in its output.
    const std::string full = args.back() == "--list" ? "standard output" : "dnld.log";
    EXPECT_NE(capture.Read("stderr").find("tallo: " + full + ": File too large"), std::string::npos)
        << capture.Read("stderr");
    EXPECT_EQ(testing::ReadTree(board.dir()), before);
  }
}

}  // namespace
}  // namespace tallo
