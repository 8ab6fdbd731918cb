// Showing a failure on the console and on standard error.
#include "driver/error_report.h"

#include <string>
#include <vector>

#include "driver/standard_error.h"
#include "screens/terminal.h"

namespace tallo {

void ShowFailure(Console& console, const RunFailure& failure) {
  console.break_stops_run = false;  // the run is ending already
  std::string report = ReportLine(failure.error, failure.location);
  bool on_terminal = false;
  try {
    NewLine(console);
    SetColours(console, kLightGrey, kBlack);
    WriteText(console, report);
    // End the terminal now, so that the line in words, when standard error
    // is the same terminal, comes below the report.
    on_terminal = console.terminal != nullptr && TerminalTakesOutput(*console.terminal) &&
                  EndTerminal(*console.terminal, console) == 0;
  } catch (const RunFailure&) {
    // The terminal cannot be written to: the report goes to standard error.
  }
  std::vector<std::string> lines;
  if (!on_terminal) lines.push_back(report);
  lines.push_back(failure.words);
  WriteToStandardError(lines, Priority::kError);
}

}  // namespace tallo
