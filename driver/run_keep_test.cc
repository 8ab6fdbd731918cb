// --keep removes dated logs alone: the log's own spelling, "-" and a day of
// the calendar, where the dated logs are kept. Nights of the built program
// beside files that only look like dated logs: none of them removed or
// counted among the most recent, the night's -v naming what it removed and
// the dry run before it naming just that.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::TempBoard;

constexpr char kFirstNight[] = "2027-01-01";

std::string DatedOn(int n) {
  std::string iso = testing::DaysAfter(kFirstNight, n);  // YYYY-MM-DD
  return "callers.log-" + iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
}

// The last line of `text`, without its line end.
std::string LastLine(const std::string& text) {
  const std::size_t end = text.ends_with('\n') ? text.size() - 1 : text.size();
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

TEST(RunKeep, OnlyDatedLogsAreRemovedAndTheDryRunNamesWhatTheNightRemoves) {
  if (std::string why = testing::FakedDateMissing(); !why.empty()) GTEST_SKIP() << why;
  // Other spellings of the log, and dates of no calendar.
  const std::vector<std::string> look_alike = {"Callers.Log-00000000", "CALLERS.LOG-20000101",
                                               "callers.log-20271399", "callers.log-00000000"};
  for (const std::string archive : {"", "old"}) {
    SCOPED_TRACE(archive.empty() ? "beside the log" : "in an archive");
    TempBoard board;
    const std::string place = archive.empty() ? "" : archive + "/";
    if (!archive.empty()) {
      ASSERT_EQ(::mkdir(board.Path(archive).c_str(), 0755), 0);
    }
    // In the board, and in the archive where there is one.
    for (const std::string& name : look_alike) {
      board.Write(name, "the sysop's " + name);
      if (!archive.empty()) board.Write(place + name, "the sysop's " + name);
    }
    std::vector<std::string> night_args = {"--set-aside", "--keep=1", "-v", "BLT3.TXT"};
    if (!archive.empty()) night_args.insert(night_args.begin(), "--archive=" + archive);
    std::vector<std::string> dry_args = night_args;
    dry_args.insert(dry_args.begin(), "-n");
    for (int night = 0; night < 3; ++night) {
      SCOPED_TRACE("night " + std::to_string(night));
      board.Write("callers.log", testing::DownloadRecord("N" + std::to_string(night) + ".ZIP"));
      testing::Launch launch;
      launch.dir = board.dir();
      launch.faked_date = testing::DaysAfter(kFirstNight, night);
      launch.args = dry_args;
      const testing::Finished dry = testing::RunProgram(launch);
      ASSERT_EQ(dry.status, 0) << dry.errors;
      launch.args = night_args;
      const testing::Finished run = testing::RunProgram(launch);
      ASSERT_EQ(run.status, 0) << run.errors;
      // The dated log of the night before goes, the look-alikes taking no
      // place among the most recent.
      const std::string removed =
          night == 0
              ? "no dated log removed" + (archive.empty() ? "" : " in " + archive) + " (--keep=1)"
              : "removed 1 dated log beyond the most recent: " + place + DatedOn(night - 1);
      EXPECT_EQ(LastLine(run.output), removed) << run.output;
      std::string would = removed;
      would.replace(0, night == 0 ? 20 : 7,
                    night == 0 ? "no dated log would be removed" : "would remove");
      EXPECT_NE(dry.errors.find("tallo: " + would + "\n"), std::string::npos) << dry.errors;
      EXPECT_TRUE(board.Exists(place + DatedOn(night)));
      if (night > 0) {
        EXPECT_FALSE(board.Exists(place + DatedOn(night - 1)));
      }
    }
    for (const std::string& name : look_alike) {
      EXPECT_EQ(board.Read(name), "the sysop's " + name);
      if (!archive.empty()) {
        EXPECT_EQ(board.Read(place + name), "the sysop's " + name);
      }
    }
  }
}

}  // namespace
}  // namespace tallo
