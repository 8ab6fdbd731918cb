// The command line: each option, "--", usage errors before and after the
// bulletin's name, names with blanks and an empty tail, --list without one.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/usage.h"

namespace tallo {
namespace {

using Action = CommandAction;

// Runs the parser as `main` would. `args` is taken by value because the parser wants `char*
// const*`, and pointers to writable text can only come from strings this function owns. Those
// strings die on return, which is fine because CommandLine holds its words as strings of its own.
CommandLine Parse(std::vector<std::string> args) {
  // Stands in for the program's name: option reading starts at argv[1], so without it the first
  // word of every row would be skipped.
  args.insert(args.begin(), "tallo");
  std::vector<char*> argv;
  // The pointers are taken only after the insert above, which moves the strings and may reallocate
  // them; `args` must not change from here until the call returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  // The closing null that `main` also gets. It is not counted: for {"-n"} argc is 2 while argv
  // holds three pointers.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

// Brackets each word so that a failing row's trace shows where words begin and end: {"NEWS", "
// -x"} reads "tallo [NEWS] [ -x]", and an empty word shows as "[]".
std::string Shown(const std::vector<std::string>& args) {
  std::string shown = "tallo";
  for (const std::string& arg : args) shown += " [" + arg + "]";
  return shown;
}

// The name is joined first and stripped afterwards, so only blanks at the very front go: "NEWS"
// and " -x" give "NEWS  -x" with two blanks, while a leading tab and trailing blanks stay. -C
// takes the next word whatever it looks like, even "--" or "-n". Of -h and -V the first one read
// wins, so "-hV" is help and "-Vh" is the version.
TEST(CommandLine, EachCommandLineMeansOneThing) {
  const struct {
    std::vector<std::string> args;
    Action action;
    // Empty in the help and version rows even when a word follows, as in {"-C", "bbs", "--help",
    // "x"}: the parser has answered before it reaches "x".
    std::string bulletin;
    // Options read before the answer do count: that same row still expects "bbs" here.
    std::vector<std::string> directories;
  } cases[] = {
      // The bulletin's name: the words joined, leading blanks dropped.
      {{}, Action::kRun, "", {}},
      {{"Report.TXT"}, Action::kRun, "Report.TXT", {}},
      {{"NEWS", "1.TXT"}, Action::kRun, "NEWS 1.TXT", {}},
      {{"   Report.TXT"}, Action::kRun, "Report.TXT", {}},
      {{"  "}, Action::kRun, "", {}},
      {{"News.txt  "}, Action::kRun, "News.txt  ", {}},
      {{"\tTab.txt"}, Action::kRun, "\tTab.txt", {}},
      // A word after the name that only holds a "-" is no option.
      {{"NEWS", "1-2.TXT"}, Action::kRun, "NEWS 1-2.TXT", {}},
      {{"NEWS", " -x"}, Action::kRun, "NEWS  -x", {}},
      // "--" ends the options.
      {{"--"}, Action::kRun, "", {}},
      {{"--", "-x.txt"}, Action::kRun, "-x.txt", {}},
      {{"--", "--", "b"}, Action::kRun, "-- b", {}},
      {{"--", "-"}, Action::kRun, "-", {}},
      {{"--", "--help"}, Action::kRun, "--help", {}},
      // -C, each in order.
      {{"-C", "/srv/bbs"}, Action::kRun, "", {"/srv/bbs"}},
      {{"-C/srv/bbs", "BLT3.TXT"}, Action::kRun, "BLT3.TXT", {"/srv/bbs"}},
      {{"--directory=/srv/bbs", "a b"}, Action::kRun, "a b", {"/srv/bbs"}},
      {{"--directory", "bbs", "-C", "node1"}, Action::kRun, "", {"bbs", "node1"}},
      {{"--dir=bbs"}, Action::kRun, "", {"bbs"}},
      {{"-C", "--", "x"}, Action::kRun, "x", {"--"}},
      {{"-C", "-n"}, Action::kRun, "", {"-n"}},
      {{"-C", "bbs", "--", "-n"}, Action::kRun, "-n", {"bbs"}},
      // --help and --version answer at once, whatever follows.
      {{"-h"}, Action::kHelp, "", {}},
      {{"--help"}, Action::kHelp, "", {}},
      {{"--he"}, Action::kHelp, "", {}},
      {{"-V"}, Action::kVersion, "", {}},
      {{"--version"}, Action::kVersion, "", {}},
      {{"-hV"}, Action::kHelp, "", {}},
      {{"-Vh"}, Action::kVersion, "", {}},
      {{"--version", "--bogus"}, Action::kVersion, "", {}},
      {{"-C", "bbs", "--help", "x"}, Action::kHelp, "", {"bbs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    CommandLine command = Parse(c.args);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.bulletin_name, c.bulletin);
    EXPECT_EQ(command.directories, c.directories);
    // Checked for help and version too: in {"--version", "--bogus"} the unknown option comes after
    // the answer and must leave no error behind.
    EXPECT_EQ(command.error, "");
  }
}

// The flags are independent and combine in one word or several: "-vn --list" sets all three. Once
// "--" has been read, the same spellings are text of the name and set nothing.
TEST(CommandLine, TheDryRunTheListAndVerboseAreFlagsBeforeTheName) {
  const struct {
    std::vector<std::string> args;
    bool dry_run, list, verbose;
    std::string bulletin;
  } cases[] = {
      {{}, false, false, false, ""},
      {{"-n"}, true, false, false, ""},
      {{"--dry-run", "BLT3.TXT"}, true, false, false, "BLT3.TXT"},
      {{"--dry"}, true, false, false, ""},
      {{"--list"}, false, true, false, ""},
      {{"--li"}, false, true, false, ""},
      {{"-v"}, false, false, true, ""},
      {{"--verbose", "NEWS", "1.TXT"}, false, false, true, "NEWS 1.TXT"},
      {{"-nv"}, true, false, true, ""},
      {{"-vn", "--list"}, true, true, true, ""},
      {{"-n", "-C", "bbs", "--list", "--"}, true, true, false, ""},
      {{"--list", " "}, false, true, false, ""},
      // After "--" they are words of the name.
      {{"--", "-n"}, false, false, false, "-n"},
      {{"--", "BLT3.TXT", "-n", "-v"}, false, false, false, "BLT3.TXT -n -v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    CommandLine command = Parse(c.args);
    // --list is a flag of an ordinary run and not an action of its own, so its rows expect kRun as
    // well.
    EXPECT_EQ(command.action, Action::kRun);
    EXPECT_EQ(command.dry_run, c.dry_run);
    EXPECT_EQ(command.list, c.list);
    EXPECT_EQ(command.verbose, c.verbose);
    // In {"--list", " "} the lone blank is stripped to an empty name, so the row is accepted where
    // "--list BLT3.TXT" is a usage error.
    EXPECT_EQ(command.bulletin_name, c.bulletin);
  }
}

// Where a command line has several mistakes, the rows fix which one is told: "-xh" stops at x
// before h can answer, --html=- with --list is told about the list even when -n is given, and
// --keep is named before --archive when both lack --set-aside. An abbreviation is reported by its
// full name once it is unique ("--dir" as '--directory'), and as typed while it is ambiguous
// ("--d=x").
TEST(CommandLine, AnyOtherWordBeginningWithADashIsAUsageErrorNamingIt) {
  const struct {
    std::vector<std::string> args;
    // Compared whole, so a change of wording in the parser needs the same change here. The 365000
    // in the --keep rows is written out as well and does not follow kMostKept.
    std::string error;
  } cases[] = {
      {{"-q"}, "tallo: invalid option -- 'q'"},
      {{"-q", "BLT3.TXT"}, "tallo: invalid option -- 'q'"},
      {{"-nq"}, "tallo: invalid option -- 'q'"},
      {{"--list=yes"}, "tallo: option '--list' doesn't allow an argument"},
      {{"--dry-run=1"}, "tallo: option '--dry-run' doesn't allow an argument"},
      {{"-xh"}, "tallo: invalid option -- 'x'"},
      {{"-C", "bbs", "-q"}, "tallo: invalid option -- 'q'"},
      {{"--verison"}, "tallo: unrecognized option '--verison'"},
      {{"--verison=2", "BLT3.TXT"}, "tallo: unrecognized option '--verison=2'"},
      {{"---"}, "tallo: unrecognized option '---'"},
      {{"--help=yes"}, "tallo: option '--help' doesn't allow an argument"},
      {{"--html="}, "tallo: --html names no file; name the web page's file, or - with -n"},
      {{"--html=-"},
       "tallo: --html=- shows the web page on a dry run's output; give -n, or name "
       "the page's file"},
      {{"-n", "--list", "--html=-"},
       "tallo: --html writes the bulletin's ranking as a web page; "
       "--list writes no bulletin"},
      {{"--h"}, "tallo: option '--h' is ambiguous; possibilities: '--help' '--html'"},
      {{"--vers=1"}, "tallo: option '--version' doesn't allow an argument"},
      {{"-C"}, "tallo: option requires an argument -- 'C'"},
      {{"--directory"}, "tallo: option '--directory' requires an argument"},
      {{"--dir"}, "tallo: option '--directory' requires an argument"},
      {{"--d=x"}, "tallo: option '--d=x' is ambiguous; possibilities: '--directory' '--dry-run'"},
      {{"--ver"}, "tallo: option '--ver' is ambiguous; possibilities: '--version' '--verbose'"},
      // A name beginning with "-" that getopt_long passed over.
      {{"-"}, "tallo: bulletin name '-' begins with '-'; give it after '--'"},
      {{"-", "x"}, "tallo: bulletin name '- x' begins with '-'; give it after '--'"},
      {{"", "-n"}, "tallo: bulletin name '-n' begins with '-'; give it after '--'"},
      {{" -n"}, "tallo: bulletin name '-n' begins with '-'; give it after '--'"},
      // An option after the name: a try that would otherwise count the night.
      {{"BLT3.TXT", "-n"},
       "tallo: '-n' after the bulletin's name: options go before the name, and a name with a "
       "word that begins with '-' goes after '--'"},
      {{"-v", "NEWS", "1.TXT", "--help"},
       "tallo: '--help' after the bulletin's name: options go before the name, and a name with "
       "a word that begins with '-' goes after '--'"},
      {{"BLT3.TXT", "--", "-n"},
       "tallo: '--' after the bulletin's name: options go before the name, and a name with a "
       "word that begins with '-' goes after '--'"},
      // The list writes no bulletin: a name for one is a mistake.
      {{"--list", "BLT3.TXT"}, "tallo: --list takes no bulletin name, yet was given 'BLT3.TXT'"},
      {{"-n", "--list", "--", "-x"}, "tallo: --list takes no bulletin name, yet was given '-x'"},
      // The dated logs are the set-aside's: kept as it keeps them.
      {{"--keep=30"}, "tallo: --keep goes with --set-aside, whose dated logs it keeps"},
      {{"--archive=old", "BLT3.TXT"},
       "tallo: --archive goes with --set-aside, whose dated logs it keeps"},
      {{"-n", "--keep=3", "--archive=old"},
       "tallo: --keep goes with --set-aside, whose dated logs it keeps"},
      {{"--set-aside", "--keep=0"},
       "tallo: --keep takes how many dated logs to keep, from 1 to 365000, not '0'"},
      {{"--set-aside", "--keep=-3"},
       "tallo: --keep takes how many dated logs to keep, from 1 to 365000, not '-3'"},
      {{"--set-aside", "--keep=30d"},
       "tallo: --keep takes how many dated logs to keep, from 1 to 365000, not '30d'"},
      {{"--set-aside", "--keep="},
       "tallo: --keep takes how many dated logs to keep, from 1 to 365000, not ''"},
      {{"--set-aside", "--keep=365001"},
       "tallo: --keep takes how many dated logs to keep, from 1 to 365000, not '365001'"},
      {{"--set-aside", "--keep=99999999999999999999"},
       "tallo: --keep takes how many dated logs to keep, from 1 to 365000, not "
       "'99999999999999999999'"},
      {{"--set-aside", "--keep"}, "tallo: option '--keep' requires an argument"},
      {{"--set-aside", "--archive="},
       "tallo: --archive names no directory; name one inside the board's directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    CommandLine command = Parse(c.args);
    // Only the action and the line are checked; what the other fields hold after a usage error is
    // left open.
    EXPECT_EQ(command.action, Action::kUsageError);
    EXPECT_EQ(command.error, c.error);
  }
}

// --set-aside may come after --keep, so the parser can judge the pair only once every option has
// been read. A repeated --archive replaces the earlier one ("a" then "b" gives "b"), unlike -C,
// which collects.
TEST(CommandLine, KeepAndArchiveGoWithTheSetAside) {
  const struct {
    std::vector<std::string> args;
    // 0 means --keep was not given. It cannot be asked for: "--keep=0" is a usage error, so the
    // accepted numbers run from 1 up to and including 365000.
    long keep;
    std::string archive;
  } cases[] = {
      {{"--set-aside"}, 0, ""},
      {{"--set-aside", "--keep=30", "BLT3.TXT"}, 30, ""},
      {{"--keep", "365", "--set-aside"}, 365, ""},
      {{"--set-aside", "--keep=007"}, 7, ""},
      {{"--set-aside", "--keep=365000"}, 365000, ""},
      {{"--set-aside", "--archive=old"}, 0, "old"},
      {{"-C", "/srv/bbs", "--set-aside", "--keep=365", "--archive", "logs/old", "BLT3.TXT"},
       365,
       "logs/old"},
      {{"--set-aside", "--archive=a", "--archive=b"}, 0, "b"},
      {{"-n", "--set-aside", "--ke=2", "--arch=old"}, 2, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    CommandLine command = Parse(c.args);
    // Shows the parser's own line when a row is refused unexpectedly, which tells more than the
    // two differing actions.
    EXPECT_EQ(command.action, Action::kRun) << command.error;
    EXPECT_TRUE(command.set_aside);
    EXPECT_EQ(command.keep, c.keep);
    EXPECT_EQ(command.archive, c.archive);
  }
}

// The help's examples as a sysop copies them into a schedule: the nightly
// run sets the counted log aside, and any example of a run that does not
// says that it counts the whole log again.
TEST(CommandLine, TheHelpsNightlyRunSetsTheLogAsideAndABareRunSaysItCountsAgain) {
  // The braces matter: with parentheses this line would declare a function named `help` instead of
  // a stream.
  std::istringstream help{std::string(HelpText())};
  struct Example {
    std::string command, words;
  };
  std::vector<Example> examples;
  // Set by the line that is exactly "Examples:"; the first empty line after it ends the scan, so
  // an empty line right under the heading would leave no examples.
  bool in_examples = false;
  for (std::string line; std::getline(help, line);) {
    if (line == "Examples:") {
      in_examples = true;
    } else if (in_examples && line.empty()) {
      break;
    } else if (in_examples && line.starts_with("  tallo ")) {
      // The search starts at 2 to pass over the indentation, which is itself two blanks. The next
      // pair of blanks ends the command: in "  tallo -n  shows" the gap is at 10, so the command
      // is the 8 characters "tallo -n". Without a gap the whole rest of the line is the command,
      // and its words come from the lines below.
      std::size_t gap = line.find("  ", 2);
      examples.push_back({line.substr(2, gap == std::string::npos ? gap : gap - 2),
                          gap == std::string::npos ? "" : line.substr(gap)});
    } else if (in_examples && !examples.empty()) {
      // The line keeps its own indentation, so a phrase looked for below must stand unbroken on
      // one line of the help to be found.
      examples.back().words += " " + line;
    }
  }
  // Stops here when the scan found too little, as after a change of the heading or the
  // indentation, before the checks below run on next to nothing.
  ASSERT_GE(examples.size(), 2u);
  int nightly = 0;
  for (const Example& example : examples) {
    SCOPED_TRACE(example.command);
    const std::string& c = example.command;
    const bool sets_aside = c.find("--set-aside") != std::string::npos;
    // Matches the text " -n", so a dry run written as "--dry-run" or "-vn" in the help would be
    // held to the rule for bare runs.
    const bool changes_nothing =
        c.find(" -n") != std::string::npos || c.find("--list") != std::string::npos;
    if (example.words.find("nightly run") != std::string::npos) {
      ++nightly;
      EXPECT_TRUE(sets_aside) << example.words;
    }
    // What is left is a run that commits its counts and leaves the log in place, so the next run
    // would meet the same calls again; its words have to say so.
    if (!sets_aside && !changes_nothing) {
      EXPECT_NE(example.words.find("counts the whole log"), std::string::npos) << example.words;
    }
  }
  // Exactly one: with none, the --set-aside check above would have passed without looking at
  // anything.
  EXPECT_EQ(nightly, 1);
}

}  // namespace
}  // namespace tallo
