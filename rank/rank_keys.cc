// Ranking keys: not yet built; the run calls these in their places.
#include "rank/rank_keys.h"

namespace tallo {

void LoadRankKeys(RunState&) {}
void SortRankKeys(RunState&) {}

}  // namespace tallo
