// The built program writing its bulletin into a pipe whose reader holds it
// open and has stopped reading: the run waits for the reader ten seconds,
// then ends with 51 and leaves the counts as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "testing/board.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::DownloadRecord;

TEST(RunPipeReader, AStoppedReaderHoldsTheRunTenSecondsAndNoLonger) {
  using Clock = std::chrono::steady_clock;
  testing::TempBoard board;
  const std::string counts = CountRecordBytes(1, "tallo.$$$", "01-01-1993");
  board.Write("callers.log", DownloadRecord("a.zip"));
  board.Write("tallo.dat", counts);
  int reader = testing::MakeFullFifo(board.Path("Tallo.txt"));
  ASSERT_GE(reader, 0);

  testing::Launch launch;
  launch.dir = board.dir();
  Clock::time_point start = Clock::now();
  testing::Finished run = testing::RunProgram(launch);
  Clock::duration took = Clock::now() - start;
  ::close(reader);
  EXPECT_EQ(run.status, 51) << run.errors;
  EXPECT_NE(run.errors.find("Tallo.txt: its reader has stopped taking what is written"),
            std::string::npos)
      << run.errors;
  EXPECT_GE(took, std::chrono::seconds(10));
  EXPECT_LT(took, std::chrono::seconds(60));
  EXPECT_EQ(board.Read("tallo.dat"), counts);
}

}  // namespace
}  // namespace tallo
