// Reading the night record and telling its logs again.
#include "night/night_start.h"

#include <cerrno>

#include "base/failure.h"
#include "base/file_names.h"
#include "night/dated_log_place.h"
#include "night/dated_logs.h"
#include "night/log_marks.h"
#include "scan/download_record.h"

namespace tallo {
namespace {

enum Location {
  kLocReadNightRecord = 7101,
  kLocOpenFollowedLog = 7102,
  kLocFingerprintLog = 7103,
  kLocListDatedLogs = 7104,
};

// A record larger than this is no record tallo wrote.
constexpr std::int64_t kLargestRecord = 1 << 20;

// Whether the board holds a dated log of the live log, beside it or in the
// archive: the sign of nights before this one.
bool HasDatedLogs(FileSystem& fs, const OpenFile& board, const DatedLogPlace& place,
                  const std::string& live_entry) {
  std::vector<const OpenFile*> dirs = {&board};
  if (place.IsArchive()) dirs.push_back(&place.dir);
  for (const OpenFile* dir : dirs) {
    std::vector<std::string> entries;
    int rc = fs.ListDirectory(dir->fd, &entries);
    if (rc < 0) FailRunForErrno(-rc, kLocListDatedLogs, dir->name);
    for (const std::string& entry : entries) {
      if (IsDatedLogOf(entry, live_entry)) return true;
    }
  }
  return false;
}

// The fingerprint of the first `mark.counted` bytes of the open file; none
// when it is shorter.
std::optional<std::uint64_t> CountedFingerprint(FileSystem& fs, int fd, const std::string& name,
                                                const LogMark& mark, const FileStatus& status) {
  if (status.size < mark.counted) return std::nullopt;
  std::uint64_t fingerprint = 0;
  int rc = LogFingerprint(fs, fd, mark.counted, &fingerprint);
  if (rc == -ERANGE) return std::nullopt;  // cut short meanwhile
  if (rc < 0) FailRunForErrno(-rc, kLocFingerprintLog, name);
  return fingerprint;
}

std::string Records(const LogMark& mark) {
  const std::int64_t n = mark.counted / kCallerRecordLength;
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

std::string CountedAgainWords(const std::string& name, const LogMark& mark) {
  return "tallo: " + name + ": shorter than, or changed within, the " + Records(mark) +
         " the night record counted of it: counted again from its start";
}

}  // namespace

std::string RecordShown(std::int64_t offset) {
  if (offset == 0) return "its start";
  return "record " + std::to_string(offset / kCallerRecordLength + 1);
}

void ReadNightRecord(FileSystem& fs, const OpenFile& board, const std::string& live_entry,
                     std::span<const std::uint8_t> counts, NightState& night,
                     std::vector<std::string>& warnings) {
  const std::string& name = night.record_entry;
  int fd = fs.OpenAt(board.fd, name, OpenMode::kReadNoFollow);
  if (fd == -ENOENT) {
    if (HasDatedLogs(fs, board, night.place, live_entry)) {
      warnings.push_back("tallo: no night record (" + name + ") beside the dated logs of " +
                         live_entry + ": " + live_entry +
                         " counted from its start, and the record made anew");
    }
    return;
  }
  if (fd == -ELOOP) {
    FailRun(kErrBadFileName, kLocReadNightRecord,
            "tallo: " + name + ": a symbolic link, not a regular file");
  }
  OpenFile record;
  TakeDescriptor(record, fd, board.fd, name, name, kLocReadNightRecord);
  night.record_found = true;
  FileStatus status = StatusOf(fs, record, kLocReadNightRecord);
  night.record_status = status;
  if (!status.IsRegular()) {
    CloseQuietly(fs, record);
    FailRun(kErrBadFileName, kLocReadNightRecord, "tallo: " + name + ": not a regular file");
  }
  std::string text;
  if (status.size <= kLargestRecord) {
    text.resize(static_cast<std::size_t>(status.size));
    std::int64_t got = ReadFully(fs, record.fd, text.data(), text.size(), 0);
    if (got < 0) {
      CloseQuietly(fs, record);
      FailRunForErrno(static_cast<int>(-got), kLocReadNightRecord, name);
    }
    text.resize(static_cast<std::size_t>(got));
  }
  CloseFile(fs, record, kLocReadNightRecord);
  std::optional<NightRecord> read = ParseNightRecord(text);
  if (!read) {
    warnings.push_back("tallo: " + name +
                       ": not a night record tallo can read (damaged?): every caller log "
                       "counted from its start, and the record made anew");
    return;
  }
  const NightMarks* marks = MarksInForce(*read, counts, night.counts_hash);
  if (marks == nullptr) {
    warnings.push_back("tallo: " + name +
                       ": the night record of another count file (was it replaced?): every "
                       "caller log counted from its start, and the record made anew");
    return;
  }
  night.in_force = *marks;
}

void FindWhereCountingStarts(FileSystem& fs, const OpenFile& board, const RunIdentity& identity,
                             const RecordFile& live, bool live_missing, NightState& night,
                             std::vector<std::string>& warnings) {
  night.live_from = 0;
  night.followed.clear();
  if (!night.in_force) return;
  std::optional<FileStatus> live_status;
  if (!live_missing) live_status = StatusOf(fs, live, kLocOpenFollowedLog);
  bool live_told = false;
  for (const LogMark& mark : night.in_force->logs) {
    // The live log first: a log the record calls dated may be the live log
    // still, when the run that set it aside ended before the rename.
    if (live_status && !live_told) {
      std::optional<std::uint64_t> fingerprint =
          CountedFingerprint(fs, live.fd, live.name, mark, *live_status);
      if (IsFileOfMark(mark, *live_status, fingerprint)) {
        live_told = true;
        if (CountedPartIntact(mark, *live_status, fingerprint)) {
          night.live_from = mark.counted;
        } else {
          warnings.push_back(CountedAgainWords(live.name, mark));
        }
        continue;
      }
    }
    if (SameIgnoringCase(mark.name, live.entry)) {
      // The live log the record knew is not the one there now.
      if (mark.counted > 0 && live_missing) {
        warnings.push_back("tallo: no " + live.name + ", though the night record counted " +
                           Records(mark) +
                           " of one: what the board wrote into it since is not counted");
      } else if (mark.counted > 0) {
        warnings.push_back("tallo: " + live.name + ": not the log the night record counted " +
                           Records(mark) + " of (was it replaced?): counted from its start");
      }
      continue;
    }
    FollowedLog log;
    int fd = OpenLogBelowBoard(fs, board, identity, mark.name, kLocOpenFollowedLog);
    if (fd == -ENOENT) continue;  // moved or removed: the sysop's to keep
    const std::string replaced = "tallo: " + mark.name +
                                 ": not the log the night record follows (was it replaced?): "
                                 "no longer followed";
    if (fd == -ELOOP) {
      warnings.push_back(replaced);
      continue;
    }
    TakeDescriptor(log.file, fd, board.fd, mark.name, mark.name, kLocOpenFollowedLog);
    log.file.record_length = kCallerRecordLength;
    FileStatus status = StatusOf(fs, log.file, kLocOpenFollowedLog);
    std::optional<std::uint64_t> fingerprint =
        status.IsRegular() ? CountedFingerprint(fs, log.file.fd, log.file.name, mark, status)
                           : std::nullopt;
    if (!status.IsRegular() || !IsFileOfMark(mark, status, fingerprint)) {
      warnings.push_back(replaced);
      CloseFile(fs, log.file, kLocOpenFollowedLog);
      continue;
    }
    log.mark = mark;
    log.mark.device = status.device;  // as the file is now known
    if (CountedPartIntact(mark, status, fingerprint)) {
      log.from = mark.counted;
    } else {
      warnings.push_back(CountedAgainWords(log.file.name, mark));
    }
    night.followed.push_back(std::move(log));
  }
}

}  // namespace tallo
