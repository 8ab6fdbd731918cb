// The run's warnings, worded and written.
#include "driver/run_warnings.h"

#include <cstdio>

namespace tallo {

void WarnOfCreatedCallersLog(std::vector<std::string>& warnings, const std::string& log_name) {
  warnings.push_back("tallo: " + log_name +
                     ": not found, created empty; is this the board's directory?");
}

void WarnOfMissingCallersLog(std::vector<std::string>& warnings, const std::string& log_name) {
  warnings.push_back("tallo: " + log_name +
                     ": not found (a run would create it empty); is this the board's directory?");
}

void WarnOfOddCallersLog(std::vector<std::string>& warnings, const std::string& log_name,
                         const CallersLogScan& scan) {
  if (scan.records == 0 || scan.some_record_ends_crlf) return;
  // Records read off their boundaries can still match by chance: the words
  // say how many were counted rather than promise none.
  std::string counted = "nothing counted";
  if (scan.downloads > 0) {
    counted = std::to_string(scan.downloads) + (scan.downloads == 1 ? " download" : " downloads") +
              " counted";
  }
  warnings.push_back("tallo: " + log_name +
                     ": no record ends with CR LF at bytes 79 and 80: not an 80-byte caller "
                     "log; " +
                     counted);
}

void ShowWarnings(const std::vector<std::string>& warnings) {
  // A standard error that cannot be written leaves nowhere to say so, and
  // the status stays the run's own.
  for (const std::string& warning : warnings) std::fputs((warning + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace tallo
