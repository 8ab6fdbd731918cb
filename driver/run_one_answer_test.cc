// A run, a dry run and the list give one answer to every board they refuse,
// the first night and every night after, and a refused run leaves the
// directory as it was: a bulletin named as a board file, two spellings of a
// board file, and the refusals that come before the commit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::Finished;
using testing::TempBoard;

Finished RunIn(const TempBoard& board, std::vector<std::string> args) {
  return testing::RunProgramIn(board.dir(), std::move(args));
}

const std::string kLog = testing::DownloadRounds({"a.zip", "b.zip"}, 2);
const std::string kCounts =
    CountRecordBytes(1, "tallo.$$$", "01-05-1989") + CountRecordBytes(2, "A.ZIP", "01-05-1989");

TEST(OneAnswer, ABulletinNamedAsABoardFileIsRefusedByEveryKindOfRun) {
  const struct {
    std::string bulletin;
    std::string board_file;  // the file the words name
    std::function<void(const TempBoard&)> prepare;
  } cases[] = {
      {"callers.log", "callers.log", nullptr},
      {"CALLERS.LOG", "callers.log", nullptr},
      {"Tallo.Dat", "tallo.dat", nullptr},
      {"dnld.log", "dnld.log", nullptr},
      {"DNLD.LOG", "dnld.log", nullptr},
      {"./Dnld.Log", "dnld.log", nullptr},
      {"TALLO.LCK", "tallo.lck", nullptr},
      // A link to where a board file would be made.
      {"NEWS.TXT", "dnld.log",
       [](const TempBoard& b) { ASSERT_EQ(::symlink("DNLD.LOG", b.Path("NEWS.TXT").c_str()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bulletin);
    TempBoard board;
    board.Write("callers.log", kLog);
    board.Write("tallo.dat", kCounts);
    if (c.prepare) c.prepare(board);
    const testing::FileTree before = testing::ReadTree(board.dir());
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-n"}}) {
      std::vector<std::string> args = options;
      args.push_back(c.bulletin);
      Finished run = RunIn(board, args);
      EXPECT_EQ(run.status, 64) << run.errors;
      EXPECT_TRUE(run.errors.ends_with("tallo: " + c.bulletin + ": the name of the board's " +
                                       c.board_file + "; give the bulletin a name of its own\n"))
          << run.errors;
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(testing::ReadTree(board.dir()), before);
    }
  }
}

// In an empty directory nothing is made, so the second night answers as the
// first did.
TEST(OneAnswer, TheFirstNightAndTheNextAnswerAlike) {
  TempBoard board;
  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE(night);
    EXPECT_EQ(RunIn(board, {"DNLD.LOG"}).status, 64);
    EXPECT_EQ(RunIn(board, {"-n", "DNLD.LOG"}).status, 64);
    EXPECT_EQ(testing::PathsOf(testing::ReadTree(board.dir())), std::vector<std::string>{});
  }
}

// Two spellings of one board file refuse every run, which uses them all;
// the list alone reads the count file alone, and only its two spellings
// refuse it.
TEST(OneAnswer, TwoSpellingsOfABoardFileRefuseEveryRunAndOfTheCountFileTheList) {
  const struct {
    const char* first;
    const char* second;
  } cases[] = {{"CALLERS.LOG", "callers.log"},
               {"TALLO.DAT", "tallo.dat"},
               {"Dnld.Log", "dnld.log"},
               {"TALLO.LCK", "tallo.lck"},
               {"TALLO.NGT", "tallo.ngt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    TempBoard board;
    board.Write("callers.log", kLog);
    board.Write("tallo.dat", kCounts);
    for (const char* name : {c.first, c.second}) {
      if (!std::filesystem::exists(board.Path(name))) board.Write(name, "");
    }
    const testing::FileTree before = testing::ReadTree(board.dir());
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"-n"}, {"--list"}, {"-n", "--list"}, {"BLT3.TXT"}}) {
      SCOPED_TRACE(args.empty() ? "a run" : args.front());
      Finished run = RunIn(board, args);
      if (args == std::vector<std::string>{"--list"} && c.second != std::string("tallo.dat")) {
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.output, "1\t2\tA.ZIP\t01-05-1989\n");
      } else {
        EXPECT_EQ(run.status, 64);
        EXPECT_NE(run.errors.find(std::string("tallo: ") + c.first + " and " + c.second +
                                  ": two spellings of one of the board's files"),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(run.output, "");
      }
      EXPECT_EQ(testing::ReadTree(board.dir()), before);
    }
  }
}

