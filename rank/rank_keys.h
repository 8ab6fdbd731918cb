// Ranking: every file record of the count file as a rank key, sorted into
// rank order.
#pragma once

#include "driver/run_state.h"

namespace tallo {

// Makes one key per file record (records 2 on) from the run's copy of the
// count file, which equals the file; the file is not read again.
void LoadRankKeys(RunState& state);

// Puts the keys in rank order: highest count first, equal counts by name,
// then by date, each in unsigned byte order.
void SortRankKeys(RunState& state);

}  // namespace tallo
