// Reading the command line with getopt_long. Its own messages are off
// (opterr = 0): a usage error is worded here, as one line the caller prints.
#include "driver/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <string_view>

namespace tallo {
namespace {

// "+": stop at the first word that is not an option. ":": a missing
// argument is told apart from an unknown option.
constexpr char kShortOptions[] = "+:hVC:nv";
// --list has no short letter: a value above every character stands for it.
constexpr int kListOption = 0x100;
constexpr int kSetAsideOption = 0x101;
constexpr int kKeepOption = 0x102;
constexpr int kArchiveOption = 0x103;
constexpr int kHtmlOption = 0x104;
constexpr option kLongOptions[] = {
    {"archive", required_argument, nullptr, kArchiveOption},
    {"help", no_argument, nullptr, 'h'},
    {"html", required_argument, nullptr, kHtmlOption},
    {"version", no_argument, nullptr, 'V'},
    {"directory", required_argument, nullptr, 'C'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"keep", required_argument, nullptr, kKeepOption},
    {"list", no_argument, nullptr, kListOption},
    {"set-aside", no_argument, nullptr, kSetAsideOption},
    {"verbose", no_argument, nullptr, 'v'},
    {nullptr, 0, nullptr, 0},
};

std::string LongName(int short_option) {
  for (const option& o : kLongOptions) {
    if (o.val == short_option) return std::string("--") + o.name;
  }
  return "";
}

// The line for a word getopt_long refused; `word` is the one it was reading
// and `missing_argument` tells ':' from '?'.
std::string UsageErrorLine(std::string_view word, bool missing_argument) {
  std::string option_char(1, static_cast<char>(optopt));
  if (!word.starts_with("--")) {
    return missing_argument ? "tallo: option requires an argument -- '" + option_char + "'"
                            : "tallo: invalid option -- '" + option_char + "'";
  }
  if (missing_argument) return "tallo: option '" + LongName(optopt) + "' requires an argument";
  // A known long option given an argument has its short letter in optopt.
  if (optopt != 0) return "tallo: option '" + LongName(optopt) + "' doesn't allow an argument";
  // A beginning of several long options names none of them.
  std::string_view given = word.substr(2, word.find('=') - 2);
  std::string meant;
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && std::string_view(o.name).starts_with(given)) {
      meant += std::string(" '--") + o.name + "'";
    }
  }
  if (meant.find(' ', 1) != std::string::npos) {
    return "tallo: option '" + std::string(word) + "' is ambiguous; possibilities:" + meant;
  }
  return "tallo: unrecognized option '" + std::string(word) + "'";
}

// The words joined with single blanks, leading blanks removed.
std::string JoinedWords(int first, int argc, char* const* argv) {
  std::string joined;
  for (int i = first; i < argc; ++i) {
    if (i > first) joined += ' ';
    joined += argv[i];
  }
  return joined.substr(std::min(joined.find_first_not_of(' '), joined.size()));
}

// The number --keep is given: digits alone, from 1 to kMostKept; 0 when
// it is no such number.
long KeptLogs(std::string_view given) {
  if (given.empty() || given.size() > 6) return 0;
  long n = 0;
  for (char c : given) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= kMostKept ? n : 0;
}

CommandLine UsageError(std::string line) {
  CommandLine usage_error;
  usage_error.action = CommandAction::kUsageError;
  usage_error.error = std::move(line);
  return usage_error;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char* const* argv) {
  CommandLine command;
  opterr = 0;
  optind = 0;  // glibc: start afresh, as for a new argument vector
  for (;;) {
    // The word getopt_long reads next: optind stays on a word of several
    // short options until its last one.
    int word_index = std::max(optind, 1);
    std::string_view word = word_index < argc ? argv[word_index] : "";
    int option = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (option == -1) {
      bool ended_by_dashes = word == "--" && optind == word_index + 1;
      command.bulletin_name = JoinedWords(optind, argc, argv);
      if (command.list && !command.bulletin_name.empty()) {
        return UsageError("tallo: --list takes no bulletin name, yet was given '" +
                          command.bulletin_name + "'");
      }
      // The list alone counts nothing: there would be no counted log.
      if (command.set_aside && command.list && !command.dry_run) {
        return UsageError(
            "tallo: --set-aside sets aside the log a run counts; --list counts "
            "nothing");
      }
      // The dated logs are those the set-aside makes.
      if (!command.set_aside && (command.keep != 0 || !command.archive.empty())) {
        return UsageError(std::string("tallo: ") + (command.keep != 0 ? "--keep" : "--archive") +
                          " goes with --set-aside, whose dated logs it keeps");
      }
      // The page shows the ranking the bulletin shows: the list has none.
      if (!command.html.empty() && command.list) {
        return UsageError(
            "tallo: --html writes the bulletin's ranking as a web page; --list "
            "writes no bulletin");
      }
      if (command.html == "-" && !command.dry_run) {
        return UsageError(
            "tallo: --html=- shows the web page on a dry run's output; give -n, "
            "or name the page's file");
      }
      if (ended_by_dashes) return command;
      // "-" alone, or a word whose leading blanks hid its "-" from
      // getopt_long: still a name beginning with "-".
      if (command.bulletin_name.starts_with('-')) {
        return UsageError("tallo: bulletin name '" + command.bulletin_name +
                          "' begins with '-'; give it after '--'");
      }
      // An option put after the name would otherwise be taken as a word of
      // it, and a try meant as a dry run would count the night.
      for (int i = optind + 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
          return UsageError("tallo: '" + std::string(argv[i]) +
                            "' after the bulletin's name: options go before the name, and a "
                            "name with a word that begins with '-' goes after '--'");
        }
      }
      return command;
    }
    switch (option) {
      case 'h':
        command.action = CommandAction::kHelp;
        return command;
      case 'V':
        command.action = CommandAction::kVersion;
        return command;
      case 'C':
        command.directories.emplace_back(optarg);
        break;
      case 'n':
        command.dry_run = true;
        break;
      case kListOption:
        command.list = true;
        break;
      case 'v':
        command.verbose = true;
        break;
      case kSetAsideOption:
        command.set_aside = true;
        break;
      case kKeepOption:
        command.keep = KeptLogs(optarg);
        if (command.keep == 0) {
          return UsageError("tallo: --keep takes how many dated logs to keep, from 1 to " +
                            std::to_string(kMostKept) + ", not '" + std::string(optarg) + "'");
        }
        break;
      case kArchiveOption:
        if (*optarg == '\0') {
          return UsageError(
              "tallo: --archive names no directory; name one inside the board's directory");
        }
        command.archive = optarg;
        break;
      case kHtmlOption:
        if (*optarg == '\0') {
          return UsageError("tallo: --html names no file; name the web page's file, or - with -n");
        }
        command.html = optarg;
        break;
      default:
        return UsageError(UsageErrorLine(word, option == ':'));
    }
  }
}

}  // namespace tallo
