// Find-or-append of a file's count through the name index: a raised count is
// stored into the shared mapping of its record, a new record appended with a
// write.
#include "store/count_update.h"

#include <unistd.h>

#include <cstring>
#include <limits>

#include "driver/failure.h"

namespace tallo {
namespace {

enum Location {
  kLocStoreLength = 2201,
  kLocStoreMap = 2202,
  kLocStoreTooLarge = 2203,
  kLocRaiseCount = 2204,
  kLocAppendCount = 2206,
  kLocAppendRecord = 2207,
  kLocAppendSpare = 2208,
  kLocStoreUnmap = 2209,
};

constexpr std::size_t kRecordBytes = kCountRecordLength;
// Address space mapped beyond the file, so that appends seldom need a new
// mapping; only the pages in use take memory.
constexpr std::size_t kMapHeadroom = std::size_t{64} << 20;

void CheckIndexable(std::int64_t records) {
  if (records >= std::numeric_limits<std::uint32_t>::max()) {
    FailRun(kErrOutOfMemory, kLocStoreTooLarge, "tallo: tallo.dat: too many records");
  }
}

// Gives up the mapping; 0 or a negative errno.
int Unmap(RunState& state) {
  CountStore& store = state.counts;
  if (store.mapping == nullptr) return 0;
  void* mapping = store.mapping;
  store.mapping = nullptr;
  store.records = {};
  return state.fs.Unmap(mapping, store.mapped_length);
}

void UnmapOrFail(RunState& state) {
  int rc = Unmap(state);
  if (rc < 0) FailRunForErrno(-rc, kLocStoreUnmap, state.count_file.name);
}

// Maps enough of the file for `records` whole records and the headroom.
void Map(RunState& state, std::int64_t records) {
  CountStore& store = state.counts;
  UnmapOrFail(state);
  std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t wanted = static_cast<std::size_t>(records) * kRecordBytes * 2 + kMapHeadroom;
  store.mapped_length = (wanted + page - 1) / page * page;
  void* mapping = nullptr;
  int rc = state.fs.MapShared(state.count_file.fd, store.mapped_length, &mapping);
  if (rc < 0) FailRunForErrno(-rc, kLocStoreMap, state.count_file.name);
  store.mapping = static_cast<std::uint8_t*>(mapping);
  store.records = {store.mapping, static_cast<std::size_t>(records) * kRecordBytes};
}

}  // namespace

void LoadCountStore(RunState& state) {
  CountStore& store = state.counts;
  std::int64_t whole = FileLength(state.fs, state.count_file, kLocStoreLength) / kCountRecordLength;
  CheckIndexable(whole);
  Map(state, whole);
  store.record_count = whole;
  store.index.Clear();
  store.indexed = false;
}

namespace {

// Indexes the names of records 2 on; of a name held twice, the first record.
void BuildIndex(CountStore& store) {
  store.index.Reserve(store.records, static_cast<std::size_t>(store.record_count));
  for (std::int64_t k = kFirstFileRecord; k <= store.record_count; ++k) {
    store.index.Add(store.records, static_cast<std::uint32_t>(k));
  }
  store.indexed = true;
}

}  // namespace

void CountDownload(RunState& state, const FileKey& key) {
  CountStore& store = state.counts;
  if (!store.indexed) BuildIndex(store);
  std::int64_t k = store.index.Find(store.records, key.data());
  if (k != 0) {
    std::span<std::uint8_t> record = store.records.subspan((k - 1) * kRecordBytes, kRecordBytes);
    std::int16_t count = UnpackInt16(record.data() + kCountField.offset);
    std::int64_t raised = count == kMaxCount ? count : count + 1;
    std::array<std::uint8_t, 2> packed = PackInt16(raised, kLocRaiseCount);
    // The date first: a record caught between the two stores already has its
    // new date but still its old count, never a count without its date.
    SetField(record, kDateField, state.clock.TodayText());
    std::memcpy(record.data() + kCountField.offset, packed.data(), packed.size());
    return;
  }
  // A part-record at the end of the file is written over, making it whole.
  k = store.record_count + 1;
  CheckIndexable(k);
  RecordFile& file = state.count_file;
  std::span<std::uint8_t> buffer = file.buffer;
  SetField(buffer, kCountField, AsText(PackInt16(1, kLocAppendCount)));
  SetField(buffer, kNameField,
           std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  SetField(buffer, kDateField, state.clock.TodayText());
  SetField(buffer, kSpareField, AsText(PackInt16(0, kLocAppendSpare)));
  AppendRecord(state.fs, file, k, kLocAppendRecord);
  if (static_cast<std::size_t>(k) * kRecordBytes > store.mapped_length) Map(state, k);
  store.record_count = k;
  store.records = {store.mapping, static_cast<std::size_t>(k) * kRecordBytes};
  store.index.Add(store.records, static_cast<std::uint32_t>(k));
}

void ReleaseCountStore(RunState& state) { UnmapOrFail(state); }

void DropCountStore(RunState& state) { Unmap(state); }

}  // namespace tallo
