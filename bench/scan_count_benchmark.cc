// Micro-benchmarks of the scan's record test, the count update and the
// ranking, on generated records. Built with the project, not run by the tests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "rank/rank_keys.h"
#include "scan/download_record.h"
#include "store/count_store.h"
#include "testing/board.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::TempBoard;

// 7919 shares no factor with 100000, so indexes below 100000 get distinct names in scattered
// order: 1 gives F7919.ZIP, 13 gives F2947.ZIP.
std::string Name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "F%d.ZIP", i * 7919 % 100000);
  return name;
}

// 80-byte records, one in twenty a download.
std::vector<std::uint8_t> Log(int records) {
  // Downloads fall on multiples of 20, so r % 2000 yields 100 distinct names; 16000 records hold
  // 800 downloads, eight of each name.
  std::string log;
  for (int r = 0; r < records; ++r) {
    log += r % 20 == 0 ? testing::DownloadRecord(Name(r % 2000))
                       : testing::CallerRecord("0930 Message 12 read in Main Board");
  }
  return {log.begin(), log.end()};
}

void BM_RecordTest(benchmark::State& state) {
  // Built before the loop, so making the log is not timed.
  std::vector<std::uint8_t> log = Log(16000);
  FileKey key;
  for (auto _ : state) {
    int downloads = 0;
    for (std::size_t at = 0; at < log.size(); at += 80) {
      // The marker test comes first and short-circuits, so the full match runs only on records
      // that pass it.
      downloads += HasFileMarker(&log[at]) && MatchDownloadRecord(&log[at], &key);
    }
    // Keeps the compiler from dropping the loop as unused work.
    benchmark::DoNotOptimize(downloads);
  }
  state.SetItemsProcessed(state.iterations() * 16000);
}
BENCHMARK(BM_RecordTest);

// A count file of `files` records, read into its store as the run leaves
// it before the scan.
struct OpenCounts {
  explicit OpenCounts(int files) {
    std::string bytes = CountRecordBytes(1, "tallo.$$$", "01-01-1990");
    // Counts cycle through 1 to 300, so with 20000 files the ranking meets many ties.
    for (int i = 0; i < files; ++i) bytes += CountRecordBytes(1 + i % 300, Name(i), "01-01-1990");
    board.Write("tallo.dat", bytes);
    OpenOrFail(PosixFileSystem(), file, kWorkingDirectory, board.Path("tallo.dat"), "tallo.dat",
               OpenMode::kRead, 1);
    file.record_length = kCountRecordLength;
    store.Load(PosixFileSystem(), file);
  }
  // Runs before the members are destroyed, so the file is closed while its board still exists.
  ~OpenCounts() { CloseQuietly(PosixFileSystem(), file); }
  TempBoard board;
  RecordFile file;
  CountStore store;
};

void BM_CountUpdate(benchmark::State& state) {
  OpenCounts counts(20000);
  std::vector<FileKey> keys(1000);
  for (int i = 0; i < 1000; ++i) {
    keys[i].fill(' ');
    // 13 * 999 is 12987, so the 1000 keys are distinct and each names one of the 20000 files.
    std::string name = Name(i * 13 % 20000);
    std::copy(name.begin(), name.end(), keys[i].begin());
  }
  for (auto _ : state) {
    for (const FileKey& key : keys) counts.store.CountDownload(key, "02-02-1990");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CountUpdate);

void BM_Ranking(benchmark::State& state) {
  OpenCounts counts(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Keys are loaded anew each time because the sort works in place; otherwise later iterations
    // would time sorting a sorted list.
    std::vector<RankKey> keys = LoadRankKeys(counts.store.Records());
    SortRankKeys(keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Ranking)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallo
