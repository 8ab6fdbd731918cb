// The night's caller log set aside after the commit: renamed with the run's
// date, and a new empty log of the same spelling, owner, group and mode put
// in its place. Nothing is moved between logs and no log is cut: what the
// board writes into the dated log through a descriptor it opened before the
// rename is counted from there by the next run, as the night record says.
#pragma once

#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/new_file_rights.h"
#include "base/open_file.h"
#include "base/path_guard.h"
#include "base/record_file.h"
#include "night/night_state.h"

namespace tallo {

// Before anything is made or counted: refuses the run when the log `entry`
// of the board (shown as `board_path`) is missing, unless the board keeps a
// night record (the board makes its log anew, where its user may, and
// there is nothing to set aside tonight; `stays_root` a run as root in a
// board of root's); when it is a symbolic link (it is renamed itself); or
// when its dated name for `today` is taken where the dated logs are kept
// (`place`).
void RefuseLogThatCannotBeSetAside(FileSystem& fs, const OpenFile& board,
                                   const std::string& board_path, const std::string& entry,
                                   const std::string& record_entry, const std::string& today,
                                   const DatedLogPlace& place, bool stays_root, LogSetAside& aside);

// After the scan: whether the log, `missing` or `length` bytes long, is set
// aside (an empty one is left where it is).
void NoteLogToSetAside(LogSetAside& aside, bool missing, std::int64_t length);

// Once the record in force is read, before any log is told again: a log a
// stopped night put out of its place and left under its new log's name
// (its mark in `night.in_force`, by device and inode, names it dated) is
// given its dated name, and said once in `warnings`; a run that
// `changes_nothing` says it would, and counts it under the name it has.
// Empty new logs that stopped runs left are removed; one with bytes that no
// mark names is left. `live_entry` the live log's name.
void FinishStoppedSetAside(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                           const RunIdentity& identity, const std::string& live_entry,
                           bool changes_nothing, NightState& night,
                           std::vector<std::string>& warnings);

// With the other new files, before the commit: the new empty log, under a
// name of its own, with `rights` (the old log's owner, group and bits).
void MakeNewLog(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                const RecordFile& log, const NewFileRights& rights, LogSetAside& aside);

// Right after the count file's rename: the new log and the log `log`
// exchanged in one step, so that a log stands at every instant, and the
// counted log, under the new log's name now, renamed to its dated name
// where the dated logs are kept (`place`). Where the file system cannot
// exchange two names, the log is renamed first and the new log after it;
// a log the board made there meanwhile is the live log, and the new one
// goes.
void SetLogAside(FileSystem& fs, const OpenFile& board, const DatedLogPlace& place,
                 const RecordFile& log, LogSetAside& aside);

// After a failure at or after the count file's rename: what is left of the
// set-aside, for the failure's words; empty when it is done or never began.
std::string SetAsideLeft(const LogSetAside& aside, const std::string& log_name);

// The line, without its line end, on the set-aside, or on what a dry run
// would set aside; `records` the log's whole records.
std::string SetAsideLine(const LogSetAside& aside, const std::string& log_name,
                         std::int64_t records, bool dry_run);

}  // namespace tallo
