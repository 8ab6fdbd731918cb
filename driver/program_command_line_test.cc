// The built program's command line: answers and usage errors touch no file,
// and -C runs the tally in the directory given, when it holds a board.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::Finished;
using testing::Launch;
using testing::TempBoard;

// A relative -C in `args` is resolved from `dir`, where the program is started.
Finished RunIn(const std::string& dir, std::vector<std::string> args) {
  Launch launch;
  launch.dir = dir;
  launch.args = std::move(args);
  return testing::RunProgram(launch);
}

// Directories are listed by name but not entered, so a test checks a subdirectory with a call of
// its own.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator gives no fixed order; sorted names can be compared with a written list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ProgramCommandLine, AnswersAndUsageErrorsTouchNoFile) {
  const std::string kTry = "\nTry 'tallo --help'.\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string output_start;
    std::string errors;
  } cases[] = {
      {{"-h"}, 0, "Usage: tallo [OPTION]... [--] [BULLETIN]\n", ""},
      {{"--help", "BLT3.TXT"}, 0, "Usage: tallo", ""},
      {{"-V"}, 0, "tallo " TALLO_RELEASE "\nCopyright ", ""},
      {{"--version"}, 0, "tallo " TALLO_RELEASE "\nCopyright ", ""},
      {{"-q"}, 2, "", "tallo: invalid option -- 'q'" + kTry},
      {{"-n", "--list=x"}, 2, "", "tallo: option '--list' doesn't allow an argument" + kTry},
      {{"--verison"}, 2, "", "tallo: unrecognized option '--verison'" + kTry},
      {{"-x", "BLT3.TXT"}, 2, "", "tallo: invalid option -- 'x'" + kTry},
      {{"-C"}, 2, "", "tallo: option requires an argument -- 'C'" + kTry},
      {{"-C", ".", "--bogus"}, 2, "", "tallo: unrecognized option '--bogus'" + kTry},
      {{"-"}, 2, "", "tallo: bulletin name '-' begins with '-'; give it after '--'" + kTry},
      // Meant as a try, it would count the night.
      {{"BLT3.TXT", "-n"},
       2,
       "",
       "tallo: '-n' after the bulletin's name: options go before the name, and a name with a "
       "word that begins with '-' goes after '--'" +
           kTry},
      {{"--list", "BLT3.TXT"},
       2,
       "",
       "tallo: --list takes no bulletin name, yet was given 'BLT3.TXT'" + kTry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempBoard empty;
    Finished run = RunIn(empty.dir(), c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.output.starts_with(c.output_start)) << run.output;
    if (c.output_start.empty()) {
      EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(NamesIn(empty.dir()), std::vector<std::string>{});
  }
}

// Answers that cannot be written are said on standard error, with status 1,
// as GNU programs do.
TEST(ProgramCommandLine, AnAnswerThatCannotBeWrittenIsAWriteError) {
  // One long and one short option, covering both the help and the version answer.
  for (const char* option : {"--help", "-V"}) {
    SCOPED_TRACE(option);
    TempBoard empty;
    // Standard error is caught in a second directory, so that the one the program runs in can
    // still be checked to be empty.
    TempBoard capture;
    Launch launch;
    launch.dir = empty.dir();
    launch.args = {option};
    // Linux's /dev/full opens normally but fails writes with ENOSPC, which gives the "No space
    // left on device" below.
    launch.stdout_path = "/dev/full";
    launch.stderr_path = capture.Path("stderr");
    EXPECT_EQ(testing::ExitOf(testing::WaitForTallo(testing::StartTallo(launch))), 1);
    EXPECT_EQ(capture.Read("stderr"), "tallo: write error: No space left on device\n");
    EXPECT_EQ(NamesIn(empty.dir()), std::vector<std::string>{});
  }
}

// The release alone: no line of the build's own, which would differ from
// one build of a release to another.
TEST(ProgramCommandLine, VersionNamesTheReleaseCopyrightAndLicence) {
  TempBoard empty;
  Finished run = RunIn(empty.dir(), {"--version"});
  EXPECT_TRUE(run.output.starts_with("tallo " TALLO_RELEASE "\n")) << run.output;
  EXPECT_TRUE(std::regex_match(run.output,
                               std::regex("tallo [0-9]+\\.[0-9]+\n"
                                          "Copyright \\(c\\) 2026 the tallo developers\n"
                                          "License MIT <https://opensource.org/licenses/MIT>\\.\n"
                                          "This is free software: [^\n]+\n"
                                          "There is NO WARRANTY[^\n]+\n")))
      << run.output;
}

// The three cases reach the same bulletin by different spellings: two words joined by a space, one
// quoted word, and a name after "--". In the last, the second -C is taken from within the first:
// "node", then "../bbs".
TEST(ProgramCommandLine, DirectoryOptionRunsTheTallyThere) {
  // What a finished run leaves, in byte order as NamesIn sorts it, capitals first. "dnld.log" is
  // missing because the last commit stage removes it, and a leftover new file would show up as an
  // extra name.
  const std::vector<std::string> kBoard = {"NEWS 1.TXT", "callers.log", "tallo.dat", "tallo.lck"};
  const struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"-C", "bbs", "NEWS", "1.TXT"}},
      {{"--directory=bbs", "NEWS 1.TXT"}},
      {{"-Cnode", "-C", "../bbs", "--", "NEWS 1.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempBoard top;
    std::filesystem::create_directory(top.Path("bbs"));
    std::filesystem::create_directory(top.Path("node"));
    top.Write("bbs/callers.log", testing::DownloadRounds({"a.zip"}, 2));
    Finished run = RunIn(top.dir(), c.args);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(NamesIn(top.Path("bbs")), kBoard);
    // The board's files must not land in the directory the program was started from.
    EXPECT_EQ(NamesIn(top.dir()), (std::vector<std::string>{"bbs", "node"}));
    // "node" is only passed through on the way to "bbs", so it stays empty.
    EXPECT_EQ(NamesIn(top.Path("node")), std::vector<std::string>{});
    EXPECT_EQ(top.Read("bbs/tallo.dat").size(), 2u * 26u);  // the header and A.ZIP
  }
}

