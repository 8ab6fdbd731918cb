// Find-or-append of a file's count through the name index: a raised count is
// stored into the shared mapping of its record, a new record appended with a
// write.
#include "store/count_store.h"

#include <unistd.h>

#include <cstring>
#include <limits>

#include "base/failure.h"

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

}  // namespace

int CountStore::Unmap() {
  if (mapping_ == nullptr) return 0;
  void* mapping = mapping_;
  mapping_ = nullptr;
  records_ = {};
  return fs_.Unmap(mapping, mapped_length_);
}

void CountStore::Release() {
  int rc = Unmap();
  if (rc < 0) FailRunForErrno(-rc, kLocStoreUnmap, file_.name);
}

void CountStore::Drop() { Unmap(); }

// Maps enough of the file for `records` whole records and the headroom.
void CountStore::Map(std::int64_t records) {
  Release();
  std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t wanted = static_cast<std::size_t>(records) * kRecordBytes * 2 + kMapHeadroom;
  mapped_length_ = (wanted + page - 1) / page * page;
  void* mapping = nullptr;
  int rc = fs_.MapShared(file_.fd, mapped_length_, &mapping);
  if (rc < 0) FailRunForErrno(-rc, kLocStoreMap, file_.name);
  mapping_ = static_cast<std::uint8_t*>(mapping);
  records_ = {mapping_, static_cast<std::size_t>(records) * kRecordBytes};
}

void CountStore::Load() {
  std::int64_t whole = FileLength(fs_, file_, kLocStoreLength) / kCountRecordLength;
  CheckIndexable(whole);
  Map(whole);
  record_count_ = whole;
  index_.Clear();
  indexed_ = false;
}

// Indexes the names of records 2 on; of a name held twice, the first record.
void CountStore::BuildIndex() {
  index_.Reserve(records_, static_cast<std::size_t>(record_count_));
  for (std::int64_t k = kFirstFileRecord; k <= record_count_; ++k) {
    index_.Add(records_, static_cast<std::uint32_t>(k));
  }
  indexed_ = true;
}

void CountStore::CountDownload(const FileKey& key, std::string_view today) {
  if (!indexed_) BuildIndex();
  std::int64_t k = index_.Find(records_, key.data());
  if (k != 0) {
    std::span<std::uint8_t> record = records_.subspan((k - 1) * kRecordBytes, kRecordBytes);
    std::int16_t count = UnpackInt16(record.data() + kCountField.offset);
    std::int64_t raised = count == kMaxCount ? count : count + 1;
    std::array<std::uint8_t, 2> packed = PackInt16(raised, kLocRaiseCount);
    // The date first: a record caught between the two stores already has its
    // new date but still its old count, never a count without its date.
    SetField(record, kDateField, today);
    std::memcpy(record.data() + kCountField.offset, packed.data(), packed.size());
    return;
  }
  // A part-record at the end of the file is written over, making it whole.
  k = record_count_ + 1;
  CheckIndexable(k);
  std::span<std::uint8_t> buffer = file_.buffer;
  SetField(buffer, kCountField, AsText(PackInt16(1, kLocAppendCount)));
  SetField(buffer, kNameField,
           std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  SetField(buffer, kDateField, today);
  SetField(buffer, kSpareField, AsText(PackInt16(0, kLocAppendSpare)));
  AppendRecord(fs_, file_, k, kLocAppendRecord);
  if (static_cast<std::size_t>(k) * kRecordBytes > mapped_length_) Map(k);
  record_count_ = k;
  records_ = {mapping_, static_cast<std::size_t>(k) * kRecordBytes};
  index_.Add(records_, static_cast<std::uint32_t>(k));
}

std::span<const std::uint8_t> CountStore::RecordsForRanking() {
  index_.Clear();
  indexed_ = false;
  return records_;
}

std::string CountStore::StartDate() const {
  if (records_.size() < kRecordBytes) return std::string(kDateWidth, ' ');
  return std::string(FieldBytes(records_, kDateField));
}

}  // namespace tallo
