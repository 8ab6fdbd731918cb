// The help and version texts, and how they and a usage error are written.
#include "driver/usage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/standard_error.h"

namespace tallo {

// Supplies the program's words about itself and reports whether they reached the user. HelpText
// and VersionText only build text and write nothing. ShowAnswer sends such a text to standard
// output and turns the outcome into 0 or 1; ShowUsageError goes to standard error and gives the
// usage status. Both report trouble through WriteToStandardError at error priority, and both
// return the status instead of ending the process.
std::string_view HelpText() {
  // The adjacent literals join into one with static storage, so the returned view stays valid for
  // as long as the program runs.
  return "Usage: tallo [OPTION]... [--] [BULLETIN]\n"
         "Count every download in callers.log into tallo.dat and write a bulletin of\n"
         "the 30 most-downloaded files to BULLETIN: the words after the options, joined\n"
         "with single blanks; Tallo.txt when there are none. Run it in the board's\n"
         "directory, or give that directory with -C (one that holds the board's\n"
         "callers.log or tallo.dat already).\n"
         "\n"
         "  -C, --directory=DIR  run in DIR, as if started there\n"
         "  -n, --dry-run        count, rank and format as a run would, but change no\n"
         "                       file: the bulletin goes to standard output instead\n"
         "      --list           list every counted file on standard output, one line\n"
         "                       each: rank, count, name, date, separated by tabs;\n"
         "                       no BULLETIN is written, so none may be given\n"
         "      --set-aside      after the run, rename the counted callers.log with the\n"
         "                       date (callers.log-YYYYMMDD), make a new empty one, and\n"
         "                       keep the night record tallo.ngt: every later run counts\n"
         "                       each log on from where the last one left it\n"
         "      --archive=DIR    with --set-aside: rename it into DIR, a directory inside\n"
         "                       the board, in place of beside callers.log\n"
         "      --keep=N         with --set-aside: then remove the dated logs beyond the\n"
         "                       N most recent that the board no longer writes into\n"
         "      --html=FILE      write the bulletin's ranking as a web page to FILE too;\n"
         "                       with -n, --html=- shows the page in place of the bulletin\n"
         "  -v, --verbose        after the run, tell its numbers in one line\n"
         "  -h, --help           show this text and exit\n"
         "  -V, --version        show the version and exit\n"
         "  --                   end the options: a BULLETIN beginning with '-' follows\n"
         "\n"
         "Examples:\n"
         "  tallo -C /srv/bbs --set-aside --keep=365 --archive=old BLT3.TXT\n"
         "                       the nightly run: count the board's log, write\n"
         "                       BLT3.TXT, then set the counted log aside, dated,\n"
         "                       in /srv/bbs/old, where a year of them is kept\n"
         "  tallo -n BLT3.TXT    try tonight's run: its bulletin shown, no file changed\n"
         "  tallo -n > new.txt   the bulletin a run would write, byte for byte\n"
         "  tallo --list         every count, for a script\n"
         "  tallo -v BLT3.TXT    a run by hand, and what it counted; on a board without\n"
         "                       a night record it counts the whole log again every\n"
         "                       time, so a schedule runs it with --set-aside\n"
         "\n"
         "Exit status: 0 after a normal run, 2 after a usage error, the error number\n"
         "(5 to 76) after a failure, 130 after the break key. See tallo(1).\n";
}

std::string VersionText() {
  // The release is a string_view, so it is made a std::string before the literals are appended;
  // the joined text is new, hence the return by value.
  return "tallo " + std::string(kRelease) +
         "\n"
         "Copyright (c) 2026 the tallo developers\n"
         "License MIT <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

int ShowAnswer(std::string_view text) {
  // Library calls that succeed do not reset errno, so a value left from earlier work could
  // otherwise be given as the reason.
  errno = 0;
  // An empty text counts as written, since 0 bytes were asked for and 0 went out.
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // Copied before the flush, which may set errno itself.
  int write_errno = errno;
  // fwrite may only fill the buffer, so a full disk can first show here. The flush runs even after
  // a short write.
  bool flushed = std::fflush(stdout) == 0;
  if (written && flushed) return 0;
  // With nothing noted from fwrite, the reason is taken from the flush: a short text on a full
  // disk is buffered without error, then fflush fails and ENOSPC is what gets reported.
  if (write_errno == 0) write_errno = errno;
  // Where neither call left an errno, the message ends after "write error" with no colon.
  std::string reason = write_errno != 0 ? std::string(": ") + std::strerror(write_errno) : "";
  WriteToStandardError({"tallo: write error" + reason}, Priority::kError);
  return 1;
}

int ShowUsageError(const std::string& line) {
  // Standard error that cannot be written leaves nowhere to say so; the
  // status still tells the usage error.
  WriteToStandardError({line, "Try 'tallo --help'."}, Priority::kError);
  // Returned whether or not the lines above could be written.
  return kUsageErrorStatus;
}

}  // namespace tallo
