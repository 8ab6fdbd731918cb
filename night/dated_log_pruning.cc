// Choosing the dated logs --keep no longer keeps, removing them, and the
// words on what went.
#include "night/dated_log_pruning.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/failure.h"
#include "base/file_names.h"

namespace tallo {
namespace {

// Picks the dated logs beyond a keep count, removes them and words the outcome. MarkSparedLogs has
// to run before ChooseDatedLogsToRemove, which reads the spared flags and sorts the surplus into
// chosen, held and withheld. RemoveChosenDatedLogs then works through the chosen names and notes
// each success in the DatedLogPruning, which the text functions only read.
enum Location {
  kLocRemoveDatedLog = 7203,
};

// More names than a line on removed logs lists one by one.
constexpr std::size_t kNamesListed = 5;

std::string DatedLogs(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " dated log" : " dated logs");
}

std::string MostRecent(std::int64_t keep) {
  return keep == 1 ? "the most recent" : "the " + std::to_string(keep) + " most recent";
}

}  // namespace

void MarkSparedLogs(std::vector<DatedLog>& logs, const std::vector<LogMark>& marks,
                      const DatedLogPlace& place) {
  for (DatedLog& log : logs) {
    const std::string name = place.NameOf(log.entry);
    // By inode too: a mark knows its log by it wherever the log lies now.
    log.spared = std::any_of(marks.begin(), marks.end(), [&](const LogMark& m) {
      // Either match is enough: a log put back under its old name with a new inode is still
      // spared.
      return m.inode == log.inode || m.name == name;
    });
  }
}

PruningChoice ChooseDatedLogsToRemove(std::span<const DatedLog> logs, const std::string& live_entry,
                                      std::int64_t keep, bool trusted) {
  struct Dated {
    std::string date;
    const DatedLog* log;
  };
  std::vector<Dated> dated;
  for (const DatedLog& log : logs) {
    // A name that yields no date for this live log is left out altogether: it neither fills one of
    // the kept places nor gets removed.
    std::optional<std::string> date = DateOfDatedLog(log.entry, live_entry);
    if (date) dated.push_back({*date, &log});
  }
  PruningChoice choice;
  // A keep of 0 or less removes nothing. Testing it first also keeps a negative number from the
  // unsigned cast, and the size test keeps the subtraction below from wrapping.
  if (keep <= 0 || dated.size() <= static_cast<std::size_t>(keep)) return choice;
  std::sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
    // Logs of one date are ordered by name, so the choice does not hang on the order they were
    // passed in.
    return a.date != b.date ? a.date < b.date : a.log->entry < b.log->entry;
  });
  // With 10 dated logs and keep 7 this is 3, so indexes 0 to 2 are judged.
  const std::size_t beyond = dated.size() - static_cast<std::size_t>(keep);
  for (std::size_t i = 0; i < beyond; ++i) {
    const DatedLog& log = *dated[i].log;
    // Tested before trust, so a spared log counts as held either way. No newer log goes in its
    // place: with one of those 3 held, 2 are chosen and 8 remain.
    if (log.spared) {
      ++choice.held;
    } else if (!trusted) {
      ++choice.withheld;
    } else {
      choice.chosen.push_back(log.entry);
    }
  }
  return choice;
}

void RemoveChosenDatedLogs(FileSystem& fs, const OpenFile& dir, const DatedLogPlace& place,
                           DatedLogPruning& pruning) {
  for (const std::string& entry : pruning.choice.chosen) {
    int rc = fs.RemoveAt(dir.fd, entry);
    // Already gone is no failure, but the name is not noted as removed, so that list can be
    // shorter than the chosen one.
    if (rc == -ENOENT) continue;
    if (rc < 0) FailRunForErrno(-rc, kLocRemoveDatedLog, place.NameOf(entry));
    // Noted one by one, so a failure at a later log leaves a true list for PruningLeft.
    pruning.removed.push_back(entry);
  }
}

std::string PruningLine(const DatedLogPruning& pruning, const DatedLogPlace& place, bool dry_run) {
  const std::string where = place.IsArchive() ? " in " + place.path : "";
  // A night names the logs it removed; a dry run those it would.
  const std::vector<std::string>& gone = dry_run ? pruning.choice.chosen : pruning.removed;
  std::string line;
  const std::size_t n = gone.size();
  if (n == 0) {
    line = std::string(dry_run ? "no dated log would be removed" : "no dated log removed") + where +
           " (--keep=" + std::to_string(pruning.keep) + ")";
  } else {
    // The names say where.
    line = std::string(dry_run ? "would remove " : "removed ") + DatedLogs(n) + " beyond " +
           MostRecent(pruning.keep);
    if (n <= kNamesListed) {
      for (std::size_t i = 0; i < n; ++i) line += (i == 0 ? ": " : ", ") + place.NameOf(gone[i]);
    } else {
      // The names keep the order of the sort, so first and last bound the range; six logs are told
      // this way, five are listed.
      line += ", from " + place.NameOf(gone.front()) + " to " + place.NameOf(gone.back());
    }
  }
  const std::size_t held = pruning.choice.held;
  if (held > 0) {
    line += "; " + DatedLogs(held) + " beyond them kept, the board having written into " +
            (held == 1 ? "it" : "them") + " since the night before";
  }
  return line;
}

std::string WithheldWarning(const DatedLogPruning& pruning) {
  const std::size_t withheld = pruning.choice.withheld;
  if (withheld == 0) return "";
  return DatedLogs(withheld) + " beyond " + MostRecent(pruning.keep) +
         " kept tonight, the night record being made anew: whether the board still writes into " +
         (withheld == 1 ? "it" : "any of them") +
         " is not known tonight; the next night goes by the record made tonight";
}

std::string PruningLeft(const DatedLogPruning& pruning) {
  // Nothing chosen gives an empty text; otherwise 2 removed out of 5 reads "2 of the 5 dated
  // logs".
  if (pruning.choice.chosen.empty()) return "";
  return std::to_string(pruning.removed.size()) + " of the " +
         DatedLogs(pruning.choice.chosen.size()) + " beyond " + MostRecent(pruning.keep) +
         " removed, the rest kept";
}

}  // namespace tallo
