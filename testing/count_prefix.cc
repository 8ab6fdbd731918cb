// Finding the prefix of downloads a count file holds: the counting model run
// one download at a time, with a running tally of the records that still
// differ from the file, so each prefix is checked in constant time.
#include "testing/count_prefix.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "testing/board.h"
#include "testing/count_model.h"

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

// The counting model run one download at a time, with a running tally of
// the records that still differ from `after`.
class Model {
 public:
  Model(const std::string& before, const std::string& after,
        const std::vector<std::string>& run_dates)
      : after_(after),
        run_dates_(run_dates),
        after_records_(after.size() / kRecord),
        model_(before, run_dates.front()) {
    differs_.assign(std::max(model_.records().size(), after_records_), false);
    for (std::size_t i = 0; i < differs_.size(); ++i) Recheck(i);
  }

  void Count(const std::string& key) {
    std::size_t changed = model_.Count(key, run_dates_.front());
    if (differs_.size() < model_.records().size()) differs_.push_back(false);
    Recheck(changed);
  }

  // Whether the file is this state, or this state with the next download's
  // new record cut short.
  bool Matches(const std::string* next_key) const {
    if (differing_ != 0 || model_.records().size() != after_records_) return false;
    std::string after_tail = after_.substr(after_records_ * kRecord);
    if (after_tail == model_.tail()) return true;
    if (next_key == nullptr || model_.Holds(*next_key)) return false;
    for (const std::string& date : run_dates_) {
      if (CountRecordBytes(1, *next_key, date).starts_with(after_tail)) return true;
    }
    return false;
  }

 private:
  void Recheck(std::size_t i) {
    const std::vector<std::string>& records = model_.records();
    bool differs = i >= records.size() || i >= after_records_ ||
                   !SameRecord(records[i], after_.substr(i * kRecord, kRecord), run_dates_);
    if (differs != differs_[i]) differing_ += differs ? 1 : -1;
    differs_[i] = differs;
  }

  const std::string& after_;
  const std::vector<std::string>& run_dates_;
  std::size_t after_records_;
  CountModel model_;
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
