// A caller log whose lines lost their CRs: a file of whole records none of
// which ends with CR LF, and line feeds among them. It is refused before the
// commit, with the way to mend it; a log shorter than a record, one where
// some records end with CR LF, or one of records with no line ends at all,
// is counted.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/failure.h"
#include "testing/board.h"
#include "testing/count_model.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::CallerRecord;
using testing::Finished;
using testing::Launch;
using testing::TempBoard;

// Lines of 78 bytes and LF alone, as a caller log copied through a tool that
// dropped its CRs.
std::string LfOnly(const std::string& log) {
  std::string lines;
  for (std::size_t at = 0; at + 80 <= log.size(); at += 80) lines += log.substr(at, 78) + "\n";
  return lines;
}

// The records with blanks where their CR LF stood, as a board that never
// ended its records would write them.
std::string WithoutLineEnds(std::string log) {
  for (std::size_t at = 78; at + 2 <= log.size(); at += 80) log.replace(at, 2, "  ");
  return log;
}

// What `sed 's/$/\r/'` makes of it.
std::string CrRestored(const std::string& lines) {
  std::string restored;
  for (char c : lines) restored += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return restored;
}

Finished RunIn(const TempBoard& board) {
  Launch launch;
  launch.dir = board.dir();
  launch.args = {"BLT3.TXT"};
  return testing::RunProgram(launch);
}

// More than 80 lines: from the 79th on, a record's 80th byte is a line's LF,
// so a check for CR or LF alone would take this log for a caller log.
const std::string kNight = testing::DownloadRounds({"a.zip", "b.zip", "c.zip"}, 40);

TEST(RunOddLog, ALogOfLfEndedLinesIsRefusedAndChangesNothing) {
  ASSERT_GT(LfOnly(kNight).size(), 80u * 80u);
  TempBoard board;
  board.Write("callers.log", testing::DownloadRounds({"old.zip"}, 2));
  ASSERT_EQ(RunIn(board).status, 0);
  const std::string counts = board.Read("tallo.dat");
  const std::string bulletin = board.Read("BLT3.TXT");

  board.Write("callers.log", LfOnly(kNight));
  Finished run = RunIn(board);
  EXPECT_EQ(run.status, kErrBadRecordLength);
  EXPECT_EQ(run.errors,
            "Error 59  at pgm-ctr: 3103 \n"
            "tallo: callers.log: no record ends with CR LF at bytes 79 and 80: not a caller log "
            "of 80-byte records, nothing counted; if its lines end with LF alone, restore the "
            "CRs (sed -i 's/$/\\r/' callers.log, or unix2dos callers.log) and run tallo again\n");
  EXPECT_EQ(board.Read("tallo.dat"), counts);
  EXPECT_EQ(board.Read("BLT3.TXT"), bulletin);
  EXPECT_EQ(board.Read("callers.log"), LfOnly(kNight));

  // Mended as the words say, it counts the night's downloads.
  board.Write("callers.log", CrRestored(LfOnly(kNight)));
  EXPECT_EQ(RunIn(board).status, 0);
  EXPECT_NE(board.Read("tallo.dat"), counts);
  EXPECT_EQ(board.Read("tallo.dat").size(), counts.size() + 3 * 26);
}

// At its smallest: one whole record is enough to tell.
TEST(RunOddLog, OneWholeRecordWithoutCrLfIsRefusedToo) {
  const struct {
    const char* what;
    std::string log;
  } cases[] = {
      {"one record ending in LF alone", std::string(79, 'x') + "\n"},
      {"lines of 81 bytes", std::string(79, 'x') + "\r\n" + std::string(79, 'y') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.Write("callers.log", testing::DownloadRounds({"old.zip"}, 2));
    ASSERT_EQ(RunIn(board).status, 0);
    const std::string counts = board.Read("tallo.dat");
    board.Write("callers.log", c.log);
    EXPECT_EQ(RunIn(board).status, kErrBadRecordLength);
    EXPECT_EQ(board.Read("tallo.dat"), counts);
    EXPECT_EQ(board.Read("callers.log"), c.log);
  }
}

TEST(RunOddLog, LogsThatAreStillCountedAsBefore) {
  const struct {
    const char* what;
    std::string log;
  } cases[] = {
      {"shorter than one record", std::string(79, 'x')},
      // Records read off the lines' boundaries can match by chance.
      {"LF lines, then one whole record", LfOnly(kNight) + CallerRecord("  >  Logoff")},
      {"one record of CR LF among odd ones",
       std::string(80 * 5, 'x') + testing::DownloadRecord("d.zip") + std::string(80 * 5, 'y')},
      // The scanner never looks at line ends: records without any are read.
      {"records with no line ends at all", WithoutLineEnds(kNight)},
      {"one record and a part", std::string(80, 'x') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.Write("callers.log", c.log);
    Finished run = RunIn(board);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    std::vector<std::string> keys = testing::DownloadKeys(c.log);
    std::set<std::string> files(keys.begin(), keys.end());
    EXPECT_EQ(board.Read("tallo.dat").size(), (1 + files.size()) * 26);
  }
}

}  // namespace
}  // namespace tallo
