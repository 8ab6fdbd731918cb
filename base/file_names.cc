// Matching board file names without regard to letter case.
#include "base/file_names.h"

#include <algorithm>
#include <vector>

namespace tallo {
namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string BoardPath(const std::string& board_dir, const std::string& name) {
  if (name.starts_with('/') || board_dir == ".") return name;
  return board_dir + "/" + name;
}

std::string MatchBoardFileName(FileSystem& fs, const std::string& board_dir,
                               const std::string& name, bool* found) {
  bool found_here = true;
  if (found == nullptr) found = &found_here;
  *found = true;
  std::size_t slash = name.rfind('/');
  std::string dir_part = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last.empty()) return name;
  std::vector<std::string> entries;
  std::string dir_path = BoardPath(board_dir, dir_part.empty() ? "." : dir_part);
  if (dir_part.empty()) dir_path = board_dir;
  // An unreadable directory leaves the name as spelled; opening it then
  // reports what is wrong.
  if (fs.ListDirectory(dir_path, &entries) < 0) return name;
  if (std::find(entries.begin(), entries.end(), last) != entries.end()) return name;
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) {
    if (SameIgnoringCase(entry, last)) return dir_part + entry;
  }
  *found = false;
  return name;
}

}  // namespace tallo
