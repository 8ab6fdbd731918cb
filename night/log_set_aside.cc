// Setting the counted caller log aside and putting its successor in place.
#include "night/log_set_aside.h"

#include <algorithm>
#include <cerrno>

#include "base/failure.h"
#include "base/file_names.h"
#include "base/inode_flags.h"
#include "base/path_guard.h"

namespace tallo {
namespace {

enum Location {
  kLocNoCallersLog = 1181,
  kLocDatedNameTaken = 1182,
  kLocMakeNewLog = 1184,
  kLocRenameLog = 1185,
  kLocPlaceNewLog = 1186,
  kLocExchangeLogs = 7501,
  kLocFinishSetAside = 7502,
  kLocStoppedDatedNameTaken = 7551,
};

std::string Records(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

// Whether a board's user may make a file in the board's directory: the
// run's own user, where it acts as the board's; where it stays root, any
// user but root only through the directory's owner or its mode.
bool BoardMayMakeLog(FileSystem& fs, const OpenFile& board, bool stays_root) {
  if (!stays_root) return fs.CheckWritable(board.fd, ".") == 0;
  const FileStatus dir = StatusOf(fs, board, kLocNoCallersLog);
  return dir.owner != 0 || (dir.Permissions() & 022) != 0;
}

// The log counted, out of its place under the new log's name, renamed to
// its dated name where the dated logs are kept.
void GiveDatedName(FileSystem& fs, const OpenFile& board, const DatedLogPlace& place,
                   LogSetAside& aside) {
  int rc = fs.RenameNoReplaceAt(board.fd, aside.new_log.out.entry, place.Dir(board).fd,
                                aside.dated_entry);
  if (rc == -EEXIST) {
    FailRun(kErrFileExists, kLocRenameLog,
            "tallo: " + aside.dated_name + ": made by another program during the run");
  }
  if (rc < 0) FailRunForErrno(-rc, kLocRenameLog, aside.dated_name);
  aside.step = SetAsideStep::kDone;
}

// Where the file system cannot exchange two names: the log renamed to its
// dated name, then the new log renamed into its place. Between the two no
// log stands; a kill there leaves none until the board makes one.
void RenameOneAfterTheOther(FileSystem& fs, const OpenFile& board, const DatedLogPlace& place,
                            const RecordFile& log, LogSetAside& aside) {
  int rc = fs.RenameNoReplaceAt(board.fd, log.entry, place.Dir(board).fd, aside.dated_entry);
  if (rc == -EEXIST) {
    FailRun(kErrFileExists, kLocRenameLog,
            "tallo: " + aside.dated_name + ": made by another program during the run");
  }
  if (rc < 0) FailRunForErrno(-rc, kLocRenameLog, aside.dated_name);
  aside.step = SetAsideStep::kDatedWithoutNewLog;
  rc = fs.RenameNoReplaceAt(board.fd, aside.new_log.out.entry, board.fd, log.entry);
  if (rc == -EEXIST) {
    // The board made a log of its own in the moment between the renames: it
    // is the live log, counted from its start by the next run.
    rc = fs.RemoveAt(board.fd, aside.new_log.out.entry);
    if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocPlaceNewLog, aside.new_log.out.name);
    aside.new_log.made = false;
    aside.step = SetAsideStep::kBoardMadeLog;
    return;
  }
  if (rc < 0) FailRunForErrno(-rc, kLocPlaceNewLog, log.name);
  aside.new_log.made = false;
  aside.step = SetAsideStep::kDone;
  RefuseOtherFileUnder(fs, aside.new_log, board.fd, log.entry, log.name, kLocPlaceNewLog);
}

}  // namespace

void RefuseLogThatCannotBeSetAside(FileSystem& fs, const OpenFile& board,
                                   const std::string& board_path, const std::string& entry,
                                   const std::string& record_entry, const std::string& today,
                                   const DatedLogPlace& place, bool stays_root,
                                   LogSetAside& aside) {
  aside.dated_entry = DatedLogName(entry, today);
  aside.dated_name = place.NameOf(aside.dated_entry);
  FileStatus found;
  int rc = fs.StatusAt(board.fd, entry, &found);
  if (rc == -ENOENT) {
    // A board with a night record is a board: its log is made anew by the
    // board, and tonight there is none to set aside.
    rc = fs.StatusAt(board.fd, record_entry, &found);
    if (rc == 0) {
      aside.board_may_make_log = BoardMayMakeLog(fs, board, stays_root);
      return;
    }
    if (rc != -ENOENT) FailRunForErrno(-rc, kLocNoCallersLog, record_entry);
    FailRun(kErrFileNotFound, kLocNoCallersLog,
            "tallo: no caller log in " + board_path +
                ", nothing counted or made; is it the board's directory?");
  }
  if (rc < 0) FailRunForErrno(-rc, kLocNoCallersLog, entry);
  rc = fs.StatusAt(place.Dir(board).fd, aside.dated_entry, &found);
  if (rc == 0) {
    FailRun(kErrFileExists, kLocDatedNameTaken,
            "tallo: " + aside.dated_name + " already exists (set aside tonight already?): " +
                "nothing counted, " + entry + " stays for the next night");
  }
  if (rc != -ENOENT) FailRunForErrno(-rc, kLocDatedNameTaken, aside.dated_name);
}

void NoteLogToSetAside(LogSetAside& aside, bool missing, std::int64_t length) {
  if (!aside.Wanted()) return;
  aside.step = missing      ? SetAsideStep::kLogMissing
               : length > 0 ? SetAsideStep::kDue
                            : SetAsideStep::kLogEmpty;
}

void MakeNewLog(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                const RecordFile& log, const NewFileRights& rights, LogSetAside& aside) {
  if (!aside.Due()) return;
  // A stray new log with bytes in it is a log a stopped night set aside,
  // never an empty log of its own: it is left.
  aside.new_log.strays_empty_only = true;
  CreateReplacement(fs, aside.new_log, board.fd, board_path, log.entry, kNewLogSuffix, log.name,
                    rights, kLocMakeNewLog);
  // Empty, and on stable storage as such with its owner and mode.
  SyncReplacement(fs, aside.new_log, kLocMakeNewLog);
}

void SetLogAside(FileSystem& fs, const OpenFile& board, const DatedLogPlace& place,
                 const RecordFile& log, LogSetAside& aside) {
  if (!aside.Due()) return;
  const FileStatus counted = StatusOf(fs, log, kLocRenameLog);
  FileStatus named;
  int rc = fs.StatusAt(board.fd, log.entry, &named);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocRenameLog, log.name);
  if (rc == -ENOENT || !named.SameFile(counted)) {
    FailRun(kErrBadFileName, kLocRenameLog,
            "tallo: " + log.name + ": renamed or replaced by another program during the run");
  }
  // The new log takes the log's place and the log the new log's name in
  // one step: at no instant is there no log for the board to write into.
  rc = fs.ExchangeAt(board.fd, aside.new_log.out.entry, log.entry);
  if (rc == -EINVAL) return RenameOneAfterTheOther(fs, board, place, log, aside);
  if (rc < 0) FailRunForErrno(-rc, kLocExchangeLogs, log.name);
  aside.new_log.made = false;
  aside.step = SetAsideStep::kExchanged;
  // What came out is the log counted, unless another program put a file in
  // its place in the moment since it was looked at: that goes straight back.
  rc = fs.StatusAt(board.fd, aside.new_log.out.entry, &named);
  if (rc < 0 || !named.SameFile(counted)) {
    int back = fs.ExchangeAt(board.fd, aside.new_log.out.entry, log.entry);
    if (back < 0) FailRunForErrno(-back, kLocExchangeLogs, log.name);
    aside.new_log.made = true;
    aside.step = SetAsideStep::kDue;
    if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocExchangeLogs, log.name);
    FailRun(kErrBadFileName, kLocRenameLog,
            "tallo: " + log.name + ": renamed or replaced by another program during the run");
  }
  GiveDatedName(fs, board, place, aside);
  RefuseOtherFileUnder(fs, aside.new_log, board.fd, log.entry, log.name, kLocPlaceNewLog);
}

