// Setting the counted caller log aside and putting its successor in place.
#include "night/log_set_aside.h"

#include <cerrno>

#include "base/failure.h"
#include "base/file_names.h"

namespace tallo {
namespace {

enum Location {
  kLocNoCallersLog = 1181,
  kLocDatedNameTaken = 1182,
  kLocMakeNewLog = 1184,
  kLocRenameLog = 1185,
  kLocPlaceNewLog = 1186,
};

std::string Records(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

}  // namespace

void RefuseLogThatCannotBeSetAside(FileSystem& fs, const OpenFile& board,
                                   const std::string& board_path, const std::string& entry,
                                   const std::string& record_entry, const std::string& today,
                                   const DatedLogPlace& place, LogSetAside& aside) {
  aside.dated_entry = DatedLogName(entry, today);
  aside.dated_name = place.NameOf(aside.dated_entry);
  FileStatus found;
  int rc = fs.StatusAt(board.fd, entry, &found);
  if (rc == -ENOENT) {
    // A board with a night record is a board: its log is made anew by the
    // board, and tonight there is none to set aside.
    rc = fs.StatusAt(board.fd, record_entry, &found);
    if (rc == 0) return;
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

void NoteLogToSetAside(LogSetAside& aside, std::int64_t length) {
  aside.due = aside.wanted && length > 0;
}

void MakeNewLog(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                const RecordFile& log, const NewFileRights& rights, LogSetAside& aside) {
  if (!aside.due) return;
  CreateReplacement(fs, aside.new_log, board.fd, board_path, log.entry, kNewLogSuffix, log.name,
                    rights, kLocMakeNewLog);
  // Empty, and on stable storage as such with its owner and mode.
  SyncReplacement(fs, aside.new_log, kLocMakeNewLog);
}

void SetLogAside(FileSystem& fs, const OpenFile& board, const DatedLogPlace& place,
                 const RecordFile& log, LogSetAside& aside) {
  if (!aside.due) return;
  FileStatus named;
  int rc = fs.StatusAt(board.fd, log.entry, &named);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocRenameLog, log.name);
  if (rc == -ENOENT || !named.SameFile(StatusOf(fs, log, kLocRenameLog))) {
    FailRun(kErrBadFileName, kLocRenameLog,
            "tallo: " + log.name + ": renamed or replaced by another program during the run");
  }
  // Into the archive too, a rename between the two directories: never a copy.
  rc = fs.RenameNoReplaceAt(board.fd, log.entry, place.Dir(board).fd, aside.dated_entry);
  if (rc == -EEXIST) {
    FailRun(kErrFileExists, kLocRenameLog,
            "tallo: " + aside.dated_name + ": made by another program during the run");
  }
  if (rc < 0) FailRunForErrno(-rc, kLocRenameLog, aside.dated_name);
  aside.renamed = true;
  rc = fs.RenameNoReplaceAt(board.fd, aside.new_log.out.entry, board.fd, log.entry);
  if (rc == -EEXIST) {
    // The board made a log of its own in the moment between the renames: it
    // is the live log, counted from its start by the next run.
    rc = fs.RemoveAt(board.fd, aside.new_log.out.entry);
    if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocPlaceNewLog, aside.new_log.out.name);
    aside.new_log.made = false;
    aside.board_made_log = true;
    return;
  }
  if (rc < 0) FailRunForErrno(-rc, kLocPlaceNewLog, log.name);
  aside.new_log.made = false;
  aside.new_log_in_place = true;
  RefuseOtherFileUnder(fs, aside.new_log, board.fd, log.entry, log.name, kLocPlaceNewLog);
}

std::string SetAsideLeft(const LogSetAside& aside, const std::string& log_name) {
  if (!aside.due || aside.new_log_in_place || aside.board_made_log) return "";
  if (!aside.renamed) {
    return log_name + " is counted but not set aside: the night record holds how far, and the " +
           "next night counts only what follows";
  }
  return log_name + " is set aside as " + aside.dated_name + ", but no new " + log_name +
         " was put in its place: the board makes its own, or make an empty one with " +
         aside.dated_name + "'s owner and mode";
}

std::string SetAsideLine(const LogSetAside& aside, const std::string& log_name,
                         std::int64_t records, bool dry_run) {
  if (aside.log_missing) {
    return "no " + log_name + " tonight: nothing " + (dry_run ? "would be " : "") +
           "set aside (the board makes its log anew)";
  }
  if (!aside.due) {
    return log_name + " is empty: " + (dry_run ? "it would be " : "") +
           "left in place, not set aside";
  }
  if (dry_run) {
    return log_name + " would be set aside as " + aside.dated_name + " (" + Records(records) +
           "), a new empty " + log_name + " made in its place";
  }
  const std::string set_aside =
      log_name + " set aside as " + aside.dated_name + " (" + Records(records) + "), ";
  if (aside.board_made_log) return set_aside + "the board's own new " + log_name + " in its place";
  return set_aside + "a new empty " + log_name + " made in its place";
}

}  // namespace tallo
