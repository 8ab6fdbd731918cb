// The command line read the GNU way: the options, then the words that name
// the bulletin.
#pragma once

#include <string>
#include <vector>

namespace tallo {

// The most dated logs --keep keeps: a thousand years of nights.
inline constexpr long kMostKept = 365'000;

enum class CommandAction {
  kRun,
  kHelp,
  kVersion,
  kUsageError,  // `error` says what is wrong; nothing may be touched
};

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  // Each -C in the order given; each is taken relative to the one before, as
  // make and tar do.
  std::vector<std::string> directories;
  // The words after the options, joined with single blanks, leading blanks
  // removed; empty when there are none.
  std::string bulletin_name;
  bool dry_run = false;  // -n: the whole run, with nothing changed
  bool list = false;     // --list: every count, one line each
  bool verbose = false;  // -v: the night's numbers after the run
  // --set-aside: after the commit, the counted caller log renamed with the
  // night's date and a new empty log made in its place.
  bool set_aside = false;
  // --keep=N, with --set-aside: after the commit, the dated logs beyond
  // the N most recent removed, once the night record follows them no
  // more; 0 keeps every one.
  long keep = 0;
  // --archive=DIR, with --set-aside: the board's directory for the dated
  // logs, inside it; empty for the board's own directory.
  std::string archive;
  // --html=FILE: the board's web page, written with the bulletin; "-"
  // with -n shows it in place of the bulletin. Empty when not asked for.
  std::string html;
  std::string error;  // a usage error's line, such as "tallo: invalid option -- 'n'"
};

// Reads the options up to the first word that is not one, or up to "--".
// --help and --version answer at once: the words after them are not read.
// Any other word that begins with "-", "-" alone included, is a usage error
// unless it follows "--"; so is a bulletin name given with --list, and
// --keep or --archive without --set-aside, --keep given anything but a
// number from 1 to kMostKept, --archive an empty name, --html an empty name,
// --html with --list, and --html=- without -n. Uses getopt_long, so
// it is not reentrant.
CommandLine ParseCommandLine(int argc, char* const* argv);

}  // namespace tallo
