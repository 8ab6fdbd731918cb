// What the run holds of the count file: its whole records, mapped shared so
// that a store into them is in the file at once, and the index of their
// names. The mapping reaches past the file's end, so records appended by a
// write become part of it as the file grows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/record_file.h"
#include "store/count_file_format.h"
#include "store/name_index.h"

namespace tallo {

class CountStore {
 public:
  // The store of the count file `file`, opened and with its header settled.
  CountStore(FileSystem& fs, RecordFile& file) : fs_(fs), file_(file) {}
  ~CountStore() { Drop(); }
  CountStore(const CountStore&) = delete;
  CountStore& operator=(const CountStore&) = delete;

  // Maps the count file's whole records; their names are indexed at the
  // first download (records 2 on; of a name held twice, the first record).
  void Load();

  // One download of the file `key`, dated `today`: the first record holding
  // the key is raised by one, or a new record with count 1 is appended.
  // Every update is in the file before the call returns.
  void CountDownload(const FileKey& key, std::string_view today);

  // The whole records, record k at (k - 1) * 26; record 1 is the header.
  std::span<const std::uint8_t> Records() const { return records_; }

  // The same once counting is over: the name index goes, for the ranking's
  // memory.
  std::span<const std::uint8_t> RecordsForRanking();

  // The date counting began: the header record's date field.
  std::string StartDate() const;

  // Gives up the mapping (the records stay in the file); a failure ends the run.
  void Release();

  // The same after a failure already reported: a failure here is not reported.
  void Drop();

 private:
  int Unmap();
  void Map(std::int64_t records);
  void BuildIndex();

  FileSystem& fs_;
  RecordFile& file_;
  std::uint8_t* mapping_ = nullptr;
  std::size_t mapped_length_ = 0;    // bytes of address space mapped
  std::span<std::uint8_t> records_;  // the whole records
  std::int64_t record_count_ = 0;
  NameIndex index_;
  bool indexed_ = false;  // the index is built at the first download
};

}  // namespace tallo
