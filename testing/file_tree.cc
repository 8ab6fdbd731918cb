// Reading a directory tree without following links or opening special files.
#include "testing/file_tree.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "testing/board.h"

namespace tallo::testing {

// Takes a snapshot of everything below a directory, so that two snapshots can be compared with ==.
// The directory itself has no entry, so a lock file made in it does not show as a changed
// modification time once WithoutNewLockFile has dropped that file.
FileTree ReadTree(const std::string& dir) {
  FileTree tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
    std::string path = item.path().string();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    TreeEntry entry;
    entry.mode = st.st_mode;
    entry.owner = st.st_uid;
    entry.group = st.st_gid;
    entry.inode = st.st_ino;
    entry.modified_ns = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    // Opening a FIFO could wait for a writer, so only regular files are read; other kinds than
    // links keep empty bytes.
    if (S_ISREG(st.st_mode)) entry.bytes = ReadFileBytes(path);
    if (S_ISLNK(st.st_mode)) entry.bytes = std::filesystem::read_symlink(item.path()).string();
    tree.emplace(item.path().lexically_relative(dir).string(), std::move(entry));
  }
  return tree;
}

std::vector<std::string> PathsOf(const FileTree& tree) {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : tree) paths.push_back(path);
  return paths;
}

FileTree WithoutNewLockFile(FileTree after, const FileTree& before) {
  auto lock = after.find("tallo.lck");
  // The mode is compared whole, type and permissions together, so a link or a file of mode 0644
  // stays in the tree.
  if (!before.contains("tallo.lck") && lock != after.end() &&
      lock->second.mode == (S_IFREG | 0600) && lock->second.bytes.empty()) {
    after.erase(lock);
  }
  return after;
}

}  // namespace tallo::testing
