// Words for what a run found odd and went on with: a caller log that was
// not there, or one that is not of 80-byte records. They are kept during the
// run and shown once the console has ended, so that no line lands in the
// middle of a screen, and a normal run says nothing.
#pragma once

#include <string>
#include <vector>

#include "scan/callers_log_scan.h"

namespace tallo {

// The caller log was missing and has been created empty.
void WarnOfCreatedCallersLog(std::vector<std::string>& warnings, const std::string& log_name);

// A dry run found no caller log, and made none.
void WarnOfMissingCallersLog(std::vector<std::string>& warnings, const std::string& log_name);

// Warns when the log holds records but not one ends with CR LF at its 79th
// and 80th bytes: then it is no log of 80-byte records.
void WarnOfOddCallersLog(std::vector<std::string>& warnings, const std::string& log_name,
                         const CallersLogScan& scan);

// Each warning as a line on standard error.
void ShowWarnings(const std::vector<std::string>& warnings);

}  // namespace tallo
