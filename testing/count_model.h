// A plain model of what counting does to a count file, for checking runs: the
// header settled, then each download raising the first record that holds its
// key, or appended as a new record.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace tallo::testing {

// The file keys of the caller log's download records, in log order: its
// 80-byte records, a broken place passed over to the next whole record.
std::vector<std::string> DownloadKeys(const std::string& callers_log);

// True when the log is not one of 80-byte records: no CR LF in it and a line
// feed among its records, or lines ending CR LF none of which is 80 bytes
// long. A file the run refuses to count.
bool IsNoCallersLog(const std::string& callers_log);

// A count file as the counting rules change it, one download at a time.
class CountModel {
 public:
  // `count_file` with its header settled on `date` (when record 1 counts 0 or
  // the file is shorter than a record).
  CountModel(const std::string& count_file, const std::string& date);

  // Counts one download of `key` on `date`; the index (from 0) of the record
  // it raised or appended.
  std::size_t Count(const std::string& key, const std::string& date);

  bool Holds(const std::string& key) const { return first_record_.count(key) != 0; }
  const std::vector<std::string>& records() const { return records_; }
  // The part-record behind the whole records, until a new record is written over it.
  const std::string& tail() const { return tail_; }
  std::string Bytes() const;

 private:
  std::vector<std::string> records_;
  std::string tail_;
  std::map<std::string, std::size_t> first_record_;
};

// The count file after `keys[0..applied)` are counted on `date`, starting from
// `count_file`.
std::string ModelCountFile(const std::string& count_file, const std::vector<std::string>& keys,
                           std::size_t applied, const std::string& date);

// Every state a stopped run may leave: as before, or the header settled and
// the first P downloads counted, for every P.
std::vector<std::string> StatesAStoppedRunMayLeave(const std::string& count_file,
                                                   const std::string& callers_log,
                                                   const std::string& date);

}  // namespace tallo::testing
