// Lines for standard error, with their priority when standard error is the
// journal, so that the journal tells the sysop's errors from warnings, and
// with nothing in them that can act on a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallo {

// The priorities of syslog(3), as the journal reads them at a line's start.
enum class Priority : int {
  kError = 3,
  kWarning = 4,
};

// True when standard error is the stream that JOURNAL_STREAM names (its
// device and inode, as the service manager sets it).
bool StandardErrorIsJournal();

// `text` as a message shows it, always UTF-8: every control as "?", a C1
// control in UTF-8 too, and so every sequence no UTF-8 writer makes (an
// overlong form, a surrogate); a byte that begins no UTF-8 sequence as its
// code page 437 character. File names, link targets and arguments come
// from outside; shown raw, their bytes could clear a terminal, set its
// title, make a line of their own in the mail cron sends or make the mail
// no text at all. UTF-8 names stay as they are.
std::string ShownInMessage(std::string_view text);

// Writes each message as one line on standard error: shown as
// ShownInMessage shows it, then a line feed, and led by "<N>" when standard
// error is the journal. A standard error that cannot be written leaves
// nowhere to say so.
void WriteToStandardError(const std::vector<std::string>& messages, Priority priority);

}  // namespace tallo
