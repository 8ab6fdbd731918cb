// Reading the attributes that stop a run's end, and the refusal they make.
#include "base/inode_flags.h"

#include "base/failure.h"

namespace tallo {

// The immutable bit is tested first, so flags with both bits set give "immutable" and 'i' alone.
// With neither set, the name stays empty, which RefuseStoppingFlags takes as nothing to refuse.
StoppingAttribute StoppingAttributeOf(std::uint32_t flags) {
  if ((flags & kImmutableFlag) != 0) return {"immutable", 'i'};
  if ((flags & kAppendOnlyFlag) != 0) return {"append-only", 'a'};
  return {};
}

void RefuseStoppingAttribute(FileSystem& fs, int fd, const std::string& shown, bool directory,
                             const std::string& what, const std::string& instead, int location) {
  std::uint32_t flags = 0;
  int rc = fs.ReadInodeFlags(fd, &flags);
  // Ending the run on a failed read keeps the initial 0 in `flags` from passing for a file without
  // attributes.
  if (rc < 0) FailRunForErrno(-rc, location, shown);
  RefuseStoppingFlags(flags, shown, directory, what, instead, location);
}

void RefuseStoppingFlags(std::uint32_t flags, const std::string& shown, bool directory,
                         const std::string& what, const std::string& instead, int location) {
  const StoppingAttribute attribute = StoppingAttributeOf(flags);
  if (attribute.name.empty()) return;
  const std::string letter(1, attribute.letter);
  // For a directory the words say "lsattr -d", since lsattr without -d lists what is inside it.
  FailRun(kErrAccessDenied, location,
          "tallo: " + shown + ": " + attribute.name + " (lsattr " + (directory ? "-d " : "") +
              "shows " + letter + "), which stops " + what +
              ": nothing counted; as root, chattr -" + letter + " " + shown + instead);
}

}  // namespace tallo
