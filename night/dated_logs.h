// The board's dated logs, found by their names where they are kept, and
// --keep: after the night's commit, those beyond the most recent that the
// night record no longer follows (counted whole and found unchanged by a
// night) are removed. One the board may still write into is never removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/open_file.h"
#include "night/night_record.h"
#include "night/night_state.h"

namespace tallo {

struct DatedLog {
  std::string entry;  // its name in the directory it lies in
  std::uint64_t inode = 0;
};

// The dated logs of the log `live_entry` that stand in `dir` as regular
// files, oldest first: by the date their names carry, then by name.
std::vector<DatedLog> DatedLogsIn(FileSystem& fs, const OpenFile& dir,
                                  const std::string& live_entry, int location);

// Puts `logs` in DatedLogsIn's order.
void SortDatedLogs(std::vector<DatedLog>& logs);

// Chooses, of `logs` (as DatedLogsIn gives them, kept in `place`), those
// beyond the `pruning.keep` most recent that no mark of `followed` names,
// by inode or by name: `pruning.chosen`; those followed are `held`. A night
// that started from no night record it could trust (`trusted` false)
// chooses none: it cannot tell which the board still writes, and
// `withheld` counts them.
void ChooseDatedLogsToRemove(const std::vector<DatedLog>& logs,
                             const std::vector<LogMark>& followed, const DatedLogPlace& place,
                             bool trusted, DatedLogPruning& pruning);

// Removes the chosen logs from `dir` one by one, `pruning.removed` telling
// how many went; one gone already is not missed. A failure ends the run.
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
