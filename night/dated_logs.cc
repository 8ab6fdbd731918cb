// Finding the dated logs where they are kept.
#include "night/dated_logs.h"

#include <algorithm>
#include <cerrno>

#include "base/failure.h"
#include "base/file_names.h"

namespace tallo {

std::vector<DatedLog> DatedLogsIn(FileSystem& fs, const OpenFile& dir,
                                  const std::string& live_entry, int location) {
  std::vector<std::string> entries;
  int rc = fs.ListDirectory(dir.fd, &entries);
  // A directory that cannot be listed ends the run, so an empty result means no dated log was
  // found there.
  if (rc < 0) FailRunForErrno(-rc, location, dir.name);
  std::vector<DatedLog> logs;
  for (const std::string& entry : entries) {
    if (!IsDatedLogOf(entry, live_entry)) continue;
    FileStatus status;
    rc = fs.StatusAt(dir.fd, entry, &status);
    // A name can vanish between the listing and this look; it is passed over, while any other
    // error ends the run.
    if (rc == -ENOENT) continue;
    if (rc < 0) FailRunForErrno(-rc, location, entry);
    // `spared` stays false here: MarkSparedLogs sets it later, by inode or by name.
    if (status.IsRegular()) logs.push_back({entry, status.inode});
  }
  SortDatedLogs(logs);
  return logs;
}

void SortDatedLogs(std::vector<DatedLog>& logs) {
  auto date = [](const DatedLog& log) { return DateInDatedName(log.entry); };
  std::sort(logs.begin(), logs.end(), [&](const DatedLog& a, const DatedLog& b) {
    // The name decides between equal dates, since std::sort keeps no order among equals.
    return date(a) != date(b) ? date(a) < date(b) : a.entry < b.entry;
  });
}

}  // namespace tallo
