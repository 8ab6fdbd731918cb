// The night's caller log set aside after the commit: renamed with the run's
// date, a new empty log of the same spelling made in its place, and what the
// board wrote after the scan read the log's end moved into the new log, to be
// counted the next night.
#pragma once

#include <cstdint>
#include <string>

#include "driver/run_state.h"

namespace tallo {

// The name the log `entry` is set aside under on the date `today`
// (MM-DD-YYYY): "<entry>-YYYYMMDD".
std::string DatedLogName(const std::string& entry, const std::string& today);

// Before anything is made or counted: refuses the run when the log `entry`
// is missing (nothing is created), when its dated name for today is taken,
// or when the run could not give the new log the old one's owner.
void RefuseLogThatCannotBeSetAside(RunState& state, const std::string& entry);

// After the scan: the log's whole records read, which the dated log keeps.
// An empty log is left where it is.
void NoteCountedLength(RunState& state, std::int64_t counted_bytes);

// With the other new files, before the commit: the new empty log under a
// name of its own, with the old log's owner, group and permission bits, and
// what the board has written so far past the counted records.
void MakeNewLog(RunState& state);

// Right after the count file's rename: the log renamed to its dated name,
// and the new log renamed into the log's place.
void SetLogAside(RunState& state);

// Once the directory's sync has made the renames durable: the bytes past the
// counted records, which the board wrote after the scan (some perhaps into
// the dated log through a descriptor it opened before the rename), moved to
// the end of the new log; the dated log then cut to the counted records.
void MoveLateRecords(RunState& state);

// After a failure at or after the count file's rename: what the sysop must
// do by hand, for the failure's words; empty when nothing is needed.
std::string SetAsideByHand(const RunState& state);

// The line, without its line end, on the set-aside, or on what a dry run
// would set aside.
std::string SetAsideLine(const RunState& state);

}  // namespace tallo