void FinishStoppedSetAside(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                           const RunIdentity& identity, const std::string& live_entry,
                           bool changes_nothing, NightState& night,
                           std::vector<std::string>& warnings) {
  std::vector<std::string> entries;
  int rc = fs.ListDirectory(board.fd, &entries);
  if (rc < 0) FailRunForErrno(-rc, kLocFinishSetAside, board_path);
  for (const std::string& entry : entries) {
    if (!IsNewFileOfShape(entry, kNewLogSuffix)) continue;
    FileStatus out;
    rc = fs.StatusAt(board.fd, entry, &out);
    if (rc == -ENOENT) continue;
    if (rc < 0) FailRunForErrno(-rc, kLocFinishSetAside, entry);
    if (!out.IsRegular() || out.size == 0) continue;
    bool known = false;
    std::vector<LogMark> no_marks;
    for (LogMark& mark : night.in_force ? night.in_force->logs : no_marks) {
      if (mark.device != out.device || mark.inode != out.inode ||
          SameIgnoringCase(mark.name, live_entry)) {
        continue;
      }
      known = true;
      const PathParts parts = SplitPath(mark.name);
      OpenFile dir;
      if (!parts.directory.empty()) {
        int fd = GuardedWalk(fs, identity, kLocFinishSetAside)
                     .OpenDirectoryIfThere(board.fd, parts.directory, board_path);
        // Its directory gone: the log stays where it is, known by its mark.
        if (fd == -ENOENT || fd == -ENOTDIR) break;
        TakeDescriptor(dir, fd, board.fd, parts.directory, parts.directory, kLocFinishSetAside);
      }
      const int to = parts.directory.empty() ? board.fd : dir.fd;
      const std::string shown = "tallo: " + entry + ": the log a stopped night counted and put ";
      // Its dated name another file's: counted on under either name, the
      // record would lose what the board writes into it; a dry run ends as
      // the run does.
      const auto refuse_taken_name = [&] {
        FailRun(kErrFileExists, kLocStoppedDatedNameTaken,
                shown + "out of its place, whose dated name, " + mark.name +
                    ", is another file's: nothing counted; rename one of them");
      };
      FileStatus taken;
      rc = fs.StatusAt(to, parts.last, &taken);
      if (rc == 0) refuse_taken_name();
      if (rc != -ENOENT) FailRunForErrno(-rc, kLocStoppedDatedNameTaken, mark.name);
      // An attribute that stops its rename stops every run, the dry run too.
      OpenFile counted;
      TakeDescriptor(counted, fs.OpenAt(board.fd, entry, OpenMode::kReadNoFollow), board.fd, entry,
                     entry, kLocFinishSetAside);
      RefuseStoppingAttribute(fs, counted.fd, entry, /*directory=*/false,
                              "its rename to its dated name, " + mark.name, "", kLocFinishSetAside);
      CloseFile(fs, counted, kLocFinishSetAside);
      if (changes_nothing) {
        warnings.push_back(shown + "out of its place; a run would give it its dated name, " +
                           mark.name);
        // Counted on from its mark under the name it has now.
        mark.name = entry;
      } else {
        rc = fs.RenameNoReplaceAt(board.fd, entry, to, parts.last);
        if (rc == -EEXIST) {
          refuse_taken_name();
        } else if (rc < 0) {
          FailRunForErrno(-rc, kLocFinishSetAside, mark.name);
        } else {
          rc = fs.SyncDirectory(to);
          if (rc == 0 && to != board.fd) rc = fs.SyncDirectory(board.fd);
          if (rc < 0) FailRunForErrno(-rc, kLocFinishSetAside, mark.name);
          warnings.push_back(shown + "out of its place, given its dated name, " + mark.name);
          // As the stopped night would have measured it at its rename: only
          // what the board writes there from now on is told of.
          mark.night_seen = std::max(mark.night_seen, out.size);
        }
      }
      if (dir.fd >= 0) CloseFile(fs, dir, kLocFinishSetAside);
      break;
    }
    if (!known) {
      warnings.push_back("tallo: " + entry +
                         ": a caller log a stopped night put out of its place, which the night "
                         "record in force does not know: left as it is; give it a dated name of "
                         "its own (" +
                         live_entry + "-YYYYMMDD) to keep it, or remove it");
    }
  }
  // The new logs stopped nights made and left empty; one that holds bytes
  // and no mark names is left for the sysop.
  if (!changes_nothing) {
    RemoveStrayNewFiles(fs, board.fd, board_path, kNewLogSuffix, kLocFinishSetAside,
                        /*empty_only=*/true);
  }
}

