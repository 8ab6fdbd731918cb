// Splitting paths and matching file names without regard to letter case.
#include "base/file_names.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/failure.h"

namespace tallo {

// Both matchers sort a directory's listing by bytes and compare names through SameIgnoringCase,
// and both return the name as asked for when nothing matches. MatchFileName tries the exact
// spelling first and lists only on a miss; MatchFileNamesOnce lists at once and refuses a second
// spelling. Only A to Z are folded, so other bytes must be equal and the locale plays no part.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

PathParts SplitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  // For "/b" the slash is at 0 and the cut would leave "", which means a bare name, so the root is
  // given as "/".
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string MatchFileName(FileSystem& fs, int dir, const std::string& dir_name,
                          const std::string& entry, int location) {
  FileStatus status;
  int rc = fs.StatusAt(dir, entry, &status);
  if (rc == 0) return entry;  // found as spelled
  // Only ENOENT means the name is absent; another error, such as EACCES, must not lead to a
  // different file being picked.
  if (rc != -ENOENT) FailRunForErrno(-rc, location, entry);
  std::vector<std::string> entries;
  rc = fs.ListDirectory(dir, &entries);
  if (rc < 0) FailRunForErrno(-rc, location, dir_name);
  // Listing order is not fixed; sorted, TALLO.DAT comes before Tallo.Dat, so the same entries
  // always give the same match.
  std::sort(entries.begin(), entries.end());
  for (const std::string& candidate : entries) {
    if (SameIgnoringCase(candidate, entry)) return candidate;
  }
  return entry;
}

std::vector<std::string> MatchFileNamesOnce(FileSystem& fs, int dir, const std::string& dir_name,
                                            std::span<const char* const> names, int location) {
  std::vector<std::string> matched;
  std::vector<std::string> entries;
  int rc = fs.ListDirectory(dir, &entries);
  if (rc < 0) FailRunForErrno(-rc, location, dir_name);
  std::sort(entries.begin(), entries.end());
  for (const char* name : names) {
    // These point into entries, which must stay unchanged while they are in use.
    std::vector<const std::string*> spellings;
    for (const std::string& entry : entries) {
      if (SameIgnoringCase(entry, name)) spellings.push_back(&entry);
    }
    // An exact spelling counts as just one of the matches and does not win, unlike in
    // MatchFileName.
    if (spellings.size() > 1) {
      FailRun(kErrBadFileName, location,
              "tallo: " + *spellings[0] + " and " + *spellings[1] +
                  ": two spellings of one of the board's files, and which of them the board "
                  "writes cannot be told; keep that one alone and run tallo again");
    }
    matched.push_back(spellings.empty() ? name : *spellings[0]);
  }
  return matched;
}

}  // namespace tallo
