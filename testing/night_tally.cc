// Counting a board's counts and downloads.
#include "testing/night_tally.h"

#include <filesystem>

#include "base/file_names.h"
#include "testing/board.h"
#include "testing/count_model.h"

namespace tallo::testing {

// Records are 26 bytes long and the first one is the header, so reading starts at 26. A
// part-record at the end is left out: of 79 bytes, the records at 26 and 52 are read and the last
// byte is not.
std::map<std::string, long> CountsOf(const std::string& count_file) {
  std::map<std::string, long> counts;
  for (std::size_t at = 26; at + 26 <= count_file.size(); at += 26) {
    // The count is two bytes, low byte first: 0x2C 0x01 is 300. Without the casts, a byte from
    // 0x80 up could be negative where char is signed.
    const long count = static_cast<unsigned char>(count_file[at]) |
                       (static_cast<unsigned char>(count_file[at + 1]) << 8);
    // Adding, not assigning, sums the records of a name held twice.
    counts[count_file.substr(at + 2, 12)] += count;
  }
  return counts;
}

std::map<std::string, long> DownloadsInLogs(const std::vector<std::string>& dirs) {
  std::map<std::string, long> downloads;
  for (const std::string& dir : dirs) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name.size() < 11 ||
          !SameIgnoringCase(name.substr(0, 11), "callers.log")) {
        continue;
      }
      for (const std::string& key : DownloadKeys(ReadFileBytes(entry.path().string()))) {
        ++downloads[key];
      }
    }
  }
  return downloads;
}

Tally TallyOf(const std::map<std::string, long>& counts,
              const std::map<std::string, long>& downloads,
              const std::map<std::string, long>& before) {
  Tally tally;
  std::map<std::string, long> all = downloads;
  // Names that were counted but are in no log join with 0 downloads, so that their counts show up
  // as twice.
  for (const auto& [key, count] : counts) all.try_emplace(key, 0);
  for (const auto& [key, held] : all) {
    long counted = 0;
    if (auto found = counts.find(key); found != counts.end()) counted = found->second;
    if (auto earlier = before.find(key); earlier != before.end()) counted -= earlier->second;
    tally.counted += counted;
    tally.downloads += held;
    // With a count of 5, 2 of them from before, and 4 downloads held, counted is 3 and never grows
    // by 1. Overall, counted less downloads equals twice less never.
    if (counted > held) tally.twice += counted - held;
    if (counted < held) tally.never += held - counted;
  }
  return tally;
}

}  // namespace tallo::testing
