// The run's file table as the run closes it: a writer's pending bytes reach
// its file before the descriptor goes.
#include "driver/run_state.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/board.h"

namespace tallo {
namespace {

using testing::TempBoard;

TEST(RunState, ClosingTheTableWritesWhatEachWriterHasPending) {
  TempBoard board;
  testing::FixedClock clock("01-05-1989");
  FileSystem& fs = PosixFileSystem();
  RunState state(fs, clock);
  struct Written {
    TextWriter* writer;
    const char* entry;
  };
  const Written writers[] = {{&state.ranked_list, "dnld.log"},
                             {&state.bulletin.out, "bulletin.txt"},
                             {&state.new_counts.out, "counts.dat"}};
  for (const Written& written : writers) {
    CreateTextFile(fs, *written.writer, kWorkingDirectory, board.Path(written.entry), written.entry,
                   1);
    WriteText(fs, *written.writer, std::string("pending in ") + written.entry, 1);
  }
  for (const RunFile& run_file : RunFiles(state)) CloseRunFile(fs, run_file);
  for (const Written& written : writers) {
    EXPECT_EQ(written.writer->fd, -1);
    EXPECT_EQ(board.Read(written.entry), std::string("pending in ") + written.entry);
  }
}

}  // namespace
}  // namespace tallo
