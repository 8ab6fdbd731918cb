// Setting the counted caller log aside and making its successor.
#include "driver/log_set_aside.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "driver/run_warnings.h"
#include "driver/write_refusal.h"
#include "scan/download_record.h"

namespace tallo {
namespace {

enum Location {
  kLocNoCallersLog = 1181,
  kLocDatedNameTaken = 1182,
  kLocNewLogOwner = 1183,
  kLocMakeNewLog = 1184,
  kLocRenameLog = 1185,
  kLocPlaceNewLog = 1186,
  kLocMoveLateRecords = 1187,
  kLocCutDatedLog = 1188,
};

// How the new log's name ends until it takes the log's place.
constexpr char kNewLogSuffix[] = ".log";

// A board that opened the log just before the rename may still be writing
// into it: its write is waited for until the old log has been quiet so long.
constexpr auto kLateWriteQuiet = std::chrono::milliseconds(50);
// A board that keeps writing into the old log for longer holds it open: its
// writes there are left where they are.
constexpr auto kLongestLateWrites = std::chrono::seconds(2);

using Steady = std::chrono::steady_clock;

// How much of the old log's late bytes to copy: whole records only while
// the board may be writing (a record it is in the middle of writing would
// otherwise begin the new log in two pieces), or everything once it is
// quiet.
enum class LateBytes { kWholeRecords, kAll };

// Appends the old log's bytes from `from` to its present end to `fd`, at
// `offset` or, when it is negative, at the file's end. The offset it
// reached.
std::int64_t CopyLateBytes(FileSystem& fs, const RecordFile& old_log, std::int64_t from, int fd,
                           std::int64_t offset, const std::string& to_name, LateBytes which) {
  std::int64_t end = fs.Length(old_log.fd);
  if (end < 0) FailRunForErrno(static_cast<int>(-end), kLocMoveLateRecords, old_log.name);
  if (which == LateBytes::kWholeRecords && end > from) {
    end = from + (end - from) / kCallerRecordLength * kCallerRecordLength;
  }
  std::vector<std::uint8_t> block(64 * 1024);
  while (from < end) {
    std::int64_t got = ReadFully(fs, old_log.fd, block.data(),
                                 static_cast<std::size_t>(std::min<std::int64_t>(
                                     end - from, static_cast<std::int64_t>(block.size()))),
                                 from);
    if (got < 0) FailRunForErrno(static_cast<int>(-got), kLocMoveLateRecords, old_log.name);
    if (got == 0) break;  // cut short meanwhile
    std::int64_t put =
        WriteFully(fs, fd, block.data(), static_cast<std::size_t>(got), offset < 0 ? -1 : offset);
    if (put < 0) FailRunForErrno(static_cast<int>(-put), kLocMoveLateRecords, to_name);
    from += got;
    if (offset >= 0) offset += got;
  }
  return from;
}

std::string Records(std::int64_t bytes) {
  std::int64_t n = bytes / kCallerRecordLength;
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

bool HasLogToSetAside(const RunState& state) {
  return state.aside.wanted && state.aside.counted_bytes > 0;
}

}  // namespace

std::string DatedLogName(const std::string& entry, const std::string& today) {
  // MM-DD-YYYY
  return entry + "-" + today.substr(6, 4) + today.substr(0, 2) + today.substr(3, 2);
}

void RefuseLogThatCannotBeSetAside(RunState& state, const std::string& entry) {
  FileSystem& fs = state.fs;
  LogSetAside& aside = state.aside;
  aside.dated_entry = DatedLogName(entry, state.clock.TodayText());
  FileStatus log;
  int rc = fs.StatusAt(state.board.fd, entry, &log);
  if (rc == -ENOENT) {
    FailRun(kErrFileNotFound, kLocNoCallersLog,
            "tallo: no caller log in " + state.board_path +
                ", nothing counted or made; is it the board's directory?");
  }
  if (rc < 0) FailRunForErrno(-rc, kLocNoCallersLog, entry);
  FileStatus dated;
  rc = fs.StatusAt(state.board.fd, aside.dated_entry, &dated);
  if (rc == 0) {
    FailRun(kErrFileExists, kLocDatedNameTaken,
            "tallo: " + aside.dated_entry + " already exists (set aside tonight already?): " +
                "nothing counted, " + entry + " stays for the next night");
  }
  if (rc != -ENOENT) FailRunForErrno(-rc, kLocDatedNameTaken, aside.dated_entry);
  // Only root may give a new file to another user: a log that the board
  // writes as another user would be followed by one that user cannot write.
  // A run that changes nothing says so and goes on.
  if (log.IsRegular() && state.identity.uid != 0 && log.owner != state.identity.uid) {
    const std::string owner = UserShown(log.owner);
    const std::string user = UserShown(state.identity.uid);
    const std::string words = "tallo: " + entry + ": owned by " + owner + ", and a run as " + user +
                              " cannot give its new empty log to " + owner + ": set it aside as " +
                              owner + " or as root";
    if (!state.ChangesNothing()) FailRun(kErrAccessDenied, kLocNewLogOwner, words);
    if (!state.refusal_told) WarnOfRefusedRun(state.warnings, words, user);
    state.refusal_told = true;
  }
}

void NoteCountedLength(RunState& state, std::int64_t counted_bytes) {
  state.aside.counted_bytes = counted_bytes;
  state.aside.moved_to = counted_bytes;
}

void MakeNewLog(RunState& state) {
  if (!HasLogToSetAside(state)) return;
  FileSystem& fs = state.fs;
  LogSetAside& aside = state.aside;
  const RecordFile& log = state.callers_log;
  FileStatus old = StatusOf(fs, log, kLocMakeNewLog);
  CreateReplacement(fs, aside.new_log, state.board.fd, state.board_path, log.entry, kNewLogSuffix,
                    log.name, old, kLocMakeNewLog);
  FileStatus made = StatusOf(fs, aside.new_log.out, kLocMakeNewLog);
  if (made.owner != old.owner || made.group != old.group) {
    // The mode stays the permission bits the new file was given: a
    // set-user-ID or set-group-ID bit of the old log is never handed on.
    int rc = fs.ChangeOwner(aside.new_log.out.fd, old.owner, old.group);
    if (rc < 0) FailRunForErrno(-rc, kLocNewLogOwner, log.name);
  }
  // What the board wrote during the run, moved at once: what it writes from
  // here to the rename is moved after it.
  aside.moved_to = CopyLateBytes(fs, log, aside.counted_bytes, aside.new_log.out.fd, 0, log.name,
                                 LateBytes::kWholeRecords);
  aside.late_bytes = aside.moved_to - aside.counted_bytes;
  aside.new_log.out.offset = aside.late_bytes;
}

void SetLogAside(RunState& state) {
  if (!HasLogToSetAside(state)) return;
  FileSystem& fs = state.fs;
  LogSetAside& aside = state.aside;
  const RecordFile& log = state.callers_log;
  const int board = state.board.fd;
  FileStatus named;
  int rc = fs.StatusAt(board, log.entry, &named);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocRenameLog, log.name);
  if (rc == -ENOENT || !named.SameFile(StatusOf(fs, log, kLocRenameLog))) {
    FailRun(kErrBadFileName, kLocRenameLog,
            "tallo: " + log.name + ": renamed or replaced by another program during the run");
  }
  rc = fs.RenameNoReplaceAt(board, log.entry, board, aside.dated_entry);
  if (rc == -EEXIST) {
    FailRun(kErrFileExists, kLocRenameLog,
            "tallo: " + aside.dated_entry + ": made by another program during the run");
  }
  if (rc < 0) FailRunForErrno(-rc, kLocRenameLog, aside.dated_entry);
  aside.renamed = true;
  rc = fs.RenameNoReplaceAt(board, aside.new_log.out.entry, board, log.entry);
  if (rc == -EEXIST) {
    // The board made a log of its own in the moment between the renames: it
    // is the log now, and the late bytes go into it.
    rc = fs.RemoveAt(board, aside.new_log.out.entry);
    if (rc < 0) FailRunForErrno(-rc, kLocPlaceNewLog, aside.new_log.out.name);
    aside.moved_to = aside.counted_bytes;
    aside.late_bytes = 0;
  } else if (rc < 0) {
    FailRunForErrno(-rc, kLocPlaceNewLog, log.name);
  }
  aside.new_log.made = false;
  CloseFile(fs, aside.new_log.out, kLocPlaceNewLog);
  aside.new_log_in_place = true;
  OpenOrFail(fs, aside.live_log, board, log.entry, log.name, OpenMode::kAppendNoFollow,
             kLocPlaceNewLog);
  if (!StatusOf(fs, aside.live_log, kLocPlaceNewLog).IsRegular()) {
    FailRun(kErrBadFileName, kLocPlaceNewLog,
            "tallo: " + log.name + ": made by another program during the run, not a regular file");
  }
}

void MoveLateRecords(RunState& state) {
  if (!HasLogToSetAside(state)) return;
  FileSystem& fs = state.fs;
  LogSetAside& aside = state.aside;
  const RecordFile& log = state.callers_log;
  // The dated log, open for its cut; the file counted, or the cut would
  // fall on another.
  OpenFile dated;
  OpenOrFail(fs, dated, state.board.fd, aside.dated_entry, aside.dated_entry,
             OpenMode::kAppendNoFollow, kLocCutDatedLog);
  if (!StatusOf(fs, dated, kLocCutDatedLog).SameFile(StatusOf(fs, log, kLocCutDatedLog))) {
    FailRun(kErrBadFileName, kLocCutDatedLog,
            "tallo: " + aside.dated_entry + ": replaced by another program during the run");
  }
  const Steady::time_point start = Steady::now();
  Steady::time_point last_growth = start;
  std::int64_t last_seen = -1;
  auto copy = [&](LateBytes which) {
    std::int64_t reached =
        CopyLateBytes(fs, log, aside.moved_to, aside.live_log.fd, -1, log.name, which);
    aside.late_bytes += reached - aside.moved_to;
    bool grew = reached != aside.moved_to;
    aside.moved_to = reached;
    return grew;
  };
  for (;;) {
    const std::int64_t seen = fs.Length(log.fd);
    if (seen < 0) FailRunForErrno(static_cast<int>(-seen), kLocMoveLateRecords, log.name);
    bool grew = copy(LateBytes::kWholeRecords);
    Steady::time_point now = Steady::now();
    if (grew || seen != last_seen) last_growth = now;
    last_seen = seen;
    if (now - start > kLongestLateWrites) {
      // Cut, it could lose what the board is writing now: what is moved
      // stays in the dated log too, and is counted once, from the new log.
      state.warnings.push_back("tallo: " + aside.dated_entry +
                               ": the board still writes into it, through a descriptor it opened "
                               "before the set-aside: its records there from byte " +
                               std::to_string(aside.counted_bytes) +
                               " on are copied into the new " + log.name +
                               " and not counted from here; what it writes there next is not "
                               "counted: have the board open its log anew");
      CloseFile(fs, dated, kLocCutDatedLog);
      return;
    }
    if (now - last_growth < kLateWriteQuiet) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // Quiet so long, the board is writing no record: a piece of one left
    // at the end is all there is of it.
    copy(LateBytes::kAll);
    // On stable storage in the new log before they leave the dated one.
    int rc = fs.Sync(aside.live_log.fd);
    if (rc < 0) FailRunForErrno(-rc, kLocMoveLateRecords, log.name);
    // The sync may take long: what the board wrote meanwhile would go with
    // the cut, so it is moved first, and the quiet waited for again.
    const std::int64_t before_cut = fs.Length(log.fd);
    if (before_cut < 0) {
      FailRunForErrno(static_cast<int>(-before_cut), kLocMoveLateRecords, log.name);
    }
    if (before_cut != aside.moved_to) {
      last_growth = Steady::now();
      last_seen = -1;
      continue;
    }
    rc = fs.Truncate(dated.fd, aside.counted_bytes);
    if (rc == 0) rc = fs.Sync(dated.fd);
    if (rc < 0) FailRunForErrno(-rc, kLocCutDatedLog, aside.dated_entry);
    std::int64_t end = fs.Length(dated.fd);
    if (end < 0) FailRunForErrno(static_cast<int>(-end), kLocCutDatedLog, aside.dated_entry);
    if (end == aside.counted_bytes) break;
    // Written since the cut, at its end: moved in turn.
    aside.moved_to = aside.counted_bytes;
    last_growth = Steady::now();
    last_seen = -1;
  }
  CloseFile(fs, dated, kLocCutDatedLog);
  aside.late_records_moved = true;
}

std::string SetAsideByHand(const RunState& state) {
  const LogSetAside& aside = state.aside;
  if (!HasLogToSetAside(state)) return "";
  const std::string& log = state.callers_log.name;
  const std::string& dated = aside.dated_entry;
  const std::string counted = std::to_string(aside.counted_bytes);
  if (!aside.renamed) {
    return log + " is counted but not set aside: rename it " + dated + " and make a new empty " +
           log +
           " by hand before the next night, or its downloads "
           "are counted again";
  }
  if (!aside.new_log_in_place) {
    return log + " is set aside as " + dated + ", but no new " + log + " was made: make an " +
           "empty " + log + " with " + dated + "'s owner and mode, append to it what " + dated +
           " holds past its first " + counted + " bytes (tail -c +" +
           std::to_string(aside.counted_bytes + 1) + " " + dated + " >> " + log + "), then cut " +
           dated + " to " + counted + " bytes (truncate -s " + counted + " " + dated + ")";
  }
  if (!aside.late_records_moved) {
    return log + " is set aside as " + dated + "; the records the board wrote during the run, " +
           "past the first " + counted + " bytes of " + dated + ", may not all be in the new " +
           log + " yet: append those missing from it by hand, then cut " + dated + " to " +
           counted + " bytes (truncate -s " + counted + " " + dated + ")";
  }
  return "";
}

std::string SetAsideLine(const RunState& state) {
  const LogSetAside& aside = state.aside;
  const std::string& log = state.callers_log.name;
  if (aside.counted_bytes == 0) {
    return log + " is empty: " + (state.dry_run ? "it would be " : "") +
           "left in place, not set aside";
  }
  if (state.dry_run) {
    return log + " would be set aside as " + aside.dated_entry + " (" +
           Records(aside.counted_bytes) + "), a new empty " + log + " made in its place";
  }
  const std::string set_aside =
      log + " set aside as " + aside.dated_entry + " (" + Records(aside.counted_bytes) + "), ";
  if (aside.late_bytes == 0) return set_aside + "a new empty " + log + " made in its place";
  return set_aside + "a new " + log + " made in its place, holding the " +
         Records(aside.late_bytes) + " written during the run";
}

}  // namespace tallo
