// A night's numbers: what a run read and counted, and the one line that
// tells them after the run.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tallo {

struct NightNumbers {
  std::int64_t records = 0;       // whole caller-log records read
  std::int64_t downloads = 0;     // downloads counted
  std::int64_t files_before = 0;  // files in the count file before the scan
  std::int64_t files_after = 0;   // ... and after it
  std::int64_t not_stored = 0;    // downloads beyond the cap of their file's count
};

// The files of a count file's whole records: every record but the header.
std::int64_t CountedFiles(std::span<const std::uint8_t> records);

// The line, as a run says it, or as a dry run says what a run would do
// (downloads beyond the cap told apart from those counted, where any were);
// `bulletin_name` names the bulletin written, "" where none is (the list);
// `page_name` the web page written, "" where none is.
std::string NightNumbersLine(const NightNumbers& night, bool dry_run,
                             const std::string& bulletin_name, const std::string& page_name = "");

}  // namespace tallo
