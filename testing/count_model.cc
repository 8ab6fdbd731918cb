// The counting model, written as directly as the rules read.
#include "testing/count_model.h"

#include "testing/board.h"

namespace tallo::testing {

// Cuts a caller log into 80-byte records to get its file keys, and applies keys one by one to a
// count file held as 26-byte records. CountModel settles the header when it is built, then keeps
// the whole records, the part-record behind them and the map from key to record in step.
// ModelCountFile and StatesAStoppedRunMayLeave both replay keys through Count, one for a single
// end state, the other for each step on the way.
constexpr std::size_t kRecord = 26;

namespace {

struct LogReading {
  std::vector<std::size_t> records;  // the offset of each record read
  bool crlf_record = false;          // one of them ends CR LF
  std::size_t short_pieces = 0;      // pieces skipped that end CR LF short of a record
};

// The records of a log read as the scan reads it: 80-byte slots while each
// ends CR LF (or holds zeros, as a hole reads); at a slot that does not, the
// 80 bytes that end at the next CR LF, or what follows it where it is nearer;
// a log without any CR LF in slots from end to end.
LogReading ReadLog(const std::string& log) {
  LogReading reading;
  const bool line_ends = log.find("\r\n") != std::string::npos;
  std::size_t at = 0;
  while (at + 80 <= log.size()) {
    const bool crlf = log.compare(at + 78, 2, "\r\n") == 0;
    if (crlf || !line_ends || log.find_first_not_of('\0', at) >= at + 80) {
      reading.records.push_back(at);
      reading.crlf_record = reading.crlf_record || crlf;
      at += 80;
      continue;
    }
    std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) break;  // a record not yet ended
    end += 2;
    if (end - at < 80) ++reading.short_pieces;
    at = end - at > 80 ? end - 80 : end;
  }
  return reading;
}

}  // namespace

bool IsNoCallersLog(const std::string& callers_log) {
  const LogReading reading = ReadLog(callers_log);
  if (reading.crlf_record) return false;
  // Records with no line ends at all are records still: only line feeds
  // among them tell of CR LF pairs turned into LF.
  const std::size_t whole = callers_log.size() / 80 * 80;
  if (callers_log.find("\r\n") == std::string::npos) {
    return whole > 0 && callers_log.find('\n') < whole;
  }
  return reading.short_pieces >= 2;
}

std::vector<std::string> DownloadKeys(const std::string& callers_log) {
  std::vector<std::string> keys;
  for (std::size_t r : ReadLog(callers_log).records) {
    std::string record = callers_log.substr(r, 80);
    if (record.compare(5, 6, "File [") != 0) continue;
    for (std::size_t j = 12; j <= 25; ++j) {
      if (record.compare(j - 1, 4, "] do") != 0) continue;
      std::string key = record.substr(11, std::min<std::size_t>(j - 12, 12));
      for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
      key.resize(12, ' ');
      keys.push_back(key);
      break;
    }
  }
  return keys;
}

CountModel::CountModel(const std::string& count_file, const std::string& date) {
  std::string file = count_file;
  if (file.size() < kRecord || (file[0] == 0 && file[1] == 0)) {
    if (file.size() < kRecord) file.resize(kRecord, '\0');
    file.replace(0, kRecord, CountRecordBytes(1, "tallo.$$$", date));
  }
  for (std::size_t at = 0; at + kRecord <= file.size(); at += kRecord) {
    records_.push_back(file.substr(at, kRecord));
  }
  tail_ = file.substr(records_.size() * kRecord);
  // Starts past the header, which is no download. For a name held twice emplace keeps the earlier
  // index, so only the first record is raised.
  for (std::size_t i = 1; i < records_.size(); ++i) {
    first_record_.emplace(records_[i].substr(2, 12), i);
  }
}

std::size_t CountModel::Count(const std::string& key, const std::string& date) {
  auto found = first_record_.find(key);
  if (found == first_record_.end()) {
    tail_.clear();  // the new record is written over a part-record
    records_.push_back(CountRecordBytes(1, key, date));
    first_record_.emplace(key, records_.size() - 1);
    return records_.size() - 1;
  }
  std::string& record = records_[found->second];
  // A signed count, low byte first: FF 00 is 255 and becomes 00 01. At 32767 it stays, but the
  // date still changes.
  int count = static_cast<std::int16_t>(static_cast<unsigned char>(record[0]) |
                                        static_cast<unsigned char>(record[1]) << 8);
  if (count < 32767) ++count;
  record[0] = static_cast<char>(count & 0xFF);
  record[1] = static_cast<char>((count >> 8) & 0xFF);
  record.replace(14, 10, date);
  return found->second;
}

std::string CountModel::Bytes() const {
  std::string bytes;
  for (const std::string& record : records_) bytes += record;
  return bytes + tail_;
}

std::string ModelCountFile(const std::string& count_file, const std::vector<std::string>& keys,
                           std::size_t applied, const std::string& date) {
  CountModel model(count_file, date);
  for (std::size_t d = 0; d < applied; ++d) model.Count(keys[d], date);
  return model.Bytes();
}

std::vector<std::string> StatesAStoppedRunMayLeave(const std::string& count_file,
                                                   const std::string& callers_log,
                                                   const std::string& date) {
  std::vector<std::string> keys = DownloadKeys(callers_log);
  // Three keys give five states: untouched, header settled, then one after each key.
  std::vector<std::string> states = {count_file};
  CountModel model(count_file, date);
  states.push_back(model.Bytes());
  for (const std::string& key : keys) {
    model.Count(key, date);
    states.push_back(model.Bytes());
  }
  return states;
}

}  // namespace tallo::testing