// Lines of LF alone where each record ended with CR LF.
std::string LfOnly(const std::string& log) {
  std::string lines;
  for (std::size_t at = 0; at + 80 <= log.size(); at += 80) lines += log.substr(at, 78) + "\n";
  return lines;
}

TEST(OneAnswer, ARefusedRunLeavesTheDirectoryAsItWas) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const TempBoard&)> prepare;
    int status;
  } cases[] = {
      {"a log whose CRs were lost",
       {},
       [](const TempBoard& b) {
         b.Write("callers.log", LfOnly(testing::DownloadRounds({"a"}, 90)));
       },
       59},
      {"a log whose CRs were lost, the first night",
       {},
       [](const TempBoard& b) {
         b.Write("callers.log", LfOnly(testing::DownloadRounds({"a"}, 90)));
         ASSERT_EQ(::unlink(b.Path("tallo.dat").c_str()), 0);
       },
       59},
      {"a bulletin named as the caller log",
       {"Callers.Log"},
       [](const TempBoard& b) { ASSERT_EQ(::unlink(b.Path("callers.log").c_str()), 0); },
       64},
      {"a write-protected count file",
       {},
       [](const TempBoard& b) {
         ASSERT_EQ(::unlink(b.Path("callers.log").c_str()), 0);
         ASSERT_EQ(::chmod(b.Path("tallo.dat").c_str(), 0444), 0);
       },
       75},
      {"a bulletin in a missing directory",
       {"no/such/BLT3.TXT"},
       [](const TempBoard& b) { ASSERT_EQ(::unlink(b.Path("callers.log").c_str()), 0); },
       76},
      {"a count file that is no file, the log missing",
       {},
       [](const TempBoard& b) {
         ASSERT_EQ(::unlink(b.Path("callers.log").c_str()), 0);
         ASSERT_EQ(::unlink(b.Path("tallo.dat").c_str()), 0);
         ASSERT_EQ(::mkfifo(b.Path("tallo.dat").c_str(), 0644), 0);
       },
       64},
      {"an option after the name", {"BLT3.TXT", "-n"}, nullptr, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.Write("callers.log", kLog);
    board.Write("tallo.dat", kCounts);
    board.Write("dnld.log", "left by a run the power cut");
    if (c.prepare) c.prepare(board);
    const testing::FileTree before = testing::ReadTree(board.dir());
    EXPECT_EQ(RunIn(board, c.args).status, c.status);
    // The lock file, the one file a refused run may leave.
    EXPECT_EQ(testing::WithoutNewLockFile(testing::ReadTree(board.dir()), before), before);
  }
}

// A missing caller log is made, empty, by a run that counts, and by it
// alone: a refused run makes nothing.
TEST(OneAnswer, AMissingCallerLogIsMadeOnlyByARunThatCounts) {
  TempBoard board;
  board.Write("tallo.dat", kCounts);
  ASSERT_EQ(RunIn(board, {"-n"}).status, 0);
  EXPECT_FALSE(board.Exists("callers.log"));
  Finished run = RunIn(board, {"BLT3.TXT"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors,
            "tallo: callers.log: not found, created empty; is this the board's directory?\n");
  EXPECT_EQ(board.Read("callers.log"), "");
  EXPECT_FALSE(board.Exists("dnld.log"));
}

// -v names the file written, as its directory spells it; the list writes
// no bulletin and names none.
TEST(OneAnswer, TheVerboseLineNamesTheFileWritten) {
  TempBoard board;
  board.Write("callers.log", kLog);
  board.Write("TALLO.TXT", "the old bulletin");
  ASSERT_EQ(::mkdir(board.Path("pub").c_str(), 0755), 0);
  board.Write("pub/Top.Txt", "the old top");
  const struct {
    std::vector<std::string> args;
    std::string line_end;
  } cases[] = {
      {{"-v"}, "2 files in all, bulletin written to TALLO.TXT\n"},
      {{"-v", "pub/top.txt"}, "2 files in all, bulletin written to pub/Top.Txt\n"},
      {{"-nv", "tallo.txt"}, "2 files in all, bulletin would be written to TALLO.TXT\n"},
      {{"-n", "-v", "--list"}, "0 new files, 2 files in all\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Finished run = RunIn(board, c.args);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(run.output.ends_with(c.line_end)) << run.output;
  }
  EXPECT_FALSE(board.Exists("Tallo.txt"));
}

}  // namespace
}  // namespace tallo
