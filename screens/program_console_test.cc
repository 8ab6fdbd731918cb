// The built program's console: nothing on standard output when it is not a
// terminal, and, under a pseudo-terminal, the screens as escape sequences.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "testing/board.h"

namespace tallo {
namespace {

using testing::TempBoard;

struct Finished {
  int status = -1;  // exit status, or -1 when the program did not exit
  std::string output;
  std::string errors;
};

// Runs the program on the board with the bulletin name `argument` (none when
// empty), standard output and standard error to files.
Finished RunWithOutputToFiles(const TempBoard& board, const std::string& argument) {
  std::string out_path = board.Path("stdout.txt");
  std::string err_path = board.Path("stderr.txt");
  pid_t child = fork();
  if (child == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(board.dir().c_str()) != 0) {
      _exit(127);
    }
    if (argument.empty()) {
      execl(TALLO_BINARY, "tallo", static_cast<char*>(nullptr));
    } else {
      execl(TALLO_BINARY, "tallo", argument.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  Finished finished;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    finished.status = WEXITSTATUS(status);
  }
  finished.output = board.Read("stdout.txt");
  finished.errors = board.Read("stderr.txt");
  return finished;
}

// Runs the program on the board on a pseudo-terminal of 80 x 25 with only
// `environment`; what arrived. Status -2 when no pseudo-terminal can be had.
Finished RunOnPseudoTerminal(const TempBoard& board, const std::string& argument,
                             std::vector<std::string> environment) {
  struct winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (chdir(board.dir().c_str()) != 0) _exit(127);
    char* argv[] = {const_cast<char*>("tallo"), const_cast<char*>(argument.c_str()), nullptr};
    if (argument.empty()) argv[1] = nullptr;
    execve(TALLO_BINARY, argv, envp.data());
    _exit(127);
  }
  Finished finished;
  if (child < 0) {
    finished.status = -2;
    return finished;
  }
  char buffer[4096];
  for (;;) {
    struct pollfd wait_for = {master, POLLIN, 0};
    if (poll(&wait_for, 1, 20000) <= 0) break;  // nothing for 20 s: give up
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the program has closed the terminal
    finished.output.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    finished.status = WEXITSTATUS(status);
  }
  close(master);
  return finished;
}

const std::vector<std::string> kUtf8Terminal = {"LC_ALL=C.UTF-8", "TERM=xterm"};

TEST(ProgramConsole, NoEscapeSequenceWhenStandardOutputIsNotATerminal) {
  TempBoard board;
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
  TempBoard board;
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
  TempBoard board;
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
  TempBoard board;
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

}  // namespace
}  // namespace tallo
