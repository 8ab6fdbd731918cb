// Splitting paths and matching file names without regard to letter case.
#include "base/file_names.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/failure.h"

namespace tallo {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

PathParts SplitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string MatchFileName(FileSystem& fs, int dir, const std::string& dir_name,
                          const std::string& entry, int location) {
  FileStatus status;
  int rc = fs.StatusAt(dir, entry, &status);
  if (rc == 0) return entry;  // found as spelled
  if (rc != -ENOENT) FailRunForErrno(-rc, location, entry);
  std::vector<std::string> entries;
  rc = fs.ListDirectory(dir, &entries);
  if (rc < 0) FailRunForErrno(-rc, location, dir_name);
  std::sort(entries.begin(), entries.end());
  for (const std::string& candidate : entries) {
    if (SameIgnoringCase(candidate, entry)) return candidate;
  }
  return entry;
}

void FollowLinks(FileSystem& fs, OpenFile& directory, std::string& entry, const std::string& name,
                 std::string& dir_shown, const RunIdentity& identity, int location) {
  for (int links = 0;; ++links) {
    FileStatus status;
    int rc = fs.StatusAt(directory.fd, entry, &status);
    if (rc == -ENOENT) return;
    if (rc < 0) FailRunForErrno(-rc, location, name);
    if (!status.IsSymbolicLink()) return;
    if (links == kMostLinks) FailRunForErrno(ELOOP, location, name);
    RefuseLinkNotToFollow(status, StatusOf(fs, directory, location), ShownBelow(dir_shown, entry),
                          identity, location);
    RefuseDirectoryOthersMayWrite(fs, directory.fd, dir_shown, identity, location);
    std::string target;
    rc = fs.ReadLinkAt(directory.fd, entry, &target);
    if (rc < 0) FailRunForErrno(-rc, location, name);
    PathParts parts = SplitPath(target);
    if (parts.last.empty() || parts.last == "." || parts.last == "..") {
      FailRunForErrno(EISDIR, location, name);
    }
    if (!parts.directory.empty()) {
      int fd = OpenDirectoryPath(fs, directory.fd, parts.directory, dir_shown, identity, location);
      dir_shown =
          parts.directory.front() == '/' ? parts.directory : ShownBelow(dir_shown, parts.directory);
      int old = directory.fd;
      directory.fd = fd;
      rc = fs.Close(old);
      if (rc < 0) FailRunForErrno(-rc, location, name);
    }
    entry = parts.last;
  }
}

}  // namespace tallo
