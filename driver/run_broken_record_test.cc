// Nights over logs with broken records: a record cut short in the middle of
// the live log, at the start of a new one, in a dated log the board still
// writes into, and records two writers split. Each night counts every whole
// record once, says each broken place once with where it lies, and is never
// refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/run.h"
#include "testing/board.h"
#include "testing/captured_run.h"
#include "testing/night_tally.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::TempBoard;

// The download record of file `n`, and its key.
std::string Record(int n) { return testing::DownloadRecord("F" + std::to_string(n) + ".ZIP"); }
std::string Key(int n) {
  std::string key = "F" + std::to_string(n) + ".ZIP";
  key.resize(12, ' ');
  return key;
}

struct Night {
  int status = -1;
  std::string errors;
  std::vector<std::string> warnings;
};

// The night of December `day`, 2026, setting the log aside as
// callers.log-202612DD (or a dry run of it).
Night RunNight(const TempBoard& board, int day, bool dry_run = false) {
  testing::FixedClock clock("12-" + std::to_string(day) + "-2026");
  RunState state(PosixFileSystem(), clock);
  state.board_dir = board.dir();
  state.board_path = board.dir();
  state.night.aside.step = SetAsideStep::kWanted;
  state.dry_run = dry_run;
  const testing::CapturedRun run = testing::RunCaptured(state);
  return {run.status, run.errors, state.warnings};
}

std::string DatedOn(int day) { return "callers.log-202612" + std::to_string(day); }

// The warning that `log` passed over `bytes` bytes at `offset`.
std::string Skipped(const std::string& log, std::int64_t bytes, std::int64_t offset,
                    bool dry_run = false) {
  return "tallo: " + log + ": " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
         " at byte offset " + std::to_string(offset) + (dry_run ? " would be" : "") +
         " skipped, not a whole record (one cut short, or split by another writer): " +
         (dry_run ? "a run would count on" : "counted on") + " from the next whole record";
}

std::map<std::string, long> Counted(std::initializer_list<int> files) {
  std::map<std::string, long> counts;
  for (int n : files) counts[Key(n)] = 1;
  return counts;
}

TEST(RunBrokenRecord, EachNightCountsEveryWholeRecordAndSaysEachPieceOnce) {
  for (int bytes : {1, 30, 79}) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes");
    const auto piece = [bytes](int n) { return Record(n).substr(0, bytes); };
    TempBoard board;
    // In the middle of the live log.
    board.Write("callers.log", Record(1) + piece(91) + Record(2));
    Night first = RunNight(board, 20);
    ASSERT_EQ(first.status, 0) << first.errors;
    EXPECT_EQ(first.warnings, std::vector<std::string>{Skipped("callers.log", bytes, 80)});
    EXPECT_EQ(testing::CountsOf(board.Read("tallo.dat")), Counted({1, 2}));

    // At the start of the new log; and the next record cut short at its end.
    board.Append("callers.log", piece(92) + Record(3) + Record(4) + Record(5).substr(0, 40));
    Night second = RunNight(board, 21);
    ASSERT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(second.warnings, std::vector<std::string>{Skipped("callers.log", bytes, 0)});
    EXPECT_EQ(testing::CountsOf(board.Read("tallo.dat")), Counted({1, 2, 3, 4}));

    // The board, holding the log it had open, ends that record in the
    // dated log, cuts the next short and writes one more whole; a new
    // record goes into the live log.
    const std::int64_t mark = bytes + 160;
    board.Append(DatedOn(21), Record(5).substr(40) + piece(93) + Record(6));
    board.Append("callers.log", Record(7));
    Night third = RunNight(board, 22);
    ASSERT_EQ(third.status, 0) << third.errors;
    ASSERT_EQ(third.warnings.size(), 2u) << third.errors;
    EXPECT_EQ(third.warnings[0], Skipped(DatedOn(21), bytes, mark + 80));
    EXPECT_NE(third.warnings[1].find(DatedOn(21) + ": the board still writes into it"),
              std::string::npos);
    EXPECT_EQ(testing::CountsOf(board.Read("tallo.dat")), Counted({1, 2, 3, 4, 5, 6, 7}));

    // Nothing new: nothing said again, nothing counted again.
    Night fourth = RunNight(board, 23);
    ASSERT_EQ(fourth.status, 0) << fourth.errors;
    EXPECT_EQ(fourth.warnings, std::vector<std::string>{});
    EXPECT_EQ(testing::CountsOf(board.Read("tallo.dat")), Counted({1, 2, 3, 4, 5, 6, 7}));
  }
}

// Two nodes write into one log, each record in two writes, and one record
// falls between the halves of the other's: the whole record and those
// around it are counted, the two halves said as two broken places. A dry
// run says the same and counts nothing.
TEST(RunBrokenRecord, TwoWritersSplittingARecordLoseOnlyTheSplitOne) {
  TempBoard board;
  const std::string split = Record(9);
  board.Write("callers.log",
              Record(1) + split.substr(0, 40) + Record(2) + split.substr(40) + Record(3));
  Night dry = RunNight(board, 20, /*dry_run=*/true);
  ASSERT_EQ(dry.status, 0) << dry.errors;
  EXPECT_EQ(dry.warnings,
            (std::vector<std::string>{Skipped("callers.log", 40, 80, true),
                                      Skipped("callers.log", 40, 200, true),
                                      "tallo: callers.log would be set aside as "
                                      "callers.log-20261220 (3 records), a new empty callers.log "
                                      "made in its place"}));
  EXPECT_FALSE(board.Exists("tallo.dat"));

  Night night = RunNight(board, 20);
  ASSERT_EQ(night.status, 0) << night.errors;
  EXPECT_EQ(night.warnings, (std::vector<std::string>{Skipped("callers.log", 40, 80),
                                                      Skipped("callers.log", 40, 200)}));
  EXPECT_EQ(testing::CountsOf(board.Read("tallo.dat")), Counted({1, 2, 3}));
}

// Many broken places in one log: the first five said one by one on
// standard error, the rest in one line, and every whole record counted.
TEST(RunBrokenRecord, TheFirstFivePlacesAreSaidAndTheRestSummed) {
  TempBoard board;
  std::string log;
  std::string said;
  for (int n = 1; n <= 7; ++n) {
    if (n <= 5)
      said += Skipped("callers.log", n, static_cast<std::int64_t>(log.size()) + 80) + "\n";
    log += Record(n) + Record(90 + n).substr(0, static_cast<std::size_t>(n));
  }
  board.Write("callers.log", log + Record(8));
  testing::Launch launch;
  launch.dir = board.dir();
  testing::Finished run = testing::RunProgram(launch);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, said +
                            "tallo: callers.log: 2 more broken places, 13 bytes in all, skipped "
                            "alike\n");
  EXPECT_EQ(testing::CountsOf(board.Read("tallo.dat")), Counted({1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace tallo
