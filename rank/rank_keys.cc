// Rank keys from the run's copy of the count file, sorted by a library sort,
// whose nesting stays shallow whatever order the keys come in.
#include "rank/rank_keys.h"

#include <algorithm>
#include <new>

#include "driver/failure.h"
#include "store/count_file_format.h"

namespace tallo {
namespace {

enum Location {
  kLocKeyArrayMemory = 4101,
};

}  // namespace

void LoadRankKeys(RunState& state) {
  // The scan is over: no name is looked up again, so the index can go.
  state.counts.index.Clear();
  const CountStore& store = state.counts;
  std::int64_t files = std::max<std::int64_t>(store.record_count - 1, 0);
  state.rank_keys.clear();
  try {
    state.rank_keys.reserve(static_cast<std::size_t>(files));
  } catch (const std::bad_alloc&) {
    FailRun(kErrOutOfMemory, kLocKeyArrayMemory, "tallo: no memory for the ranking");
  }
  for (std::int64_t k = kFirstFileRecord; k <= store.record_count; ++k) {
    state.rank_keys.push_back(MakeRankKey(store.records.data() + (k - 1) * kCountRecordLength));
  }
}

void SortRankKeys(RunState& state) {
  // A lambda rather than the function's address, so that the comparison is inlined.
  std::sort(state.rank_keys.begin(), state.rank_keys.end(),
            [](const RankKey& a, const RankKey& b) { return RanksBefore(a, b); });
}

}  // namespace tallo
