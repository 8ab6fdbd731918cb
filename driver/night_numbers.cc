// The verbose line's words.
#include "driver/night_numbers.h"

#include "driver/standard_error.h"
#include "store/count_file_format.h"

namespace tallo {
namespace {

// Only exactly 1 takes the singular, so zero reads "0 new files".
std::string Counted(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::int64_t CountedFiles(std::span<const std::uint8_t> records) {
  // The division drops a partial record at the end: at 26 bytes a record, 90 bytes hold 3 whole
  // ones, so 2 files.
  auto whole = static_cast<std::int64_t>(records.size() / kCountRecordLength);
  // An empty count file lacks even the header, and would otherwise give -1.
  return whole > 0 ? whole - 1 : 0;
}

std::string NightNumbersLine(const NightNumbers& night, bool dry_run,
                             const std::string& bulletin_name, const std::string& page_name) {
  // The leading space belongs to the words, so a real run's line has no double space.
  const char* would = dry_run ? " would be" : "";
  std::string line = Counted(night.records, "record", "records") + " read, " +
                     Counted(night.downloads, "download", "downloads") + would + " counted, ";
  if (night.not_stored > 0) {
    line += Counted(night.not_stored, "download", "downloads") + " past the cap of " +
            std::to_string(kMaxCount) + (dry_run ? " would not be" : " not") + " stored, ";
  }
  // A difference of two totals: 4 before and 5 after give "1 new file, 5 files in all".
  line += Counted(night.files_after - night.files_before, "new file", "new files") + ", " +
          Counted(night.files_after, "file", "files") + " in all";
  if (!bulletin_name.empty())
    line += std::string(", bulletin") + would + " written to " + ShownInMessage(bulletin_name);
  if (!page_name.empty())
    line += std::string(", web page") + would + " written to " + ShownInMessage(page_name);
  // The line end is included here, so a caller adds none.
  return line + "\n";
}

}  // namespace tallo
