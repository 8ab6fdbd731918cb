// Whole runs on a scratch board.
#include "driver/run.h"

#include <gtest/gtest.h>

#include "testing/board.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::FixedClock;
using testing::TempBoard;

TEST(Run, FirstRunInEmptyDirectoryCreatesFilesAndHeader) {
  TempBoard board;
  FixedClock clock("01-05-1989");
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  EXPECT_EQ(board.Read("callers.log"), "");
  EXPECT_EQ(board.Read("tallo.dat"), CountRecordBytes(1, "tallo.$$$", "01-05-1989"));
  EXPECT_TRUE(board.Exists("Tallo.txt"));
  EXPECT_FALSE(board.Exists("dnld.log"));
}

}  // namespace
}  // namespace tallo
