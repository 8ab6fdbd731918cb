// Words for what a run found odd and went on with: a caller log that was
// not there, a file that a run could not write. They are kept during the run and shown once the
// console has ended, so that no line lands in the middle of a screen, and a normal run says
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/callers_log_scan.h"

namespace tallo {

// The caller log was missing and has been created empty.
void WarnOfCreatedCallersLog(std::vector<std::string>& warnings, const std::string& log_name);

// The count of `name` reached 32767, the count file's largest, or stood at
// it, and `not_stored` of this run's downloads of it were not stored.
void WarnOfCappedCount(std::vector<std::string>& warnings, const std::string& name,
                       std::int64_t not_stored, bool dry_run);

// A dry run found no caller log, and made none.
void WarnOfMissingCallersLog(std::vector<std::string>& warnings, const std::string& log_name);

// A run that changes nothing found what a run as `user` would be refused
// for (`refusal`, the words of that run's error), and went on.
void WarnOfRefusedRun(std::vector<std::string>& warnings, const std::string& refusal,
                      const std::string& user);

// New files that stopped runs left, `strays`, were left in place: another
// program's lock holds them, a reader's (a live run's new file, known by
// its mark, is no stray).
void WarnOfStraysLeft(std::vector<std::string>& warnings, const std::vector<std::string>& strays);
// The board still writes into the dated log `log_name` through a
// descriptor it opened before the log was set aside: `records` more were
// counted from it (or would be, by a dry run).
void WarnOfBoardWritingDatedLog(std::vector<std::string>& warnings, const std::string& log_name,
                                std::int64_t records, bool dry_run);

// The stop signal `signal_number` came while the run committed, and the
// run waited until it was done: a night's commit with `set_aside`, else a
// run's (by hand, or from a schedule that sets nothing aside).
void WarnOfHeldStopSignal(std::vector<std::string>& warnings, int signal_number, bool set_aside);

// The scan of `log_name` passed over broken places (records cut short, or
// split by another writer) to the whole records after them: where each
// lies and how long it is, the first few one by one (or, for a dry run,
// what a run would pass over).
void WarnOfSkippedBytes(std::vector<std::string>& warnings, const std::string& log_name,
                        const CallersLogScan& scan, bool dry_run);

// Each warning as a line on standard error.
void ShowWarnings(const std::vector<std::string>& warnings);

}  // namespace tallo
