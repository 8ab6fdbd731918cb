// A bulletin is never a caller log: named as a dated log of the log, beside
// it or in the archive, standing, tonight's or to come, in any letter case,
// or reaching a log the night record follows by a link, another name or a
// descriptor, it is refused with 64 before anything is made, by the night
// and the dry run alike, the words naming the log; and so is a web page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "testing/board.h"
#include "testing/captured_run.h"
#include "testing/file_tree.h"

namespace tallo {
namespace {

using testing::TempBoard;

// The night `n` of January 2027, as the run's clock gives it.
std::string January(int day) {
  return std::string("01-") + (day < 10 ? "0" : "") + std::to_string(day) + "-2027";
}

testing::CapturedRun RunNight(const TempBoard& board, int day, const std::string& archive,
                              const std::string& bulletin, bool dry_run,
                              const std::string& page = "") {
  testing::FixedClock clock(January(day));
  RunState state(PosixFileSystem(), clock);
  state.board_dir = board.dir();
  state.board_path = board.dir();
  state.night.aside.step = SetAsideStep::kWanted;
  state.night.place.named = archive;
  state.command_tail = bulletin;
  state.dry_run = dry_run;
  state.page.name = page;
  return testing::RunCaptured(state);
}

TEST(RunBulletinLog, ABulletinThatWouldTakeTheLogsPlaceIsRefusedBeforeAnythingIsMade) {
  TempBoard board;
  ASSERT_EQ(::mkdir(board.Path("old").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(board.Path("news").c_str(), 0755), 0);
  // Two nights into the archive, the record following both; a dated log
  // of before the record beside the log.
  board.Write("callers.log-20261201", testing::DownloadRecord("OLD.ZIP"));
  for (int day = 1; day <= 2; ++day) {
    board.Write("callers.log", testing::DownloadRecord("D" + std::to_string(day) + ".ZIP"));
    ASSERT_EQ(RunNight(board, day, "old", "BLT3.TXT", false).status, 0);
  }
  board.Write("callers.log", testing::DownloadRecord("D3.ZIP"));
  ASSERT_EQ(::symlink("../old/callers.log-20270102", board.Path("news/latest.txt").c_str()), 0);
  const int handed = ::open(board.Path("old/callers.log-20270101").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(handed, 0);
  const std::string dated = "a name of its own";
  const struct {
    const char* what;
    std::string archive;  // tonight's --archive
    std::string bulletin;
    std::string words;
  } cases[] = {
      {"standing beside the log", "old", "callers.log-20261201",
       "callers.log-20261201: the name of a dated log of callers.log; give the bulletin " + dated},
      {"archived and followed", "old", "old/callers.log-20270101",
       "old/callers.log-20270101: the name of a dated log of callers.log; give the bulletin " +
           dated},
      {"in another spelling", "old", "old/CALLERS.LOG-20270102",
       "old/CALLERS.LOG-20270102: the name of a dated log of callers.log "
       "(old/callers.log-20270102); give the bulletin " +
           dated},
      {"tonight's", "old", "old/callers.log-20270103",
       "old/callers.log-20270103: the name callers.log is set aside under tonight; give the "
       "bulletin " +
           dated},
      {"tonight's, were it kept beside the log", "", "Callers.Log-20270103",
       "Callers.Log-20270103: the name callers.log is set aside under tonight; give the "
       "bulletin " +
           dated},
      {"yet to come", "old", "old/callers.log-20270104",
       "old/callers.log-20270104: the name of a dated log of callers.log; give the bulletin " +
           dated},
      {"the log itself", "old", "CALLERS.LOG",
       "CALLERS.LOG: the name of the board's callers.log; give the bulletin " + dated},
      {"followed, through a link", "old", "news/latest.txt",
       "news/latest.txt: the name of a dated log of callers.log (old/callers.log-20270102); give "
       "the bulletin " +
           dated},
      {"followed, the archive not named tonight", "", "old/callers.log-20270101",
       "old/callers.log-20270101: the log old/callers.log-20270101 that the night record "
       "follows, the board perhaps still writing into it; give the bulletin " +
           dated},
      {"followed, by a descriptor on it", "old", "/dev/fd/" + std::to_string(handed),
       "/dev/fd/" + std::to_string(handed) +
           ": the log old/callers.log-20270101 that the night record follows, the board "
           "perhaps still writing into it; give the bulletin " +
           dated},
  };
  const testing::FileTree before = testing::ReadTree(board.dir());
  for (const auto& c : cases) {
    for (bool dry_run : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (dry_run ? ", dry run" : ", night"));
      const testing::CapturedRun run = RunNight(board, 3, c.archive, c.bulletin, dry_run);
      EXPECT_EQ(run.status, 64) << run.errors;
      EXPECT_NE(run.errors.find("tallo: " + c.words + "\n"), std::string::npos) << run.errors;
      EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(board.dir()), before), before);
    }
  }
  // The web page is no log either.
  const testing::CapturedRun page =
      RunNight(board, 3, "old", "BLT3.TXT", false, "old/callers.log-20270102");
  EXPECT_EQ(page.status, 64) << page.errors;
  EXPECT_NE(page.errors.find("tallo: old/callers.log-20270102: the name of a dated log of "
                             "callers.log; give the web page a name of its own\n"),
            std::string::npos)
      << page.errors;
  EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(board.dir()), before), before);
  ::close(handed);
  // A name that only looks like a dated log's is the sysop's to use.
  const testing::CapturedRun run = RunNight(board, 3, "old", "callers.log-20271399", false);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(board.Exists("callers.log-20271399"));
  EXPECT_TRUE(board.Exists("old/callers.log-20270103"));
}

}  // namespace
}  // namespace tallo
