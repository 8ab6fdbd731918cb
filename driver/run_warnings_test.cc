// The warning of a run whose caller log was missing, on standard error after
// the run, the status unchanged; nothing on a normal run.
#include "driver/run_warnings.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "testing/board.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::Finished;
using testing::Launch;
using testing::TempBoard;

constexpr char kCreated[] =
    "tallo: callers.log: not found, created empty; is this the board's directory?\n";

TEST(RunWarnings, SaidOnlyWhenTheLogIsMissing) {
  const std::string downloads = testing::DownloadRounds({"a.zip", "b.zip"}, 3);
  const struct {
    const char* what;
    const char* log_name;  // null: no caller log
    std::string log;
    std::string bulletin;
    int status;
    std::string errors;
  } cases[] = {
      {"missing", nullptr, "", "", 0, kCreated},
      {"empty", "callers.log", "", "", 0, ""},
      {"in DOS case", "CALLERS.LOG", downloads, "", 0, ""},
      {"80-byte records", "callers.log", downloads, "", 0, ""},
      {"less than a record", "callers.log", "  >  File [a.zip] downloaded", "", 0, ""},
      // After a failure's report; the status is the failure's.
      {"missing, run failed", nullptr, "", "callers.log", 64,
       "Error 64  at pgm-ctr: N \ntallo: callers.log: the bulletin would overwrite "
       "callers.log\n" +
           std::string(kCreated)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    if (c.log_name != nullptr) board.Write(c.log_name, c.log);
    Launch launch;
    launch.dir = board.dir();
    if (!c.bulletin.empty()) launch.args.push_back(c.bulletin);
    Finished run = testing::RunProgram(launch);
    EXPECT_EQ(run.status, c.status);
    // The report line's place number is the run's own business here.
    EXPECT_EQ(std::regex_replace(run.errors, std::regex("pgm-ctr: [0-9]+"), "pgm-ctr: N"),
              c.errors);
    EXPECT_EQ(run.output, "");
  }
}

TEST(RunWarnings, OnATerminalTheyComeBelowTheScreens) {
  TempBoard board;
  Launch launch;
  launch.dir = board.dir();
  launch.environment = {"LC_ALL=C.UTF-8", "TERM=xterm"};
  Finished run = testing::RunOnPseudoTerminal(launch);
  if (run.status == -2) GTEST_SKIP() << "no pseudo-terminal";
  EXPECT_EQ(run.status, 0);
  // The terminal turns each line feed into CR LF.
  std::string warning = kCreated;
  warning.insert(warning.size() - 1, "\r");
  EXPECT_TRUE(run.output.ends_with("\x1b[0m\x1b[24;1H" + warning))
      << run.output.substr(run.output.size() - 120);
}

}  // namespace
}  // namespace tallo
