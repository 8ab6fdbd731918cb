// Ranking: every file record of the count file as a sort key, sorted.
#pragma once

#include "driver/run_state.h"

namespace tallo {

void LoadRankKeys(RunState& state);
void SortRankKeys(RunState& state);

}  // namespace tallo
