// Writing lines on standard error, marked for the journal when it is there.
#include "driver/standard_error.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace tallo {

bool StandardErrorIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  char rest = 0;
  if (std::sscanf(stream, "%ju:%ju%c", &device, &inode, &rest) != 2) return false;
  struct stat st;
  if (::fstat(2, &st) != 0) return false;
  return static_cast<std::uintmax_t>(st.st_dev) == device &&
         static_cast<std::uintmax_t>(st.st_ino) == inode;
}

void WriteToStandardError(const std::string& lines, Priority priority) {
  std::string text = lines;
  if (StandardErrorIsJournal()) {
    const std::string mark = "<" + std::to_string(static_cast<int>(priority)) + ">";
    text.clear();
    std::size_t at = 0;
    while (at < lines.size()) {
      std::size_t end = lines.find('\n', at);
      end = end == std::string::npos ? lines.size() : end + 1;
      text += mark + lines.substr(at, end - at);
      at = end;
    }
  }
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace tallo
