// The built program's console: nothing on standard output when it is not a
// terminal, and, under a pseudo-terminal, the screens as escape sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::Finished;
using testing::Launch;
using testing::TempBoard;

// A board's directory: its caller log is there, so no run warns of it.
struct BoardDirectory : TempBoard {
  BoardDirectory() { Write("callers.log", ""); }
};

// Runs the program on the board with the bulletin name `argument` (none when
// empty), standard output and standard error captured.
Finished RunWithOutputToFiles(const TempBoard& board, const std::string& argument) {
  Launch launch;
  launch.dir = board.dir();
  if (!argument.empty()) launch.args.push_back(argument);
  return testing::RunProgram(launch);
}

// Runs the program on the board on an 80 x 25 pseudo-terminal with only
// `environment`.
Finished RunOnPseudoTerminal(const TempBoard& board, const std::string& argument,
                             std::vector<std::string> environment) {
  Launch launch;
  launch.dir = board.dir();
  launch.environment = std::move(environment);
  if (!argument.empty()) launch.args.push_back(argument);
  return testing::RunOnPseudoTerminal(launch);
}

const std::vector<std::string> kUtf8Terminal = {"LC_ALL=C.UTF-8", "TERM=xterm"};

TEST(ProgramConsole, NoEscapeSequenceWhenStandardOutputIsNotATerminal) {
  BoardDirectory board;
  Finished normal = RunWithOutputToFiles(board, "");
  EXPECT_EQ(normal.status, 0);
  EXPECT_EQ(normal.output, "");
  EXPECT_EQ(normal.errors, "");

  Finished failed = RunWithOutputToFiles(board, "no-such-dir/news.txt");
  EXPECT_EQ(failed.status, 76);
  EXPECT_EQ(failed.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(failed.output, "");
  EXPECT_TRUE(
      std::regex_match(failed.errors, std::regex("Error 76  at pgm-ctr: [0-9]+ \ntallo: [^\n]+\n")))
      << failed.errors;
}

TEST(ProgramConsole, PseudoTerminalReceivesTheScreensAndTheEnd) {
  BoardDirectory board;
  Finished run = RunOnPseudoTerminal(board, "", kUtf8Terminal);
  if (run.status == -2) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_EQ(run.status, 0);
  const std::string& sent = run.output;
  EXPECT_TRUE(sent.starts_with("\x1b[31;40m\x1b[2J\x1b[1;1H" + std::string(20, ' ') +
                               "\xE2\x95\x94"))  // ╔ in column 21 of row 1, in red
      << sent.substr(0, 40);
  EXPECT_NE(sent.find("\x1b[19;1H\x1b[93;40m" + std::string(23, ' ') +
                      "Displays 30 most popular Downloads!"),
            std::string::npos);
  EXPECT_NE(sent.find("\x1b[21;1H\x1b[97;40m  Writing : \x1b[91;40mTallo.txt\x1b[22;1H"),
            std::string::npos);
  EXPECT_NE(sent.find("\x1b[16;1H\x1b[92;40m  Contributions May Be Sent to:"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[16;56H\x1b[30;47m"), std::string::npos);
  EXPECT_TRUE(sent.ends_with("\x1b[0m\x1b[24;1H")) << sent.substr(sent.size() - 20);
}

TEST(ProgramConsole, PseudoTerminalWithNoColorGetsPositionsAndTextOnly) {
  BoardDirectory board;
  std::vector<std::string> environment = kUtf8Terminal;
  environment.push_back("NO_COLOR=1");
  Finished run = RunOnPseudoTerminal(board, "", environment);
  if (run.status == -2) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_EQ(run.status, 0);
  EXPECT_FALSE(std::regex_search(run.output, std::regex("\x1b\\[[0-9;]*m")));
  EXPECT_NE(run.output.find("\x1b[19;1H" + std::string(23, ' ') + "Displays"), std::string::npos);
  EXPECT_TRUE(run.output.ends_with("\x1b[24;1H"));
}

TEST(ProgramConsole, PseudoTerminalShowsAFailureBeforeTheScreensBelowThePrompt) {
  BoardDirectory board;
  Finished run = RunOnPseudoTerminal(board, "no-such-dir/news.txt", kUtf8Terminal);
  if (run.status == -2) GTEST_SKIP() << "no pseudo-terminal";
  EXPECT_EQ(run.status, 76);
  // The report on a new line in light grey, the colours reset, then the line
  // in words from standard error on the next line (the terminal adds a CR to
  // each line feed).
  EXPECT_TRUE(std::regex_match(
      run.output,
      std::regex(
          "\r+\n\x1b\\[37;40mError 76  at pgm-ctr: [0-9]+ \x1b\\[0m\r+\ntallo: [^\r\n]+\r+\n")))
      << run.output;
}

TEST(ProgramConsole, ScreensOnlyOnATerminalThatCanShowThem) {
  const struct {
    const char* term;  // null: unset
    int rows, columns;
    bool screens;
  } cases[] = {
      {"xterm", 25, 80, true},  {"vt100", 50, 132, true}, {nullptr, 25, 80, false},
      {"", 25, 80, false},      {"dumb", 25, 80, false},  {"xterm", 24, 80, false},
      {"xterm", 25, 79, false}, {"xterm", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "TERM " << (c.term ? c.term : "unset") << ", " << c.rows << " x " << c.columns);
    BoardDirectory board;
    Launch launch;
    launch.dir = board.dir();
    launch.environment = {"LC_ALL=C.UTF-8"};
    if (c.term != nullptr) launch.environment->push_back(std::string("TERM=") + c.term);
    // A failure before the screens: on a terminal that shows them the
    // report is drawn; on any other it is a plain line on standard error.
    launch.args = {"no-such-dir/news.txt"};
    Finished failed = testing::RunOnPseudoTerminal(launch, c.rows, c.columns);
    if (failed.status == -2) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(failed.status, 76);
    if (c.screens) {
      EXPECT_NE(failed.output.find("\x1b[37;40mError 76"), std::string::npos) << failed.output;
    } else {
      EXPECT_TRUE(std::regex_match(
          failed.output, std::regex("Error 76  at pgm-ctr: [0-9]+ \r+\ntallo: [^\r\n]+\r+\n")))
          << failed.output;
    }
    launch.args.clear();
    Finished normal = testing::RunOnPseudoTerminal(launch, c.rows, c.columns);
    EXPECT_EQ(normal.status, 0);
    EXPECT_EQ(normal.output.find("\x1b[2J") != std::string::npos, c.screens);
    if (!c.screens) {
      EXPECT_EQ(normal.output, "");
    }
  }
}

TEST(ProgramConsole, AnAsciiLocaleGetsLookAlikesNotQuestionMarks) {
  BoardDirectory board;
  Finished run = RunOnPseudoTerminal(board, "", {"LC_ALL=C", "TERM=xterm"});
  if (run.status == -2) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output.find('?'), std::string::npos);
  EXPECT_TRUE(std::all_of(run.output.begin(), run.output.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  // Row 1 of the maker's logo and the program's logo with its degree sign.
  EXPECT_NE(run.output.find("+==+  |  | =+= |    |    ++++ +==+ +==+ +==+"), std::string::npos);
  EXPECT_NE(run.output.find("=+= o +==+ +==+  QSW1991"), std::string::npos);
}

}  // namespace
}  // namespace tallo
