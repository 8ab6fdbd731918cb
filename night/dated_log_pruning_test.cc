// --keep's choice as a table: what a night finds, and which dated logs it
// removes; and the words on what went.
#include "night/dated_log_pruning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallo {
namespace {

// A dated log by its date alone, the board having written into it since
// the night before or not.
DatedLog Log(const std::string& date, bool spared = false) {
  return {"callers.log-" + date, 0, spared};
}
DatedLog Named(const std::string& entry) { return {entry, 0, false}; }

std::vector<std::string> Entries(std::initializer_list<const char*> dates) {
  std::vector<std::string> entries;
  for (const char* date : dates) entries.push_back(std::string("callers.log-") + date);
  return entries;
}

TEST(DatedLogPruning, WhichDatedLogsANightRemoves) {
  const struct {
    const char* rule;
    std::vector<DatedLog> standing;  // in the order the directory lists them
    std::int64_t keep;
    bool trusted;
    PruningChoice choice;
  } cases[] = {
      {"without --keep every dated log stays", {Log("20270101"), Log("20270102")}, 0, true, {}},
      {"no more than --keep: none goes", {Log("20270101"), Log("20270102")}, 2, true, {}},
      {"the oldest beyond the most recent go, by the date the names carry",
       {Log("20270103"), Log("20261231"), Log("20270104"), Log("20270102")},
       2,
       true,
       {Entries({"20261231", "20270102"}), 0, 0}},
      {"a log the board wrote into since the night before stays, told as held",
       {Log("20270101", true), Log("20270102"), Log("20270103"), Log("20270104")},
       2,
       true,
       {Entries({"20270102"}), 1, 0}},
      {"one spared among the most recent is no held one",
       {Log("20270101"), Log("20270102"), Log("20270103", true)},
       1,
       true,
       {Entries({"20270101", "20270102"}), 0, 0}},
      {"a night without a record to trust removes none, but says so",
       {Log("20270101", true), Log("20270102"), Log("20270103"), Log("20270104")},
       1,
       false,
       {{}, 1, 2}},
      {"other spellings of the log and dates of no calendar are no dated logs",
       {Named("Callers.Log-00000000"), Named("CALLERS.LOG-20000101"), Named("callers.log-20271399"),
        Named("callers.log-00000000"), Named("callers.log-2027010"), Named("callers.log"),
        Named("callers.log-20270229"), Log("20270101"), Log("20270102")},
       1,
       true,
       {Entries({"20270101"}), 0, 0}},
      {"... and never take one of the places",
       {Named("CALLERS.LOG-20000101"), Named("callers.log-20271399"), Log("20270101")},
       1,
       true,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(ChooseDatedLogsToRemove(c.standing, "callers.log", c.keep, c.trusted), c.choice);
  }
}

// A log the board wrote into is known by its inode, wherever it lies now,
// or by its name below the board's directory.
TEST(DatedLogPruning, ALogIsSparedByItsInodeOrItsNameBelowTheBoard) {
  DatedLogPlace archive;
  archive.named = "old";
  archive.path = "old";
  std::vector<LogMark> marks(2);
  marks[0].inode = 11;
  marks[0].name = "callers.log-20270101";  // since moved into the archive
  marks[1].inode = 12;
  marks[1].name = "old/callers.log-20270102";
  std::vector<DatedLog> logs = {{"callers.log-20270101", 11, false},
                                {"callers.log-20270102", 22, false},
                                {"callers.log-20270103", 12, false},
                                {"callers.log-20270104", 24, true}};
  MarkSparedLogs(logs, marks, archive);
  std::vector<bool> spared;
  for (const DatedLog& log : logs) spared.push_back(log.spared);
  EXPECT_EQ(spared, (std::vector<bool>{true, true, true, false}));
  // Beside the log, the archive's name is no dated log's there.
  logs[1].spared = false;
  MarkSparedLogs(logs, {marks[1]}, DatedLogPlace{});
  EXPECT_FALSE(logs[1].spared);
}

// A night names what it removed, a dry run what it would; the held are
// told after them, and a log gone before its removal is not named.
TEST(DatedLogPruning, TheWordsNameWhatWentOrWouldGo) {
  DatedLogPlace archive;
  archive.named = "old";
  archive.path = "old";
  DatedLogPruning pruning;
  pruning.keep = 2;
  pruning.choice = {Entries({"20270101", "20270102"}), 1, 0};
  pruning.removed = Entries({"20270102"});
  EXPECT_EQ(PruningLine(pruning, archive, /*dry_run=*/true),
            "would remove 2 dated logs beyond the 2 most recent: old/callers.log-20270101, "
            "old/callers.log-20270102; 1 dated log beyond them kept, the board having written "
            "into it since the night before");
  EXPECT_EQ(PruningLine(pruning, archive, /*dry_run=*/false),
            "removed 1 dated log beyond the 2 most recent: old/callers.log-20270102; 1 dated "
            "log beyond them kept, the board having written into it since the night before");
  EXPECT_EQ(PruningLeft(pruning),
            "1 of the 2 dated logs beyond the 2 most recent removed, the rest kept");
  pruning.choice = {
      Entries({"20270101", "20270102", "20270103", "20270104", "20270105", "20270106"}), 0, 0};
  pruning.removed = pruning.choice.chosen;
  EXPECT_EQ(PruningLine(pruning, DatedLogPlace{}, /*dry_run=*/false),
            "removed 6 dated logs beyond the 2 most recent, from callers.log-20270101 to "
            "callers.log-20270106");
  pruning.choice = {{}, 0, 3};
  pruning.removed.clear();
  EXPECT_EQ(PruningLine(pruning, archive, /*dry_run=*/false),
            "no dated log removed in old (--keep=2)");
  EXPECT_EQ(WithheldWarning(pruning),
            "3 dated logs beyond the 2 most recent kept tonight, the night record being made "
            "anew: whether the board still writes into any of them is not known tonight; the "
            "next night goes by the record made tonight");
  EXPECT_EQ(PruningLeft(pruning), "");
}

}  // namespace
}  // namespace tallo
