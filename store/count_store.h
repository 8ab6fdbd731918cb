// What the run holds of the count file: all its bytes, read once, counted in
// memory, and the index of its names. The file itself is not touched: the
// run writes the bytes whole as a new file when it commits.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "base/record_file.h"
#include "store/count_file_format.h"
#include "store/name_index.h"

namespace tallo {

class CountStore {
 public:
  // Reads the whole of the open count file `file`.
  void Load(FileSystem& fs, const RecordFile& file);

  // Whether the count file is new or damaged, and wants its header.
  bool NeedsHeader() const;
  // Gives a new or damaged count file its header with the date `today`.
  void SettleHeader(std::string_view today);

  // One download of the file `key`, dated `today`: the first record holding
  // the key (records 2 on) is raised by one, or a new record with count 1 is
  // appended, over a part-record at the end. A count at 32767, the largest
  // the field holds, stays there: the download is not stored.
  void CountDownload(const FileKey& key, std::string_view today);

  // A file whose count reached the cap, or stood at it, as this run counted
  // it: its name as stored, and the downloads of it not stored.
  struct CappedCount {
    std::string name;
    std::int64_t not_stored = 0;
  };
  // Each such file once, in the count file's order.
  std::vector<CappedCount> CappedCounts() const;

  // The whole records, record k at (k - 1) * 26; record 1 is the header.
  std::span<const std::uint8_t> Records() const;

  // The same once counting is over: the name index goes, for the ranking's
  // memory.
  std::span<const std::uint8_t> RecordsForRanking();

  // The date counting began: the header record's date field.
  std::string StartDate() const;

  // Whether the bytes differ from the file's, and the bytes the file is to hold.
  bool Changed() const { return changed_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  void BuildIndex();

  std::vector<std::uint8_t> bytes_;  // the whole records, then any part-record
  std::int64_t record_count_ = 0;
  NameIndex index_;
  bool indexed_ = false;  // the index is built at the first download
  // The records whose counts are at the cap: how many downloads each lost.
  std::map<std::int64_t, std::int64_t> capped_;
  bool changed_ = false;
};

}  // namespace tallo
