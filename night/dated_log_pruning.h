// --keep: which of the dated logs a night removes after its commit, decided
// from what the night found (the dated logs standing where they are kept,
// which of them the board wrote into since the night before, whether it
// could trust the record it started from), then carried out and told.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/open_file.h"
#include "night/dated_logs.h"
#include "night/night_record.h"
#include "night/night_state.h"

namespace tallo {

// Marks each of `logs` (kept in `place`) that one of `marks` names, by
// inode or by name, as spared.
void MarkSparedLogs(std::vector<DatedLog>& logs, const std::vector<LogMark>& marks,
                      const DatedLogPlace& place);

// Chooses, of `logs` in any order, the dated logs of the log `live_entry`
// beyond the `keep` most recent (by the date their names carry, then by
// name) that are not spared: those spared are `held`. A file whose name
// is no dated log of `live_entry` (another spelling of the log, no calendar
// date) is no dated log: it is never chosen and never counted among the
// `keep`. A night that started from no record it could trust (`trusted`
// false) chooses none: it cannot tell which the board still writes, and
// `withheld` counts them. `keep` 0 keeps every one.
PruningChoice ChooseDatedLogsToRemove(std::span<const DatedLog> logs, const std::string& live_entry,
                                      std::int64_t keep, bool trusted);

// Removes the chosen logs from `dir` one by one, each removed named in
// `pruning.removed`; one gone already is not missed, nor named. A failure
// ends the run.
void RemoveChosenDatedLogs(FileSystem& fs, const OpenFile& dir, const DatedLogPlace& place,
                           DatedLogPruning& pruning);

// The line, without "tallo: " or its line end, on what --keep removed, or
// with `dry_run` would remove.
std::string PruningLine(const DatedLogPruning& pruning, const DatedLogPlace& place, bool dry_run);

// The warning of a night that removed none, for it could not trust its
// record; empty when none was withheld.
std::string WithheldWarning(const DatedLogPruning& pruning);

// After a failure of a removal: what was removed and what is left, for the
// failure's words; empty when none was chosen.
std::string PruningLeft(const DatedLogPruning& pruning);

}  // namespace tallo
