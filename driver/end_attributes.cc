// Looking for the attributes that would stop the run's end.
#include "driver/end_attributes.h"

#include <algorithm>
#include <cerrno>

#include "base/failure.h"
#include "base/file_names.h"
#include "base/inode_flags.h"

namespace tallo {
namespace {

enum Location {
  kLocStoppingAttribute = 1401,
  kLocDatedLogAttribute = 1402,
};

// The flags of the entry `entry` of `dir`, opened for reading following no
// link; none where it cannot be opened so (missing, a link, unreadable):
// the run's own steps judge those.
int FlagsOfEntry(FileSystem& fs, int dir, const std::string& entry, std::uint32_t* flags,
                 int location) {
  *flags = 0;
  int fd = fs.OpenAt(dir, entry, OpenMode::kReadNoFollow);
  if (fd == -ENOENT || fd == -ELOOP || fd == -EACCES || fd == -ENXIO || fd == -EISDIR) return 0;
  if (fd < 0) FailRunForErrno(-fd, location, entry);
  int rc = fs.ReadInodeFlags(fd, flags);
  int closed = CloseDescriptor(fs, fd);
  return rc < 0 ? rc : closed;
}

// Refuses the run where the regular file `entry` of `dir` that holds bytes
// has an attribute that stops `what`; a missing one, a link or another kind
// of file is the run's own steps' to judge.
void RefuseEntry(FileSystem& fs, int dir, const std::string& entry, const std::string& what,
                 const std::string& instead) {
  FileStatus status;
  int rc = fs.StatusAt(dir, entry, &status);
  if (rc == -ENOENT || (rc == 0 && (!status.IsRegular() || status.size == 0))) return;
  if (rc < 0) FailRunForErrno(-rc, kLocStoppingAttribute, entry);
  int fd = fs.OpenAt(dir, entry, OpenMode::kReadNoFollow);
  if (fd == -ENOENT || fd == -ELOOP) return;
  if (fd < 0) FailRunForErrno(-fd, kLocStoppingAttribute, entry);
  std::uint32_t flags = 0;
  rc = fs.ReadInodeFlags(fd, &flags);
  int closed = CloseDescriptor(fs, fd);
  if (rc == 0) rc = closed;
  if (rc < 0) FailRunForErrno(-rc, kLocStoppingAttribute, entry);
  RefuseStoppingFlags(flags, entry, /*directory=*/false, what, instead, kLocStoppingAttribute);
}

}  // namespace

void RefuseAttributesThatStopTheEnd(RunState& state, const BoardNames& names) {
  if (state.list_counts) return;
  FileSystem& fs = state.fs;
  const NightState& night = state.night;
  const std::string without = ", or count without --set-aside";
  RefuseStoppingAttribute(fs, state.board.fd, state.board_path, /*directory=*/true,
                          "the renames and the new files of the run's end there", "",
                          kLocStoppingAttribute);
  RefuseEntry(fs, state.board.fd, names.count_file, "its replacement by the new counts", "");
  if (!night.aside.Wanted()) return;
  if (night.place.IsArchive()) {
    RefuseStoppingAttribute(fs, night.place.dir.fd, night.place.shown, /*directory=*/true,
                            "the dated log's rename into it and the removals of --keep", without,
                            kLocStoppingAttribute);
  }
  RefuseEntry(fs, state.board.fd, names.callers_log, "its rename to its dated name", without);
}

void RefusePublishedDirectoryThatStopsTheEnd(FileSystem& fs, const OpenFile& dir,
                                             const std::string& shown, const std::string& what) {
  RefuseStoppingAttribute(fs, dir.fd, shown, /*directory=*/true,
                          "the new " + what + "'s rename there", "", kLocStoppingAttribute);
}

void KeepDatedLogsThatCannotGo(RunState& state) {
  NightState& night = state.night;
  std::vector<std::string>& chosen = night.pruning.choice.chosen;
  const OpenFile& dir = night.place.Dir(state.board);
  std::vector<std::string> kept;
  for (const std::string& entry : chosen) {
    std::uint32_t flags = 0;
    int rc = FlagsOfEntry(state.fs, dir.fd, entry, &flags, kLocDatedLogAttribute);
    if (rc < 0) FailRunForErrno(-rc, kLocDatedLogAttribute, night.place.NameOf(entry));
    const StoppingAttribute attribute = StoppingAttributeOf(flags);
    if (attribute.name.empty()) continue;
    kept.push_back(entry);
    const std::string letter(1, attribute.letter);
    state.warnings.push_back("tallo: " + night.place.NameOf(entry) + ": " + attribute.name +
                             " (lsattr shows " + letter + "), so --keep " +
                             (state.dry_run ? "would keep" : "keeps") + " it; as root, chattr -" +
                             letter + " " + night.place.NameOf(entry) + " to let it go");
  }
  std::erase_if(chosen, [&](const std::string& entry) {
    return std::find(kept.begin(), kept.end(), entry) != kept.end();
  });
}

}  // namespace tallo
