// The screens: the console is not yet built, so the start-up and closing
// screens show nothing and a failure goes to standard error as two lines.
#include "screens/screens.h"

#include <cstdio>

namespace tallo {

void ShowStartupScreen(RunState&) {}
void ShowClosingScreen(RunState&) {}

void ShowFailure(RunState&, const RunFailure& failure) {
  std::string lines = ReportLine(failure.error, failure.location) + "\n" + failure.words + "\n";
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace tallo
