// Logs that are not of 80-byte records: lines that lost their CRs (no CR LF
// anywhere, line feeds among the records), refused before the commit with
// the way to mend them; lines ending CR LF that are all shorter than a
// record, refused with no command that would double their CRs. A log
// shorter than a record, one of records with no line ends at all, or one
// where some records end with CR LF, is counted.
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
            "tallo: callers.log: its lines end with LF alone, not CR LF: not a caller log of "
            "80-byte records, nothing counted; restore the CRs (sed -i 's/$/\\r/' callers.log, "
            "or unix2dos callers.log) and run tallo again\n");
  EXPECT_EQ(board.Read("tallo.dat"), counts);
  EXPECT_EQ(board.Read("BLT3.TXT"), bulletin);
  EXPECT_EQ(board.Read("callers.log"), LfOnly(kNight));

  // Mended as the words say, it counts the night's downloads.
  board.Write("callers.log", CrRestored(LfOnly(kNight)));
  EXPECT_EQ(RunIn(board).status, 0);
  EXPECT_NE(board.Read("tallo.dat"), counts);
  EXPECT_EQ(board.Read("tallo.dat").size(), counts.size() + 3 * 26);
}

// At their smallest: one whole record is enough to tell lines that lost
// their CRs, two lines passed over lines of another length. Only the first
// are told to run sed.
TEST(RunOddLog, LogsOfOtherLinesAreRefusedAtTheirSmallest) {
  const struct {
    const char* what;
    std::string log;
    bool advised_sed;
  } cases[] = {
      {"one record ending in LF alone", std::string(79, 'x') + "\n", true},
      {"lines ending CR LF, 30 bytes each",
       std::string(28, 'w') + "\r\n" + std::string(28, 'x') + "\r\n" + std::string(28, 'y') +
           "\r\n" + std::string(28, 'z') + "\r\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.Write("callers.log", testing::DownloadRounds({"old.zip"}, 2));
    ASSERT_EQ(RunIn(board).status, 0);
    const std::string counts = board.Read("tallo.dat");
    board.Write("callers.log", c.log);
    Finished run = RunIn(board);
    EXPECT_EQ(run.status, kErrBadRecordLength);
    EXPECT_EQ(run.errors.find("sed ") != std::string::npos, c.advised_sed) << run.errors;
    EXPECT_EQ(board.Read("tallo.dat"), counts);
    EXPECT_EQ(board.Read("callers.log"), c.log);
  }
}

TEST(RunOddLog, LogsThatAreCounted) {
  const struct {
    const char* what;
    std::string log;
    bool skips;  // broken places said
  } cases[] = {
      {"shorter than one record", std::string(79, 'x'), false},
      // The records with no line ends are read as they stand.
      {"records with no line ends at all", WithoutLineEnds(kNight), false},
      {"LF lines, then one whole record", LfOnly(kNight) + CallerRecord("  >  Logoff"), true},
      {"one record of CR LF among odd bytes",
       std::string(80 * 5, 'x') + testing::DownloadRecord("d.zip") + std::string(80 * 5, 'y'),
       true},
      {"lines of 81 bytes", std::string(79, 'x') + "\r\n" + std::string(79, 'y') + "\r\n", true},
      {"one record and a part", std::string(80, 'x') + "\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.Write("callers.log", c.log);
    Finished run = RunIn(board);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find(" skipped, not a whole record") != std::string::npos, c.skips)
        << run.errors;
    std::vector<std::string> keys = testing::DownloadKeys(c.log);
    std::set<std::string> files(keys.begin(), keys.end());
    EXPECT_EQ(board.Read("tallo.dat").size(), (1 + files.size()) * 26);
  }
}

}  // namespace
}  // namespace tallo
