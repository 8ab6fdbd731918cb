// The counting model, written as directly as the rules read.
#include "testing/count_model.h"

#include "testing/board.h"

namespace tallo::testing {

std::vector<std::string> DownloadKeys(const std::string& callers_log) {
  std::vector<std::string> keys;
  for (std::size_t r = 0; r + 80 <= callers_log.size(); r += 80) {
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

std::string ModelCountFile(std::string file, const std::vector<std::string>& keys,
                           std::size_t applied, const std::string& date) {
  if (file.size() < 26 || (file[0] == 0 && file[1] == 0)) {
    std::string header = CountRecordBytes(1, "tallo.$$$", date);
    if (file.size() < 26) file.resize(26, '\0');
    file.replace(0, 26, header);
  }
  for (std::size_t d = 0; d < applied; ++d) {
    std::size_t whole = file.size() / 26;
    bool found = false;
    for (std::size_t k = 2; k <= whole && !found; ++k) {
      std::size_t at = (k - 1) * 26;
      if (file.compare(at + 2, 12, keys[d]) != 0) continue;
      int count = static_cast<std::int16_t>(static_cast<unsigned char>(file[at]) |
                                            static_cast<unsigned char>(file[at + 1]) << 8);
      if (count < 32767) ++count;
      file[at] = static_cast<char>(count & 0xFF);
      file[at + 1] = static_cast<char>((count >> 8) & 0xFF);
      file.replace(at + 14, 10, date);
      found = true;
    }
    if (!found) {
      file.resize(whole * 26);
      file += CountRecordBytes(1, keys[d], date);
    }
  }
  return file;
}

std::vector<std::string> StatesAStoppedRunMayLeave(const std::string& count_file,
                                                   const std::string& callers_log,
                                                   const std::string& date) {
  std::vector<std::string> keys = DownloadKeys(callers_log);
  std::vector<std::string> states = {count_file};
  for (std::size_t p = 0; p <= keys.size(); ++p) {
    states.push_back(ModelCountFile(count_file, keys, p, date));
  }
  return states;
}

}  // namespace tallo::testing
