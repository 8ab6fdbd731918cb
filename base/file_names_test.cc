// Splitting paths, and matching the board's file names without regard to
// letter case.
#include "base/file_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <random>

#include "testing/board.h"
#include "testing/failure_of.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::TempBoard;

TEST(SplitPath, DirectoryAndLastName) {
  const struct {
    std::string path, directory, last;
  } cases[] = {{"Tallo.txt", "", "Tallo.txt"},  {"news/b.txt", "news", "b.txt"},
               {"/srv/bbs/b", "/srv/bbs", "b"}, {"/b", "/", "b"},
               {"news/", "news", ""},           {"/", "/", ""}};
  for (const auto& c : cases) {
    PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.last, c.last) << c.path;
  }
}

// A dated log is the log's own spelling, "-" and a day of the calendar;
// any spelling, letter case aside, is one only where a disk compares names
// without case.
TEST(DatedLogName, MadeAndReadBack) {
  EXPECT_EQ(DatedLogName("CALLERS.LOG", "12-24-2026"), "CALLERS.LOG-20261224");
  const struct {
    std::string entry;
    std::optional<std::string> date;
    bool any_spelling;
  } cases[] = {
      {"callers.log-20261224", "20261224", true},
      {"callers.log-20240229", "20240229", true},     // a leap year
      {"callers.log-20000229", "20000229", true},     // ... every 400 years
      {"callers.log-00010101", "00010101", true},     // the calendar's first day
      {"callers.log-21000229", std::nullopt, false},  // ... not every 100
      {"callers.log-20270229", std::nullopt, false},
      {"callers.log-20271399", std::nullopt, false},
      {"callers.log-20270431", std::nullopt, false},
      {"callers.log-20270100", std::nullopt, false},
      {"callers.log-00000000", std::nullopt, false},
      {"callers.log-00000101", std::nullopt, false},  // no year 0
      {"CALLERS.LOG-20000101", std::nullopt, true},   // another spelling
      {"Callers.Log-00000000", std::nullopt, false},
      {"callers.log-2026122", std::nullopt, false},
      {"callers.log-202612245", std::nullopt, false},
      {"callers.log_20261224", std::nullopt, false},
      {"callers.log-2026-12-", std::nullopt, false},
      {"callers.log-+2026122", std::nullopt, false},
      {"callers.lo-20261224", std::nullopt, false},
      {"callers.log", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(DateOfDatedLog(c.entry, "callers.log"), c.date);
    EXPECT_EQ(IsDatedLogOf(c.entry, "callers.log"), c.date.has_value());
    EXPECT_EQ(IsDatedLogOfAnySpelling(c.entry, "callers.log"), c.any_spelling);
  }
  // A name the program makes is one it reads back, and so is its path.
  EXPECT_EQ(NightDate("02-29-2028"), "20280229");
  EXPECT_EQ(DateOfDatedLog(DatedLogName("Callers.Log", "02-29-2028"), "Callers.Log"), "20280229");
  EXPECT_EQ(DateInDatedName("old/" + DatedLogName("callers.log", "12-24-2026")), "20261224");
}

// A new file's name is the program's own, by its shape.
TEST(NewFileName, MadeAndKnownByItsShape) {
  const std::string made = NewFileName("0123456789ab", kNewLockFileSuffix);
  EXPECT_EQ(made, ".tallo-new-0123456789ab.lck");
  EXPECT_TRUE(IsNewFileOfShape(made, kNewLockFileSuffix));
  EXPECT_TRUE(IsNewFileOfShape(".TALLO-NEW-0123456789AB.LCK", kNewLockFileSuffix));
  EXPECT_FALSE(IsNewFileOfShape(made, kNewRecordSuffix));
  EXPECT_FALSE(IsNewFileOfShape(".tallo-new-0123456789a.lck", kNewLockFileSuffix));
  EXPECT_FALSE(IsNewFileOfShape(".tallo-new-0123456789ag.lck", kNewLockFileSuffix));
  EXPECT_TRUE(IsNewFileName(made));
  EXPECT_TRUE(IsNewFileName(".Tallo-New"));
  EXPECT_FALSE(IsNewFileName("tallo-new-0123456789ab.lck"));
}

TEST(MatchFileName, ExactThenCaseBlindThenAsSpelled) {
  TempBoard board;
  board.Write("TALLO.DAT", "");
  board.Write("Tallo.Dat", "");
  board.Write("callers.log", "");
  board.Write("CALLERS.LOG", "");
  board.Write("BLITZ.ZIP", "");
  board.Write("A[1", "");
  const struct {
    std::string name, matched;
  } cases[] = {
      {"blitz.zip", "BLITZ.ZIP"},      // every letter A to Z
      {"a{1", "a{1"},                  // "[" and "{" are no letters: none
      {"callers.log", "callers.log"},  // exact wins over a case-blind match
      {"tallo.dat", "TALLO.DAT"},      // first case-blind match in byte order
      {"dnld.log", "dnld.log"},        // none: as spelled
      {"Tallo.txt", "Tallo.txt"},
  };
  int dir = open(board.dir().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (const auto& c : cases) {
    EXPECT_EQ(MatchFileName(PosixFileSystem(), dir, ".", c.name, 1), c.matched) << c.name;
  }
  close(dir);
}

// The disk gives its entries in an order of its own; the match is the first
// in byte order whatever that is, tried with listings reversed and shuffled.
TEST(MatchFileName, TheFirstCaseBlindMatchInByteOrderWhateverTheListingsOrder) {
  TempBoard board;
  for (const char* name : {"tallo.DAT", "Tallo.dat", "TALLO.DAT", "TALLO.dAT", "xtallo.dat",
                           "CALLERS.LOG", "Callers.Log", "callers.LOG"}) {
    board.Write(name, "");
  }
  int dir = open(board.dir().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  const struct {
    const char* what;
    std::function<void(std::vector<std::string>&)> order;
  } orders[] = {
      {"in byte order",
       [](std::vector<std::string>& names) { std::sort(names.begin(), names.end()); }},
      {"reversed",
       [](std::vector<std::string>& names) {
         std::sort(names.begin(), names.end());
         std::reverse(names.begin(), names.end());
       }},
      {"shuffled",
       [](std::vector<std::string>& names) {
         std::shuffle(names.begin(), names.end(), std::mt19937(19));
       }},
      {"shuffled again",
       [](std::vector<std::string>& names) {
         std::shuffle(names.begin(), names.end(), std::mt19937(91));
       }},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.what);
    testing::FaultFileSystem fs(PosixFileSystem());
    fs.OrderListings(order.order);
    EXPECT_EQ(MatchFileName(fs, dir, ".", "tallo.dat", 1), "TALLO.DAT");
    EXPECT_EQ(MatchFileName(fs, dir, ".", "callers.log", 1), "CALLERS.LOG");
    EXPECT_EQ(fs.Calls(testing::Call::kList), 2);
  }
  close(dir);
}

TEST(MatchFileNames, ADirectoryThatCannotBeListedEndsTheRun) {
  TempBoard board;
  board.Write("callers.log", "");
  int dir = open(board.dir().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  testing::FaultFileSystem fs(PosixFileSystem());
  fs.FailAt(testing::Call::kList, 1, EACCES, true);
  // A name found as spelled needs no listing.
  EXPECT_EQ(MatchFileName(fs, dir, ".", "callers.log", 1), "callers.log");
  EXPECT_EQ(testing::ErrorOf([&] { MatchFileName(fs, dir, ".", "TALLO.DAT", 1); }), 75);
  // Without a listing a second spelling cannot be ruled out: names found
  // as spelled end the run too.
  const char* const names[] = {"callers.log"};
  EXPECT_EQ(testing::ErrorOf([&] { MatchFileNamesOnce(fs, dir, ".", names, 1); }), 75);
  close(dir);
}

// One listing finds every name; a name with two spellings in the directory
// is refused whichever is the exact one, naming both.
TEST(MatchFileNamesOnce, EachNameOnceOrTwoSpellingsRefused) {
  const char* const names[] = {"callers.log", "tallo.dat"};
  const struct {
    std::vector<std::string> entries;
    std::vector<std::string> matched;  // empty: refused
    std::string words;
  } cases[] = {
      {{}, {"callers.log", "tallo.dat"}, ""},
      {{"CALLERS.LOG", "Tallo.Dat", "xtallo.dat"}, {"CALLERS.LOG", "Tallo.Dat"}, ""},
      {{"callers.log", "tallo.dat"}, {"callers.log", "tallo.dat"}, ""},
      {{"callers.log", "CALLERS.LOG"},
       {},
       "tallo: CALLERS.LOG and callers.log: two spellings of one of the board's files"},
      {{"CALLERS.LOG", "tallo.dat", "TALLO.DAT"},
       {},
       "tallo: TALLO.DAT and tallo.dat: two spellings of one of the board's files"},
  };
  for (const auto& c : cases) {
    TempBoard board;
    for (const std::string& entry : c.entries) board.Write(entry, "");
    int dir = open(board.dir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    testing::FaultFileSystem fs(PosixFileSystem());
    std::vector<std::string> matched;
    RunFailure failure =
        testing::FailureOf([&] { matched = MatchFileNamesOnce(fs, dir, ".", names, 1); });
    if (c.matched.empty()) {
      EXPECT_EQ(failure.error, 64);
      EXPECT_TRUE(failure.words.starts_with(c.words)) << failure.words;
    } else {
      EXPECT_EQ(failure.error, 0) << failure.words;
      EXPECT_EQ(matched, c.matched);
    }
    EXPECT_EQ(fs.Calls(testing::Call::kList), 1);
    close(dir);
  }
}

}  // namespace
}  // namespace tallo