// The exit status is the same number as the one in the error line, 76.
TEST(ProgramCommandLine, ADirectoryThatCannotBeEnteredFailsBeforeAnyFile) {
  const struct {
    std::string dir;
    const char* reason;
  } cases[] = {
      {"nope", "No such file or directory"},
      {"file/sub", "Not a directory"},
      {"file", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    TempBoard top;
    // A regular file stands in the way for the last two cases: once as a parent in the path, once
    // as the directory itself.
    top.Write("file", "");
    Finished run = RunIn(top.dir(), {"-C", c.dir});
    EXPECT_EQ(run.status, 76);
    EXPECT_EQ(run.errors, "Error 76  at pgm-ctr: 1201 \ntallo: " + c.dir + ": " + c.reason + "\n");
    // Neither a lock nor a count file was made where the program started, so the run did not fall
    // back to that directory.
    EXPECT_EQ(NamesIn(top.dir()), std::vector<std::string>{"file"});
  }
}

// A directory named by -C that holds neither a caller log nor a count file
// is no board: a schedule's mistyped path (tallo -C /srv BLT3.TXT) is
// refused, as root in a directory of root's and as a user in one of the
// user's, by every kind of run, and nothing is made there.
TEST(ProgramCommandLine, ADirectoryWithoutABoardIsRefusedAndNothingIsMade) {
  const bool root = ::geteuid() == 0;
  const uid_t user = testing::BoardUser();
  const std::vector<std::vector<std::string>> commands = {
      {"-C", "srv", "BLT3.TXT"},
      {"-C", "srv", "--set-aside", "BLT3.TXT"},
      {"-C", "top", "-C", "../srv", "-v"},
      {"-C", "srv", "-n", "BLT3.TXT"},
      {"-C", "srv", "--list"},
  };
  for (bool as_user : {false, true}) {
    if (as_user && !root) continue;  // the test's own runs are a user's already
    SCOPED_TRACE(as_user || !root ? "as a user" : "as root");
    for (const auto& args : commands) {
      SCOPED_TRACE(args[2]);
      TempBoard top;
      ASSERT_EQ(::chmod(top.dir().c_str(), 0755), 0);
      std::filesystem::create_directory(top.Path("srv"));
      std::filesystem::create_directory(top.Path("top"));
      top.Write("srv/motd.txt", "what the directory held");
      std::filesystem::create_directory(top.Path("srv/www"));
      if (as_user) {
        ASSERT_EQ(::chown(top.Path("srv").c_str(), user, testing::BoardGroup()), 0);
      }
      const testing::FileTree before = testing::ReadTree(top.Path("srv"));
      Launch launch;
      launch.dir = top.dir();
      launch.args = args;
      if (as_user) {
        launch.through = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user),
                          "--regid=" + std::to_string(testing::BoardGroup()), "--clear-groups",
                          "--"};
      }
      Finished run = testing::RunProgram(launch);
      EXPECT_EQ(run.status, 53) << run.errors;
      EXPECT_TRUE(run.errors.ends_with(
          "\ntallo: no caller log or count file in " +
          std::filesystem::canonical(top.Path("srv")).string() +
          ", nothing counted or made; is it the board's directory? (a new board is made by a "
          "run started in it, without -C)\n"))
          << run.errors;
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(testing::ReadTree(top.Path("srv")), before);
    }
  }
}

// Either of the two files, in any letter case, makes a directory a board
// for -C; and a run started in an empty directory makes a board there, as
// the first run always has.
TEST(ProgramCommandLine, ABoardIsACallerLogOrACountFileOrARunStartedInIt) {
  const struct {
    const char* what;
    const char* file;  // the one file the directory holds, "" for none
    std::vector<std::string> args;
    std::vector<std::string> names_after;
  } cases[] = {
      {"a DOS board's log alone",
       "bbs/CALLERS.LOG",
       {"-C", "bbs"},
       {"CALLERS.LOG", "Tallo.txt", "tallo.dat", "tallo.lck"}},
      {"a count file alone",
       "bbs/Tallo.Dat",
       {"-C", "bbs", "BLT3.TXT"},
       {"BLT3.TXT", "Tallo.Dat", "callers.log", "tallo.lck"}},
      {"a run started in an empty directory",
       "",
       {"BLT3.TXT"},
       {"BLT3.TXT", "callers.log", "tallo.dat", "tallo.lck"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard top;
    std::filesystem::create_directory(top.Path("bbs"));
    if (*c.file != '\0') top.Write(c.file, testing::DownloadRounds({"a.zip"}, 1));
    const std::string start = c.args[0] == "-C" ? top.dir() : top.Path("bbs");
    Finished run = RunIn(start, c.args);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(NamesIn(top.Path("bbs")), c.names_after);
  }
}

}  // namespace
}  // namespace tallo
