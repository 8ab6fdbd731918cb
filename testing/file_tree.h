// What a directory holds, for seeing that a run left it as it was: every
// entry below it, links not followed, with its type, owner, mode and bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tallo::testing {

struct TreeEntry {
  std::uint32_t mode = 0;  // type and permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;
  std::string bytes;  // a regular file's contents, a link's target
  bool operator==(const TreeEntry&) const = default;
};

// Entries by their path below the directory ("a", "a/b"); FIFOs and devices
// are not opened.
using FileTree = std::map<std::string, TreeEntry>;

FileTree ReadTree(const std::string& dir);

// The paths of a tree, in order.
std::vector<std::string> PathsOf(const FileTree& tree);

// What a refused run left, `after`, without the one file it may leave: its
// lock file "tallo.lck", where `before` has none, when it is an empty
// regular file of mode 0600. Anything else under that name is kept, to
// differ from `before`.
FileTree WithoutNewLockFile(FileTree after, const FileTree& before);

}  // namespace tallo::testing
