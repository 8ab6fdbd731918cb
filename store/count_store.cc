// Find-or-append of a file's count through the name index, on the count
// file's bytes in memory.
#include "store/count_store.h"

#include <cstring>
#include <limits>
#include <new>

#include "base/failure.h"
#include "base/file_names.h"
#include "store/count_file.h"

namespace tallo {
namespace {

enum Location {
  kLocStoreLength = 2201,
  kLocStoreRead = 2202,
  kLocStoreTooLarge = 2203,
  kLocRaiseCount = 2204,
  kLocStoreMemory = 2205,
  kLocAppendCount = 2206,
  kLocAppendSpare = 2208,
};

constexpr std::size_t kRecordBytes = kCountRecordLength;

// The name index takes record numbers as 32-bit values, so this limit keeps the casts in
// BuildIndex and CountDownload from losing bits.
void CheckIndexable(std::int64_t records) {
  if (records >= std::numeric_limits<std::uint32_t>::max()) {
    FailRun(kErrOutOfMemory, kLocStoreTooLarge,
            "tallo: " + std::string(kCountFileName) + ": too many records");
  }
}

}  // namespace

void CountStore::Load(FileSystem& fs, const RecordFile& file) {
  std::int64_t length = FileLength(fs, file, kLocStoreLength);
  CheckIndexable(length / kCountRecordLength);
  try {
    // Room for the new records of a run, so that appending seldom copies.
    bytes_.clear();
    // Emptying the vector first spares copying old bytes if this reallocates. A file of 26000
    // bytes gets room for 33346, which is 282 more records.
    bytes_.reserve(static_cast<std::size_t>(length + length / 8 + 4096));
    bytes_.assign(static_cast<std::size_t>(length), 0);
  } catch (const std::bad_alloc&) {
    FailRun(kErrOutOfMemory, kLocStoreMemory, "tallo: " + file.name + ": no memory for the counts");
  }
  std::int64_t got = ReadFully(fs, file.fd, bytes_.data(), bytes_.size(), 0);
  if (got < 0) FailRunForErrno(static_cast<int>(-got), kLocStoreRead, file.name);
  // A file cut short while being read counts as what was read.
  bytes_.resize(static_cast<std::size_t>(got));
  // Rounds down: 60 bytes give 2 records, and the 8 bytes left over stay in bytes_ but outside
  // Records().
  record_count_ = got / kCountRecordLength;
  index_.Clear();
  indexed_ = false;
  changed_ = false;
  capped_.clear();
}

bool CountStore::NeedsHeader() const { return CountFileNeedsHeader(bytes_); }

void CountStore::SettleHeader(std::string_view today) {
  if (!NeedsHeader()) return;
  InitCountFile(bytes_, today);
  // A file of 10 bytes had 0 whole records and now has 1. Without the recount the first new file
  // would be appended over the header.
  record_count_ = static_cast<std::int64_t>(bytes_.size() / kRecordBytes);
  changed_ = true;
}

// The view is good only until an append, which may move bytes_.
std::span<const std::uint8_t> CountStore::Records() const {
  return {bytes_.data(), static_cast<std::size_t>(record_count_) * kRecordBytes};
}

// Indexes the names of records 2 on; of a name held twice, the first record.
void CountStore::BuildIndex() {
  index_.Reserve(Records(), static_cast<std::size_t>(record_count_));
  for (std::int64_t k = kFirstFileRecord; k <= record_count_; ++k) {
    index_.Add(Records(), static_cast<std::uint32_t>(k));
  }
  indexed_ = true;
}

void CountStore::CountDownload(const FileKey& key, std::string_view today) {
  if (!indexed_) BuildIndex();
  // Set even for a count at the cap, since the record's date is still rewritten.
  changed_ = true;
  std::int64_t k = index_.Find(Records(), key.data());
  if (k != 0) {
    std::uint8_t* record = bytes_.data() + (k - 1) * kRecordBytes;
    std::int16_t count = UnpackInt16(record + kCountField.offset);
    if (count == kMaxCount) {
      // A count that stood at the cap when loaded has no entry yet; it starts at 0 and becomes 1
      // here.
      ++capped_[k];
    } else {
      std::array<std::uint8_t, 2> raised = PackInt16(count + 1, kLocRaiseCount);
      std::memcpy(record + kCountField.offset, raised.data(), raised.size());
      // Going from 32766 to 32767 loses nothing, so the entry starts at 0; the next download makes
      // it 1.
      if (count + 1 == kMaxCount) capped_.try_emplace(k, 0);
    }
    SetField({record, kRecordBytes}, kDateField, today);
    return;
  }
  // A part-record at the end of the file is written over, making it whole.
  k = record_count_ + 1;
  CheckIndexable(k);
  bytes_.resize(static_cast<std::size_t>(k) * kRecordBytes);
  // Taken after the resize, which may move the bytes. The four fields below cover all 26 bytes, so
  // nothing of a part-record survives.
  std::span<std::uint8_t> record(bytes_.data() + (k - 1) * kRecordBytes, kRecordBytes);
  SetField(record, kCountField, AsText(PackInt16(1, kLocAppendCount)));
  SetField(record, kNameField,
           std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  SetField(record, kDateField, today);
  SetField(record, kSpareField, AsText(PackInt16(0, kLocAppendSpare)));
  // Must come before the Add, because Records() ends at record_count_ and would otherwise leave
  // out record k.
  record_count_ = k;
  index_.Add(Records(), static_cast<std::uint32_t>(k));
}

std::vector<CountStore::CappedCount> CountStore::CappedCounts() const {
  std::vector<CappedCount> capped;
  // The map is ordered by record number, which gives the file's order.
  for (const auto& [k, not_stored] : capped_) {
    std::span<const std::uint8_t> record = Records().subspan((k - 1) * kRecordBytes, kRecordBytes);
    capped.push_back({std::string(FieldBytes(record, kNameField)), not_stored});
  }
  return capped;
}

std::span<const std::uint8_t> CountStore::RecordsForRanking() {
  // Clearing indexed_ as well makes a later CountDownload rebuild the index instead of searching
  // an empty one.
  index_.Clear();
  indexed_ = false;
  return Records();
}

std::string CountStore::StartDate() const {
  // With no whole record there is no date field to read, so the answer is ten blanks.
  if (record_count_ < 1) return std::string(kDateWidth, ' ');
  return std::string(FieldBytes(Records(), kDateField));
}

}  // namespace tallo
