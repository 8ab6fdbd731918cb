// The walk of a directory path when another program changes the path under it.
#include "base/guarded_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testing/board.h"
#include "testing/failure_of.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::Call;
using testing::FaultFileSystem;
using testing::TempBoard;

// "board" looked at, then another directory renamed into its place before
// the open that enters it: the walk must not end in the other directory.
TEST(OpenDirectoryPath, ADirectorySwappedInWhileBeingEnteredIsRefused) {
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "swapped" : "left alone");
    TempBoard scratch;
    ASSERT_EQ(::mkdir(scratch.Path("board").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(scratch.Path("other").c_str(), 0755), 0);
    struct stat board_before;
    ASSERT_EQ(::stat(scratch.Path("board").c_str(), &board_before), 0);
    FaultFileSystem fs(PosixFileSystem());
    int start = fs.OpenDirectory(kWorkingDirectory, scratch.dir());
    ASSERT_GE(start, 0);
    const int opens_before = fs.Calls(Call::kOpen);
    // The walk opens its start, looks at "board", then opens it.
    fs.BeforeEachCall([&](Call call) {
      if (!swapped || call != Call::kOpen || fs.Calls(Call::kOpen) != opens_before + 2) return;
      ASSERT_EQ(std::rename(scratch.Path("board").c_str(), scratch.Path("board.old").c_str()), 0);
      ASSERT_EQ(std::rename(scratch.Path("other").c_str(), scratch.Path("board").c_str()), 0);
    });
    int entered = -1;
    RunFailure failure = testing::FailureOf([&] {
      entered = OpenDirectoryPath(fs, start, "board", "", RunIdentity{0, true, true}, 7);
    });
    if (swapped) {
      EXPECT_EQ(failure.error, kErrAccessDenied);
      EXPECT_EQ(failure.words, "tallo: board: replaced while being entered");
      EXPECT_EQ(entered, -1);
    } else {
      EXPECT_EQ(failure.error, 0) << failure.words;
      struct stat in;
      ASSERT_EQ(::fstat(entered, &in), 0);
      EXPECT_EQ(in.st_ino, board_before.st_ino);
      ::close(entered);
    }
    ::close(start);
  }
}

}  // namespace
}  // namespace tallo
