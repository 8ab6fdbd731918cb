// Standard error as the journal: when JOURNAL_STREAM names the very stream,
// each line carries its priority, <3> for the error report and the usage
// error, <4> for a warning; any other stream gets the lines as they are.
#include "driver/standard_error.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::Launch;
using testing::TempBoard;

// Runs tallo with standard error a file, JOURNAL_STREAM naming that file
// (`names_stderr`) or another one; what it wrote there.
std::string ErrorsWithJournalStream(const TempBoard& board, std::vector<std::string> args,
                                    bool names_stderr) {
  TempBoard capture;
  const std::string errors = capture.Path("stderr");
  testing::WriteFileBytes(errors, "");
  const std::string other = capture.Path("other");
  testing::WriteFileBytes(other, "");
  struct stat st;
  EXPECT_EQ(::stat((names_stderr ? errors : other).c_str(), &st), 0);
  Launch launch;
  launch.dir = board.dir();
  launch.args = std::move(args);
  launch.environment = {"PATH=/usr/bin:/bin", "JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" +
                                                  std::to_string(st.st_ino)};
  launch.stdout_path = capture.Path("stdout");
  launch.stderr_path = errors;
  testing::WaitForTallo(testing::StartTallo(launch));
  return capture.Read("stderr");
}

TEST(StandardError, LinesCarryTheirPriorityOnlyWhenItIsTheJournal) {
  const std::string created =
      "tallo: callers.log: not found, created empty; is this the board's directory?\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string journal;  // what the journal reads; without the marks elsewhere
  } cases[] = {
      {"a warning", {}, "<4>" + created},
      {"a failure, then the warning",
       {"callers.log"},
       "<3>Error 64  at pgm-ctr: 1107 \n"
       "<3>tallo: callers.log: the bulletin would overwrite callers.log\n<4>" +
           created},
      {"a usage error",
       {"--bogus"},
       "<3>tallo: unrecognized option '--bogus'\n<3>Try 'tallo --help'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool journal : {true, false}) {
      TempBoard board;
      std::string expected = c.journal;
      if (!journal) {
        for (std::size_t at; (at = expected.find("<3>")) != std::string::npos ||
                             (at = expected.find("<4>")) != std::string::npos;) {
          expected.erase(at, 3);
        }
      }
      EXPECT_EQ(ErrorsWithJournalStream(board, c.args, journal), expected) << journal;
    }
  }
}

TEST(StandardError, AJournalStreamOfAnotherShapeIsNoJournal) {
  for (const char* stream : {"", "12", "12:", "x:y", "1:2:3"}) {
    SCOPED_TRACE(stream);
    ::setenv("JOURNAL_STREAM", stream, 1);
    EXPECT_FALSE(StandardErrorIsJournal());
  }
  struct stat st;
  ASSERT_EQ(::fstat(2, &st), 0);
  const std::string own = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  ::setenv("JOURNAL_STREAM", own.c_str(), 1);
  EXPECT_TRUE(StandardErrorIsJournal());
  ::setenv("JOURNAL_STREAM", (own + "x").c_str(), 1);
  EXPECT_FALSE(StandardErrorIsJournal());
  ::unsetenv("JOURNAL_STREAM");
  EXPECT_FALSE(StandardErrorIsJournal());
}

}  // namespace
}  // namespace tallo
