// The built program given a bulletin that names one of its own descriptors
// (/dev/stdout, /dev/stderr, /dev/fd/N): the bulletin goes into the very
// file the caller handed it, a pipe, a file or a terminal, and the night is
// counted; as root in a board of another user's too. A descriptor that is
// a board file is refused as the file itself would be, and a dry run
// writes nothing into it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::TempBoard;

constexpr char kTitle[] = "TALLO 1.00     Copyright 1991, Quillmoor Software\r\n";

std::string SampleLog() {
  return testing::ReadFileBytes(std::string(TALLO_SOURCE_DIR) + "/examples/board/callers.log");
}

// Runs `command` through sh in `dir`, tallo being the built one: its status.
int Shell(const std::string& dir, const std::string& command) {
  const std::string program = TALLO_BINARY;
  const std::string line = "cd '" + dir + "' && PATH='" + program.substr(0, program.rfind('/')) +
                           ":/usr/bin:/bin' sh -c '" + command + "' </dev/null";
  int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
}

// A pipe, a file, and any descriptor by number, in the runner's own board
// and, as root, in a board of another user's that the run acts for: the
// bulletin is what the pipe's reader or the file receives, the night
// counted, no bulletin file made.
TEST(RunHandedBulletin, TheBulletinGoesIntoTheDescriptorTheRunWasHanded) {
  const struct {
    const char* what;
    const char* command;  // run in the board; the bulletin ends in ../out
  } cases[] = {
      {"a pipe", "tallo /dev/stdout | cat >../out"},
      {"a file", "tallo /dev/stdout >../out"},
      {"standard error", "tallo /dev/stderr 2>../out"},
      {"a descriptor by number", "tallo /dev/fd/7 7>../out"},
      {"through -C", "cd .. && tallo -C board /dev/fd/1 | cat >out"},
  };
  for (bool others : {false, true}) {
    if (others && ::geteuid() != 0) continue;  // said below
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (others ? ", root in another's board" : ""));
      TempBoard top;
      ASSERT_EQ(::chmod(top.dir().c_str(), 0755), 0);  // for the board's user to pass
      ASSERT_EQ(::mkdir(top.Path("board").c_str(), 0755), 0);
      top.Write("board/callers.log", SampleLog());
      if (others) {
        for (const char* path : {"board", "board/callers.log"}) {
          ASSERT_EQ(::chown(top.Path(path).c_str(), testing::BoardUser(), testing::BoardGroup()),
                    0);
        }
      }
      EXPECT_EQ(Shell(top.Path("board"), c.command), 0);
      const std::string out = top.Read("out");
      EXPECT_EQ(out.rfind("\x02\x04\r\nFrom: ", 0), 0u) << out;
      EXPECT_TRUE(out.ends_with(kTitle)) << out;
      EXPECT_GT(top.Read("board/tallo.dat").size(), 26u);
      EXPECT_EQ(testing::PathsOf(testing::ReadTree(top.Path("board"))),
                (std::vector<std::string>{"callers.log", "tallo.dat", "tallo.lck"}));
      if (others) {
        struct stat counts;
        ASSERT_EQ(::stat(top.Path("board/tallo.dat").c_str(), &counts), 0);
        EXPECT_EQ(counts.st_uid, testing::BoardUser());
      }
    }
  }
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a board of another user's not tried";
}

// On a terminal the bulletin goes to the terminal the run was started on.
TEST(RunHandedBulletin, TheBulletinGoesToTheTerminal) {
  TempBoard board;
  board.Write("callers.log", SampleLog());
  testing::Launch launch;
  launch.dir = board.dir();
  launch.args = {"/dev/stdout"};
  testing::Finished run = testing::RunOnPseudoTerminal(launch);
  if (run.status == -2) GTEST_SKIP() << "no pseudo-terminal here";
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("TALLO 1.00     Copyright 1991, Quillmoor Software"),
            std::string::npos);
  EXPECT_GT(board.Read("tallo.dat").size(), 26u);
  EXPECT_EQ(testing::PathsOf(testing::ReadTree(board.dir())),
            (std::vector<std::string>{"callers.log", "tallo.dat", "tallo.lck"}));
}

// A descriptor open on the caller log is refused as the log named as the
// bulletin is, a dry run and a run alike, the log as it was; a dry run
// into a pipe shows the bulletin once and makes nothing.
TEST(RunHandedBulletin, ADescriptorOnABoardFileIsRefusedAndADryRunWritesNothingIntoIt) {
  for (const char* dry : {"", "-n "}) {
    SCOPED_TRACE(*dry ? "dry run" : "run");
    TempBoard board;
    board.Write("callers.log", SampleLog());
    EXPECT_EQ(
        Shell(board.dir(), std::string("tallo ") + dry + "/dev/stdout >>callers.log 2>/dev/null"),
        64);
    EXPECT_EQ(board.Read("callers.log"), SampleLog());
    EXPECT_FALSE(board.Exists("tallo.dat"));
  }
  TempBoard board;
  board.Write("callers.log", SampleLog());
  EXPECT_EQ(Shell(board.dir(), "tallo -n /dev/stdout | cat >out"), 0);
  const std::string out = board.Read("out");
  EXPECT_EQ(out.find(kTitle), out.rfind(kTitle));
  EXPECT_NE(out.find(kTitle), std::string::npos);
  EXPECT_EQ(testing::PathsOf(testing::ReadTree(board.dir())),
            (std::vector<std::string>{"callers.log", "out"}));
}

}  // namespace
}  // namespace tallo
