// Finding the dated logs, and removing those --keep no longer keeps.
#include "night/dated_logs.h"

#include <algorithm>
#include <cerrno>

#include "base/failure.h"
#include "base/file_names.h"

namespace tallo {
namespace {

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

std::vector<DatedLog> DatedLogsIn(FileSystem& fs, const OpenFile& dir,
                                  const std::string& live_entry, int location) {
  std::vector<std::string> entries;
  int rc = fs.ListDirectory(dir.fd, &entries);
  if (rc < 0) FailRunForErrno(-rc, location, dir.name);
  std::vector<DatedLog> logs;
  for (const std::string& entry : entries) {
    if (!IsDatedLogOf(entry, live_entry)) continue;
    FileStatus status;
    rc = fs.StatusAt(dir.fd, entry, &status);
    if (rc == -ENOENT) continue;
    if (rc < 0) FailRunForErrno(-rc, location, entry);
    if (status.IsRegular()) logs.push_back({entry, status.inode});
  }
  SortDatedLogs(logs);
  return logs;
}

void SortDatedLogs(std::vector<DatedLog>& logs) {
  auto date = [](const DatedLog& log) {
    return std::string_view(log.entry).substr(log.entry.size() - 8);
  };
  std::sort(logs.begin(), logs.end(), [&](const DatedLog& a, const DatedLog& b) {
    return date(a) != date(b) ? date(a) < date(b) : a.entry < b.entry;
  });
}

void ChooseDatedLogsToRemove(const std::vector<DatedLog>& logs,
                             const std::vector<LogMark>& followed, const DatedLogPlace& place,
                             bool trusted, DatedLogPruning& pruning) {
  pruning.chosen.clear();
  pruning.held = 0;
  pruning.withheld = 0;
  if (pruning.keep <= 0 || logs.size() <= static_cast<std::size_t>(pruning.keep)) return;
  const std::size_t beyond = logs.size() - static_cast<std::size_t>(pruning.keep);
  for (std::size_t i = 0; i < beyond; ++i) {
    const DatedLog& log = logs[i];
    const std::string name = place.NameOf(log.entry);
    // By inode too: a mark knows its log by it wherever the log lies now.
    const bool is_followed = std::any_of(followed.begin(), followed.end(), [&](const LogMark& m) {
      return m.inode == log.inode || m.name == name;
    });
    if (is_followed) {
      ++pruning.held;
    } else if (!trusted) {
      ++pruning.withheld;
    } else {
      pruning.chosen.push_back(log.entry);
    }
  }
}

void RemoveChosenDatedLogs(FileSystem& fs, const OpenFile& dir, const DatedLogPlace& place,
                           DatedLogPruning& pruning) {
  for (const std::string& entry : pruning.chosen) {
    int rc = fs.RemoveAt(dir.fd, entry);
    if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocRemoveDatedLog, place.NameOf(entry));
    ++pruning.removed;
  }
}

std::string PruningLine(const DatedLogPruning& pruning, const DatedLogPlace& place, bool dry_run) {
  const std::string where = place.IsArchive() ? " in " + place.path : "";
  std::string line;
  const std::size_t n = pruning.chosen.size();
  if (n == 0) {
    line = std::string(dry_run ? "no dated log would be removed" : "no dated log removed") + where +
           " (--keep=" + std::to_string(pruning.keep) + ")";
  } else {
    // The names say where.
    line = std::string(dry_run ? "would remove " : "removed ") + DatedLogs(n) + " beyond " +
           MostRecent(pruning.keep);
    if (n <= kNamesListed) {
      for (std::size_t i = 0; i < n; ++i) {
        line += (i == 0 ? ": " : ", ") + place.NameOf(pruning.chosen[i]);
      }
    } else {
      line += ", from " + place.NameOf(pruning.chosen.front()) + " to " +
              place.NameOf(pruning.chosen.back());
    }
  }
  if (pruning.held > 0) {
    line += "; " + DatedLogs(pruning.held) + " beyond them kept, the board perhaps still " +
            "writing into " + (pruning.held == 1 ? "it" : "them") + " (the night record follows " +
            (pruning.held == 1 ? "it" : "them") + ")";
  }
  return line;
}

std::string WithheldWarning(const DatedLogPruning& pruning) {
  if (pruning.withheld == 0) return "";
  return DatedLogs(pruning.withheld) + " beyond " + MostRecent(pruning.keep) +
         " kept tonight, the night record being made anew: whether the board still writes into " +
         (pruning.withheld == 1 ? "it" : "any of them") +
         " is not known tonight; the next night removes what the new record does not follow";
}

std::string PruningLeft(const DatedLogPruning& pruning) {
  if (pruning.chosen.empty()) return "";
  return std::to_string(pruning.removed) + " of the " + DatedLogs(pruning.chosen.size()) +
         " beyond " + MostRecent(pruning.keep) + " removed, the rest kept";
}

}  // namespace tallo
