// The state of one run, held by the run driver: the file system and clock it
// runs on, the directories and the file table, the console and the count
// store. Each phase is handed the few parts it uses.
#pragma once

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "base/file_system.h"
#include "base/open_file.h"
#include "base/path_guard.h"
#include "base/record_file.h"
#include "base/replacement_file.h"
#include "base/text_file.h"
#include "driver/night_numbers.h"
#include "screens/console.h"
#include "store/count_store.h"

namespace tallo {

inline constexpr char kCallersLogName[] = "callers.log";
inline constexpr char kCountFileName[] = "tallo.dat";
inline constexpr char kRankedListName[] = "dnld.log";
inline constexpr char kLockFileName[] = "tallo.lck";
// The board's files, each matched in any letter case; no bulletin may be
// named as one of them.
inline constexpr const char* kBoardFileNames[] = {kCallersLogName, kCountFileName, kRankedListName,
                                                  kLockFileName};
inline constexpr char kDefaultBulletinName[] = "Tallo.txt";
// How the names of the new count file and the new bulletin end until they
// are renamed into place, in the directories of the files they replace.
inline constexpr char kNewCountFileSuffix[] = ".dat";
inline constexpr char kNewBulletinSuffix[] = ".txt";

// What --set-aside does with the caller log after the commit.
struct LogSetAside {
  bool wanted = false;
  std::string dated_entry;          // the name the log takes, "<its spelling>-YYYYMMDD"
  std::int64_t counted_bytes = 0;   // the whole records the scan read; 0: nothing to set aside
  ReplacementFile new_log;          // the new empty log, under a name of its own until renamed
  OpenFile live_log;                // the new log in the log's place, written at its end
  std::int64_t moved_to = 0;        // the old log's bytes from counted_bytes to here are moved
  std::int64_t late_bytes = 0;      // the bytes moved in all
  bool renamed = false;             // the log has its dated name
  bool new_log_in_place = false;    // ... and the new log has the log's
  bool late_records_moved = false;  // ... and the dated log holds the counted records alone
};

struct RunState {
  RunState(FileSystem& file_system, Clock& run_clock) : fs(file_system), clock(run_clock) {}

  FileSystem& fs;
  Clock& clock;
  std::string board_dir = ".";   // where the board's files lie
  std::string board_path = ".";  // the board's directory as messages name it
  // Named by -C: a directory that must hold a board already.
  bool board_named = false;
  RunIdentity identity = ProcessIdentity();
  std::string command_tail;
  // A dry run counts, ranks and formats as a run does, but makes and
  // changes nothing: the bulletin, or the list, goes to `output_fd`.
  bool dry_run = false;
  // Every count on `output_fd`: after a dry run's counting, or alone (the
  // count file read and nothing else).
  bool list_counts = false;
  int output_fd = 1;
  bool ChangesNothing() const { return dry_run || list_counts; }

  // The directories, open from the start of the run.
  OpenFile board;
  OpenFile bulletin_dir;

  // The file table.
  RecordFile callers_log;      // 80-byte records, read only
  RecordFile count_file;       // 26-byte records, read once
  TextWriter ranked_list;      // "dnld.log", written and read back
  ReplacementFile bulletin;    // the new bulletin, or the device it is written into
  ReplacementFile new_counts;  // the new count file
  OpenFile lock;               // the lock file, locked while the run lives
  ReplacementFile new_lock;    // a lock file to replace one others may open

  std::string bulletin_name;
  std::string bulletin_shown;        // the bulletin as spelled in its directory, for -v
  bool callers_log_missing = false;  // an empty file of the run's own stands in
  bool count_file_missing = false;   // ... and for this one the commit makes it
  bool refusal_told = false;         // a run that changes nothing has said what a run may not write
  bool bulletin_in_place = false;    // the new bulletin has replaced the old one
  bool counts_in_place = false;      // the new count file has replaced the old one
  bool committed = false;            // ... and is on stable storage

  // Lines on what the run found odd, shown after the console has ended.
  std::vector<std::string> warnings;
  // --set-aside.
  LogSetAside aside;
  // What the scan and the counting came to, for the verbose line.
  NightNumbers night;

  // The text console that the screens and the error report draw on.
  Console console;

  CountStore counts;
};

// The location numbers of the error report for a failed close.
inline constexpr int kLocCloseCallersLog = 1112;
inline constexpr int kLocCloseCountFile = 1113;
inline constexpr int kLocCloseBulletin = 1114;
inline constexpr int kLocCloseRankedList = 1115;
inline constexpr int kLocCloseDirectory = 1121;
inline constexpr int kLocCloseLockFile = 1194;

// A file of the table or a directory. A writer is closed by its own close,
// which hands on what is pending before the descriptor goes.
struct RunFile {
  std::variant<OpenFile*, TextWriter*> file;
  int close_location;
};

// Closes the file; a failure ends the run.
inline void CloseRunFile(FileSystem& fs, const RunFile& run_file) {
  std::visit([&](auto* file) { CloseFile(fs, *file, run_file.close_location); }, run_file.file);
}

// After a failure already reported: nothing pending is written, and what goes
// wrong is not reported again.
inline void CloseRunFileQuietly(FileSystem& fs, const RunFile& run_file) {
  std::visit([&](auto* file) { CloseQuietly(fs, *file); }, run_file.file);
}

// The file table and the directories, in the order in which a run closes
// them: the lock file after the other files, since its lock keeps other
// runs from the board's files.
inline std::array<RunFile, 10> RunFiles(RunState& state) {
  return {{{&state.callers_log, kLocCloseCallersLog},
           {&state.aside.new_log.out, kLocCloseCallersLog},
           {&state.aside.live_log, kLocCloseCallersLog},
           {&state.bulletin.out, kLocCloseBulletin},
           {&state.ranked_list, kLocCloseRankedList},
           {&state.new_counts.out, kLocCloseCountFile},
           {&state.count_file, kLocCloseCountFile},
           {&state.lock, kLocCloseLockFile},
           {&state.bulletin_dir, kLocCloseDirectory},
           {&state.board, kLocCloseDirectory}}};
}

// Closes every file of the table and the directories, in that order; a
// failure ends the run.
inline void CloseRunFiles(RunState& state) {
  for (const RunFile& run_file : RunFiles(state)) CloseRunFile(state.fs, run_file);
}

}  // namespace tallo
