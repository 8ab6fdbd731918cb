// Finding the prefix of downloads a count file holds: the counting model run
// one download at a time, with a running tally of the records that still
// differ from the file, so each prefix is checked in constant time.
#include "testing/count_prefix.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "testing/board.h"

namespace tallo::testing {
namespace {

constexpr std::size_t kRecord = 26;
constexpr std::size_t kCount = 0, kName = 2, kDate = 14, kSpare = 24;

bool IsRunDate(const std::string& date, const std::vector<std::string>& run_dates) {
  return std::find(run_dates.begin(), run_dates.end(), date) != run_dates.end();
}

// Equal apart from the date, which may also be one of the run's dates.
bool SameRecord(const std::string& model, const std::string& after,
                const std::vector<std::string>& run_dates) {
  if (model.compare(kCount, kDate, after, kCount, kDate) != 0) return false;
  if (model.compare(kSpare, 2, after, kSpare, 2) != 0) return false;
  std::string date = after.substr(kDate, 10);
  return date == model.substr(kDate, 10) || IsRunDate(date, run_dates);
}

class Model {
 public:
  Model(const std::string& before, const std::string& after,
        const std::vector<std::string>& run_dates)
      : after_(after), run_dates_(run_dates), after_records_(after.size() / kRecord) {
    std::string file = before;
    if (file.size() < kRecord || (file[0] == 0 && file[1] == 0)) {
      if (file.size() < kRecord) file.resize(kRecord, '\0');
      file.replace(0, kRecord, CountRecordBytes(1, "tallo.$$$", run_dates.front()));
    }
    for (std::size_t at = 0; at + kRecord <= file.size(); at += kRecord) {
      records_.push_back(file.substr(at, kRecord));
    }
    tail_ = file.substr(records_.size() * kRecord);
    for (std::size_t i = 1; i < records_.size(); ++i) {
      first_record_.emplace(records_[i].substr(kName, 12), i);
    }
    differs_.assign(std::max(records_.size(), after_records_), false);
    for (std::size_t i = 0; i < differs_.size(); ++i) Recheck(i);
  }

  void Count(const std::string& key) {
    auto found = first_record_.find(key);
    if (found != first_record_.end()) {
      std::string& record = records_[found->second];
      int count = static_cast<std::int16_t>(static_cast<std::uint8_t>(record[0]) |
                                            static_cast<std::uint8_t>(record[1]) << 8);
      if (count < 32767) ++count;
      record[0] = static_cast<char>(count & 0xFF);
      record[1] = static_cast<char>((count >> 8) & 0xFF);
      record.replace(kDate, 10, run_dates_.front());
      Recheck(found->second);
      return;
    }
    tail_.clear();  // the new record is written over a part-record
    records_.push_back(CountRecordBytes(1, key, run_dates_.front()));
    first_record_.emplace(key, records_.size() - 1);
    if (differs_.size() < records_.size()) differs_.push_back(false);
    Recheck(records_.size() - 1);
  }

  // Whether the file is this state, or this state with the next download's
  // new record cut short.
  bool Matches(const std::string* next_key) const {
    if (differing_ != 0 || records_.size() != after_records_) return false;
    std::string after_tail = after_.substr(after_records_ * kRecord);
    if (after_tail == tail_) return true;
    if (next_key == nullptr || first_record_.count(*next_key) != 0) return false;
    for (const std::string& date : run_dates_) {
      if (CountRecordBytes(1, *next_key, date).starts_with(after_tail)) return true;
    }
    return false;
  }

 private:
  void Recheck(std::size_t i) {
    bool differs = i >= records_.size() || i >= after_records_ ||
                   !SameRecord(records_[i], after_.substr(i * kRecord, kRecord), run_dates_);
    if (differs != differs_[i]) differing_ += differs ? 1 : -1;
    differs_[i] = differs;
  }

  const std::string& after_;
  const std::vector<std::string>& run_dates_;
  std::size_t after_records_;
  std::vector<std::string> records_;
  std::string tail_;
  std::unordered_map<std::string, std::size_t> first_record_;
  std::vector<bool> differs_;
  std::ptrdiff_t differing_ = 0;
};

}  // namespace

std::optional<std::size_t> DownloadsCounted(const std::string& before,
                                            const std::vector<std::string>& keys,
                                            const std::string& after,
                                            const std::vector<std::string>& run_dates) {
  if (after == before) return 0;
  Model model(before, after, run_dates);
  for (std::size_t p = 0;; ++p) {
    if (model.Matches(p < keys.size() ? &keys[p] : nullptr)) return p;
    if (p == keys.size()) return std::nullopt;
    model.Count(keys[p]);
  }
}

std::vector<std::string> NamesHeldTwice(const std::string& count_file) {
  std::set<std::string> seen, twice;
  for (std::size_t at = kRecord; at + kRecord <= count_file.size(); at += kRecord) {
    std::string name = count_file.substr(at + kName, 12);
    if (!seen.insert(name).second) twice.insert(name);
  }
  return {twice.begin(), twice.end()};
}

}  // namespace tallo::testing
