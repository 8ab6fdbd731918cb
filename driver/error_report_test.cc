// The error report on the console and on standard error, before and after
// the start-up screen, with and without a terminal.
#include "driver/error_report.h"

#include <gtest/gtest.h>

#include "screens/screens.h"
#include "testing/console_rows.h"
#include "testing/pipe_terminal.h"

namespace tallo {
namespace {

using testing::PipeTerminal;
using testing::RowText;

TEST(ErrorReport, FailureReportStartsANewLineInLightGreyOnBlack) {
  const struct {
    bool after_startup;
    bool terminal;
    // Row 2 is the new line below a fresh console's first row; after the start-up screen the
    // report lands on row 24.
    int report_row;
    std::string sent;  // to the terminal
    // Without a terminal both lines come here; with one, the report line has gone to the terminal
    // and only the words are left.
    std::string standard_error;
  } cases[] = {
      {true, false, 24, "", "Error 62  at pgm-ctr: 1234 \ntallo: words\n"},
      {false, false, 2, "", "Error 62  at pgm-ctr: 1234 \ntallo: words\n"},
      {true, true, 24, "\x1b[24;1H\x1b[37;40mError 62  at pgm-ctr: 1234 \x1b[0m\x1b[25;1H",
       "tallo: words\n"},
      {false, true, 2, "\r\n\x1b[37;40mError 62  at pgm-ctr: 1234 \x1b[0m\r\n", "tallo: words\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.after_startup ? "after" : "before") << " the start-up screen, "
                 << (c.terminal ? "on a terminal" : "no terminal"));
    Console console;
    PipeTerminal pipe;
    if (c.terminal) pipe.Attach(console);
    if (c.after_startup) ShowStartupScreen(console, "Tallo.txt");
    // Drops what the start-up screen sent, so that the later Take returns the failure's bytes
    // alone.
    pipe.Take();
    ::testing::internal::CaptureStderr();
    ShowFailure(console, {62, 1234, "tallo: words"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.standard_error);
    EXPECT_EQ(pipe.Take(), c.sent);
    // The report is 27 characters long with its closing blank, and column 28 must still be blank.
    // The console's cells hold it even without a terminal.
    EXPECT_EQ(RowText(console, c.report_row, 1, 28), "Error 62  at pgm-ctr: 1234  ");
    EXPECT_EQ(CellAt(console, c.report_row, 1).foreground, kLightGrey);
    EXPECT_EQ(CellAt(console, c.report_row, 27).background, kBlack);
    // Ending the terminal sends a line break or cursor move, yet the console's own row stays on
    // the report.
    EXPECT_EQ(console.row, c.report_row);
  }
}

}  // namespace
}  // namespace tallo
