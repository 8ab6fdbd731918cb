// The power cut at every call of a run in turn: whatever the disk may have
// kept of the run's files, the count file and the bulletin are each the old
// one or the new one, and after a run that reported success the new ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/fault_board.h"
#include "testing/power_cut_file_system.h"

namespace tallo {
namespace {

using testing::SurvivingEntry;

// What `state` holds, for the messages: "old", "new", or the bytes.
std::string Shown(const SurvivingEntry& state, const std::string& old_bytes,
                  const std::string& new_bytes) {
  if (!state.exists) return "no file";
  if (!state.bytes) return "anything (never synced, or written after its sync)";
  if (*state.bytes == old_bytes) return "old";
  if (*state.bytes == new_bytes) return "new";
  return "other bytes: " + *state.bytes;
}

TEST(RunPowerCut, EachFileIsTheOldOrTheNewOneAndTheNewOneAfterASuccess) {
  int cuts = 0, states_checked = 0, new_count_file_before_the_end = 0;
  for (const testing::CountFileStart& start : testing::FaultBoardStarts()) {
    const testing::WholeRun whole = testing::RunWholeOnFaultBoard(start.count_file);
    ASSERT_EQ(whole.status, 0);
    ASSERT_NE(whole.count_file, start.count_file);
    ASSERT_NE(whole.bulletin, testing::kOldBulletin);
    // One cut past the last call: the run completes.
    for (int cut = 1; cut <= whole.calls + 1; ++cut) {
      SCOPED_TRACE(std::string(start.name) + ", the power cut at call " + std::to_string(cut) +
                   " of " + std::to_string(whole.calls));
      testing::TempBoard board;
      testing::PrepareFaultBoard(board, start.count_file);
      testing::PowerCutFileSystem fs(PosixFileSystem());
      fs.CutPowerAt(cut);
      testing::FixedClock clock(testing::kFaultBoardDate);
      ::testing::internal::CaptureStderr();
      int status = testing::RunOnBoard(fs, board, clock);
      std::string err = ::testing::internal::GetCapturedStderr();
      bool success = cut > whole.calls;
      if (success) {
        ASSERT_EQ(status, 0) << err;
        EXPECT_EQ(fs.AllCalls(), whole.calls) << "the model made calls of its own";
      } else {
        ++cuts;
        EXPECT_NE(status, 0) << "a failed call reported as a success";
      }
      const struct {
        bool count_file;
        std::string directory, name, old_bytes, new_bytes;
      } files[] = {
          {true, board.dir(), "tallo.dat", start.count_file, whole.count_file},
          {false, board.Path(testing::kBulletinDirectory), testing::kBulletinFileName,
           testing::kOldBulletin, whole.bulletin},
      };
      for (const auto& file : files) {
        std::vector<SurvivingEntry> states = fs.SurvivingStates(file.directory, file.name);
        ASSERT_FALSE(states.empty());
        for (const SurvivingEntry& state : states) {
          ++states_checked;
          std::string shown = Shown(state, file.old_bytes, file.new_bytes);
          if (success) {
            EXPECT_EQ(shown, "new") << file.name << " after a reported success";
          } else {
            EXPECT_TRUE(shown == "old" || shown == "new") << file.name << ": " << shown;
          }
          new_count_file_before_the_end += !success && file.count_file && shown == "new";
        }
      }
    }
  }
  std::printf("power cuts: %d, surviving states checked: %d\n", cuts, states_checked);
  // A cut between the count file's rename and the end of the run may leave
  // the new count file: without such cuts the sweep misses what it is for.
  EXPECT_GT(new_count_file_before_the_end, 0);
}

}  // namespace
}  // namespace tallo
