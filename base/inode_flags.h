// The attributes chattr sets that stop a rename, a removal or a new file
// (append-only, immutable): read before a run counts, so that none of them
// fails a run after its commit.
#pragma once

#include <cstdint>
#include <string>

#include "base/file_system.h"

namespace tallo {

// The attribute in `flags` that stops a rename or a removal of the file, or
// in a directory a new file or a rename, as lsattr shows it: its name
// ("immutable", "append-only") and its letter; an empty name where none.
struct StoppingAttribute {
  std::string name;
  char letter = 0;
};
StoppingAttribute StoppingAttributeOf(std::uint32_t flags);

// Refuses the run (75) when the open file or directory `fd`, shown as
// `shown`, has an attribute that stops `what` ("its rename to its dated
// name"); `instead` ends the words (", or count without --set-aside"),
// after the chattr that takes it away.
void RefuseStoppingAttribute(FileSystem& fs, int fd, const std::string& shown, bool directory,
                             const std::string& what, const std::string& instead, int location);

// The same, for the inode flags `flags` read already.
void RefuseStoppingFlags(std::uint32_t flags, const std::string& shown, bool directory,
                         const std::string& what, const std::string& instead, int location);

}  // namespace tallo
