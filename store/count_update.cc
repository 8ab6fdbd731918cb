// Find-or-append of a file's count through the name index.
#include "store/count_update.h"

#include <cstring>
#include <limits>

#include "driver/failure.h"

namespace tallo {
namespace {

enum Location {
  kLocStoreLength = 2201,
  kLocStoreRead = 2202,
  kLocStoreTooLarge = 2203,
  kLocRaiseCount = 2204,
  kLocRewriteRecord = 2205,
  kLocAppendCount = 2206,
  kLocAppendRecord = 2207,
  kLocAppendSpare = 2208,
};

constexpr std::size_t kRecordBytes = kCountRecordLength;

void CheckIndexable(std::int64_t records) {
  if (records >= std::numeric_limits<std::uint32_t>::max()) {
    FailRun(kErrOutOfMemory, kLocStoreTooLarge, "tallo: tallo.dat: too many records");
  }
}

}  // namespace

void LoadCountStore(RunState& state) {
  CountStore& store = state.counts;
  std::int64_t length = FileLength(state.fs, state.count_file, kLocStoreLength);
  std::int64_t whole = length / kCountRecordLength;
  CheckIndexable(whole);
  store.records.resize(static_cast<std::size_t>(whole) * kRecordBytes);
  std::int64_t n =
      ReadFully(state.fs, state.count_file.fd, store.records.data(), store.records.size(), 0);
  if (n < 0) FailRunForErrno(static_cast<int>(-n), kLocStoreRead, state.count_file.name);
  // The file is locked, so only a failing disk can make it shorter now.
  store.record_count = n / kCountRecordLength;
  store.records.resize(static_cast<std::size_t>(store.record_count) * kRecordBytes);
  store.index.Clear();
  for (std::int64_t k = kFirstFileRecord; k <= store.record_count; ++k) {
    store.index.Add(store.records, static_cast<std::uint32_t>(k));
  }
}

void CountDownload(RunState& state, const FileKey& key) {
  CountStore& store = state.counts;
  RecordFile& file = state.count_file;
  std::span<std::uint8_t> buffer = file.buffer;
  std::int64_t k = store.index.Find(store.records, key.data());
  if (k != 0) {
    std::uint8_t* stored = store.records.data() + (k - 1) * kRecordBytes;
    std::memcpy(buffer.data(), stored, kRecordBytes);
    std::int16_t count = UnpackInt16(buffer.data() + kCountField.offset);
    std::int64_t raised = count == kMaxCount ? count : count + 1;
    SetField(buffer, kDateField, state.clock.TodayText());
    SetField(buffer, kCountField, AsText(PackInt16(raised, kLocRaiseCount)));
    WriteRecord(state.fs, file, k, kLocRewriteRecord);
    std::memcpy(stored, buffer.data(), kRecordBytes);
    return;
  }
  // A part-record at the end of the file is written over, making it whole.
  k = store.record_count + 1;
  CheckIndexable(k);
  SetField(buffer, kCountField, AsText(PackInt16(1, kLocAppendCount)));
  SetField(buffer, kNameField,
           std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  SetField(buffer, kDateField, state.clock.TodayText());
  SetField(buffer, kSpareField, AsText(PackInt16(0, kLocAppendSpare)));
  WriteRecord(state.fs, file, k, kLocAppendRecord);
  store.records.insert(store.records.end(), buffer.begin(), buffer.end());
  store.record_count = k;
  store.index.Add(store.records, static_cast<std::uint32_t>(k));
}

}  // namespace tallo
