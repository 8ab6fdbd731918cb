// Lines for standard error, with their priority when standard error is the
// journal, so that the journal tells the sysop's errors from warnings.
#pragma once

#include <string>

namespace tallo {

// The priorities of syslog(3), as the journal reads them at a line's start.
enum class Priority : int {
  kError = 3,
  kWarning = 4,
};

// True when standard error is the stream that JOURNAL_STREAM names (its
// device and inode, as the service manager sets it).
bool StandardErrorIsJournal();

// Writes `lines` (each ended by a line feed) on standard error, each line led
// by "<N>" when standard error is the journal; else as they are. A standard
// error that cannot be written leaves nowhere to say so.
void WriteToStandardError(const std::string& lines, Priority priority);

}  // namespace tallo