std::string SetAsideLeft(const LogSetAside& aside, const std::string& log_name) {
  switch (aside.step) {
    case SetAsideStep::kDue:
      return log_name + " is counted but not set aside: the night record holds how far, and the " +
             "next night counts only what follows";
    case SetAsideStep::kExchanged:
      return "a new empty " + log_name + " is in place, and the log counted is " +
             aside.new_log.out.entry + ": the next run gives it its dated name, " +
             aside.dated_name;
    case SetAsideStep::kDatedWithoutNewLog:
      return log_name + " is set aside as " + aside.dated_name + ", but no new " + log_name +
             " was put in its place: the board makes its own, or make an empty one with " +
             aside.dated_name + "'s owner and mode";
    default:
      return "";
  }
}

std::string SetAsideLine(const LogSetAside& aside, const std::string& log_name,
                         std::int64_t records, bool dry_run) {
  if (aside.step == SetAsideStep::kLogMissing) {
    const std::string nothing =
        "no " + log_name + " tonight: nothing " + (dry_run ? "would be " : "") + "set aside";
    if (aside.board_may_make_log) return nothing + " (the board makes its log anew)";
    return nothing + "; only root may make files in the board's directory, so the board cannot " +
           "make its log anew: make an empty " + log_name + " with the owner the board writes " +
           "it as";
  }
  if (!aside.Due()) {
    return log_name + " is empty: " + (dry_run ? "it would be " : "") +
           "left in place, not set aside";
  }
  if (dry_run) {
    return log_name + " would be set aside as " + aside.dated_name + " (" + Records(records) +
           "), a new empty " + log_name + " made in its place";
  }
  const std::string set_aside =
      log_name + " set aside as " + aside.dated_name + " (" + Records(records) + "), ";
  if (aside.step == SetAsideStep::kBoardMadeLog) {
    return set_aside + "the board's own new " + log_name + " in its place";
  }
  return set_aside + "a new empty " + log_name + " made in its place";
}

}  // namespace tallo
