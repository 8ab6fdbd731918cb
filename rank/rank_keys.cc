// Rank keys from the count file's records, sorted by a library sort, whose
// nesting stays shallow whatever order the keys come in.
#include "rank/rank_keys.h"

#include <algorithm>
#include <new>

#include "base/failure.h"
#include "store/count_file_format.h"

namespace tallo {
namespace {

enum Location {
  kLocKeyArrayMemory = 4101,
};

}  // namespace

std::vector<RankKey> LoadRankKeys(std::span<const std::uint8_t> records) {
  std::size_t record_count = records.size() / kCountRecordLength;
  std::size_t files = record_count > 0 ? record_count - 1 : 0;
  std::vector<RankKey> keys;
  try {
    keys.reserve(files);
  } catch (const std::bad_alloc&) {
    FailRun(kErrOutOfMemory, kLocKeyArrayMemory, "tallo: no memory for the ranking");
  }
  for (std::size_t k = kFirstFileRecord; k <= record_count; ++k) {
    keys.push_back(MakeRankKey(records.data() + (k - 1) * kCountRecordLength));
  }
  return keys;
}

void SortRankKeys(std::vector<RankKey>& keys) {
  // A lambda rather than the function's address, so that the comparison is inlined.
  std::sort(keys.begin(), keys.end(),
            [](const RankKey& a, const RankKey& b) { return RanksBefore(a, b); });
}

}  // namespace tallo
