// The state of one run, held by the run driver: the file system and clock it
// runs on, the directories and the file table, the console and the count
// store. Each phase is handed the few parts it uses.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/new_file_rights.h"
#include "base/open_file.h"
#include "base/path_guard.h"
#include "base/record_file.h"
#include "base/replacement_file.h"
#include "base/text_file.h"
#include "driver/night_numbers.h"
#include "night/night_record.h"
#include "night/night_state.h"
#include "screens/console.h"
#include "store/count_store.h"

namespace tallo {

// With --html: the board's web page, found, judged, made and renamed into
// place as the bulletin is.
struct WebPageFile {
  std::string name;        // as given; empty where no page is wanted
  bool to_output = false;  // "-" on a dry run: shown in place of the bulletin
  OpenFile dir;            // the directory it is written in
  ReplacementFile file;    // the new page, or the device it is written into
  NewFileRights rights;    // decided before anything is counted
  std::string shown;       // as spelled in its directory
  bool Wanted() const { return !name.empty(); }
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
  // A dry run's stand-in for the lock file a run holds, so that short of
  // descriptors it stops where the run does.
  OpenFile lock_stand_in;

  // The file table.
  RecordFile callers_log;      // 80-byte records, read only
  RecordFile count_file;       // 26-byte records, read once
  TextWriter ranked_list;      // "dnld.log", written and read back
  ReplacementFile bulletin;    // the new bulletin, or the device it is written into
  ReplacementFile new_counts;  // the new count file
  WebPageFile page;            // --html

  std::string log_entry;  // the caller log, as the board spells it
  std::string bulletin_name;
  std::string bulletin_shown;        // the bulletin as spelled in its directory, for -v
  bool callers_log_missing = false;  // an empty file of the run's own stands in
  bool count_file_missing = false;   // ... and for this one the commit makes it
  bool refusal_told = false;         // the list has said what a run may not write
  // A dry run's first refusal, which ends it as the run would end, once its
  // preview is shown.
  std::optional<RunFailure> refusal_held;
  std::size_t warnings_at_refusal = 0;  // ... and the warnings said by then

  // What the run may make, decided before anything is counted.
  NewFileRights count_file_rights;
  NewFileRights bulletin_rights;
  NewFileRights record_rights;
  NewFileRights new_log_rights;

  // Lines on what the run found odd, shown after the console has ended.
  std::vector<std::string> warnings;
  // The lock, the night record, the logs it follows and --set-aside.
  NightState night;
  // Where each log's counting started, for -n and -v.
  std::vector<std::string> started;
  // What the scan and the counting came to, for the verbose line.
  NightNumbers numbers;
  // A signal that arrived during the commit, held until it was done: the
  // run ends with it.
  int held_signal = 0;
  // How many stages of the run's end are done.
  std::size_t stages_done = 0;

  // The text console that the screens and the error report draw on.
  Console console;

  CountStore counts;
};

// The location numbers of the error report for a failed close.
inline constexpr int kLocCloseCallersLog = 1112;
inline constexpr int kLocCloseCountFile = 1113;
inline constexpr int kLocCloseBulletin = 1114;
inline constexpr int kLocCloseRankedList = 1115;
inline constexpr int kLocCloseBoard = 1121;
inline constexpr int kLocCloseLockFile = 1194;
inline constexpr int kLocCloseNewLog = 1195;
inline constexpr int kLocCloseNewCountFile = 1196;
inline constexpr int kLocCloseBulletinDirectory = 1197;
inline constexpr int kLocCloseNewRecord = 1198;
inline constexpr int kLocCloseArchive = 7207;
inline constexpr int kLocCloseWebPage = 1708;
inline constexpr int kLocCloseWebPageDirectory = 1709;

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
inline std::array<RunFile, 14> RunFiles(RunState& state) {
  return {{{&state.callers_log, kLocCloseCallersLog},
           {&state.night.aside.new_log.out, kLocCloseNewLog},
           {&state.bulletin.out, kLocCloseBulletin},
           {&state.page.file.out, kLocCloseWebPage},
           {&state.ranked_list, kLocCloseRankedList},
           {&state.new_counts.out, kLocCloseNewCountFile},
           {&state.night.new_record.out, kLocCloseNewRecord},
           {&state.count_file, kLocCloseCountFile},
           {&state.night.lock, kLocCloseLockFile},
           {&state.lock_stand_in, kLocCloseLockFile},
           {&state.night.place.dir, kLocCloseArchive},
           {&state.bulletin_dir, kLocCloseBulletinDirectory},
           {&state.page.dir, kLocCloseWebPageDirectory},
           {&state.board, kLocCloseBoard}}};
}

// Closes every file of the table and the directories, in that order; a
// failure ends the run.
inline void CloseRunFiles(RunState& state) {
  for (const RunFile& run_file : RunFiles(state)) CloseRunFile(state.fs, run_file);
}

}  // namespace tallo
