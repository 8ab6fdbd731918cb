// The run's warnings, worded and written.
#include "driver/run_warnings.h"

#include "driver/standard_error.h"

namespace tallo {

void WarnOfCreatedCallersLog(std::vector<std::string>& warnings, const std::string& log_name) {
  warnings.push_back("tallo: " + log_name +
                     ": not found, created empty; is this the board's directory?");
}

void WarnOfMissingCallersLog(std::vector<std::string>& warnings, const std::string& log_name) {
  warnings.push_back("tallo: " + log_name +
                     ": not found (a run would create it empty); is this the board's directory?");
}

void WarnOfRefusedRun(std::vector<std::string>& warnings, const std::string& refusal,
                      const std::string& user) {
  warnings.push_back(refusal + "; a run as " + user + " would be refused");
}

void ShowWarnings(const std::vector<std::string>& warnings) {
  // A standard error that cannot be written leaves the status the run's own.
  if (!warnings.empty()) WriteToStandardError(warnings, Priority::kWarning);
}

}  // namespace tallo
