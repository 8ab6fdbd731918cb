// Writing a file beside the one it replaces and renaming it into place.
#include "base/replacement_file.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/file_names.h"
#include "base/path_guard.h"
#include "base/random_seed.h"

namespace tallo {

namespace {

// A run whose new file is taken away again and again is not alone.
constexpr int kMostCreateAttempts = 10;

// Hex digits drawn afresh: no other run picks them at the same time.
std::string UniquePart() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t bits = FreshRandomSeed().k0;
  std::string part;
  for (std::size_t i = 0; i < kNewFileDigits; ++i, bits >>= 4) part += kDigits[bits & 15];
  return part;
}

// Removes the stray `entry` of `dir` when it is a new file that a stopped
// run left: a regular file (an empty one, where `empty_only`) that no live
// run holds (its lock; any lock, but where `ours_alone`) and that this run
// may read and remove. Anything else under the name is left alone: a live
// run's new file, known by its mark, silently; `held` says whether another
// lock kept it. 0, or a negative errno.
int RemoveIfStray(FileSystem& fs, int dir, const std::string& entry, bool ours_alone,
                  bool empty_only, bool* held) {
  FileStatus status;
  int rc = fs.StatusAt(dir, entry, &status);
  if (rc < 0) return rc;
  // A link, a pipe or a directory is nothing a run made.
  if (!status.IsRegular() || (empty_only && status.size > 0)) return 0;
  int fd = fs.OpenAt(dir, entry, OpenMode::kReadNoFollow);
  // Another user's, unreadable; or no longer a file.
  if (fd == -EACCES || fd == -ELOOP || fd == -EISDIR) return 0;
  if (fd < 0) return fd;
  rc = fs.Lock(fd);
  // Held by a lock: a live run's, unless none can be here, and then a
  // reader's, which keeps no file of ours.
  if (rc == -EWOULDBLOCK && ours_alone) rc = 0;
  // A live run marks its new file before it locks it, so that its lock is
  // told from a reader's, and a file it has marked but not yet locked is
  // not taken for a stray.
  bool live_runs = false;
  if ((rc == 0 || rc == -EWOULDBLOCK) && !ours_alone) {
    const int marked = fs.HeldByLiveRun(fd);
    if (marked < 0) rc = marked;
    live_runs = marked == 1;
  }
  if (live_runs) {
    rc = 0;
  } else if (rc == 0) {
    FileStatus locked;
    rc = fs.Status(fd, &locked);
    if (rc == 0) rc = fs.StatusAt(dir, entry, &status);
    // Removed only while its name still names the file opened here.
    if (rc == 0 && locked.IsRegular() && status.SameFile(locked) &&
        !(empty_only && locked.size > 0)) {
      rc = fs.RemoveAt(dir, entry);
    }
  } else if (rc == -EWOULDBLOCK) {
    *held = true;
    rc = 0;
  }
  int closed = fs.Close(fd);
  return rc < 0 ? rc : closed;
}

// The strays of the shape `suffix` in `dir` removed as RemoveIfStray says;
// those a lock kept in `left`.
void RemoveStrays(FileSystem& fs, int dir, const std::string& dir_shown, const std::string& suffix,
                  bool ours_alone, bool empty_only, std::vector<std::string>* left, int location) {
  std::vector<std::string> entries;
  int rc = fs.ListDirectory(dir, &entries);
  if (rc < 0) FailRunForErrno(-rc, location, dir_shown);
  for (const std::string& entry : entries) {
    if (!IsNewFileOfShape(entry, suffix)) continue;
    bool held = false;
    rc = RemoveIfStray(fs, dir, entry, ours_alone, empty_only, &held);
    // Gone already, or not this user's to remove (a sticky directory): left.
    if (rc < 0 && rc != -ENOENT && rc != -EPERM && rc != -EACCES) {
      FailRunForErrno(-rc, location, ShownBelow(dir_shown, entry));
    }
    if (held) left->push_back(ShownBelow(dir_shown, entry));
  }
}

// Creates (by `mode`) and locks a new file of a name of its own: whether it
// still has that name once locked (a run that took it for a stray may have
// removed it).
bool CreateLockedNewFile(FileSystem& fs, ReplacementFile& file, int dir, const std::string& suffix,
                         OpenMode mode, const std::string& name, int location) {
  std::string entry = NewFileName(UniquePart(), suffix);
  int fd = fs.OpenAt(dir, entry, mode);
  if (fd == -EEXIST) return false;
  TakeDescriptor(file.out, fd, dir, entry, name, location);
  file.made = true;
  int rc = fs.MarkLiveRunsFile(fd);
  if (rc == 0) rc = fs.Lock(fd);
  if (rc < 0 && rc != -EWOULDBLOCK) FailRunForErrno(-rc, location, name);
  FileStatus named;
  int named_rc = fs.StatusAt(dir, entry, &named);
  if (named_rc < 0 && named_rc != -ENOENT) FailRunForErrno(-named_rc, location, name);
  const bool still_ours = named_rc == 0 && named.SameFile(StatusOf(fs, file.out, location));
  if (rc == 0 && still_ours) return true;
  // Another run looking for strays held the lock first: this file is given
  // up, and removed while it still has its name, so that nobody meets it as
  // a stray.
  if (still_ours) {
    rc = fs.RemoveAt(dir, entry);
    if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, location, name);
  }
  file.made = false;
  CloseFile(fs, file.out, location);
  return false;
}

// The stopped runs' new files removed, a new file made by `mode` and locked.
void CreateNewFile(FileSystem& fs, ReplacementFile& file, int dir, const std::string& dir_shown,
                   const std::string& target, const std::string& suffix, OpenMode mode,
                   const std::string& name, int location) {
  file.target = target;
  RemoveStrays(fs, dir, dir_shown, suffix, file.strays_ours_alone, file.strays_empty_only,
               &file.strays_left, location);
  for (int attempt = 1; !CreateLockedNewFile(fs, file, dir, suffix, mode, name, location);
       ++attempt) {
    if (attempt == kMostCreateAttempts) {
      FailRun(kErrAccessDenied, location,
              "tallo: " + name +
                  ": its new file was taken away again and again by another "
                  "program");
    }
  }
  StartTextFile(file.out, /*sequential=*/false);
}

// The access ACL of the file `target` of `dir`, which was `old` when it
// was looked at: read through a descriptor that only looks at it, opened
// following no link, so that no read right is needed. Another file under
// the name since fails the run.
std::string AccessAclOf(FileSystem& fs, int dir, const std::string& target, const FileStatus& old,
                        const std::string& name, int location) {
  int fd = fs.OpenAt(dir, target, OpenMode::kLookNoFollow);
  FileStatus now;
  int rc = fd < 0 ? fd : fs.Status(fd, &now);
  std::string acl;
  if (rc == 0 && now.SameFile(old)) rc = fs.ReadAccessAcl(fd, &acl);
  int closed = CloseDescriptor(fs, fd);
  if (rc == 0) rc = closed;
  if (rc == -ENOENT || (rc == 0 && !now.SameFile(old))) {
    FailRun(kErrBadFileName, location,
            "tallo: " + name + ": replaced by another program while the run made its new file");
  }
  if (rc < 0) FailRunForErrno(-rc, location, name);
  return acl;
}

}  // namespace

void RemoveStrayNewFiles(FileSystem& fs, int dir, const std::string& dir_shown,
                         const std::string& suffix, int location, bool empty_only) {
  std::vector<std::string> left;
  RemoveStrays(fs, dir, dir_shown, suffix, /*ours_alone=*/false, empty_only, &left, location);
}

void CreatePrivateReplacement(FileSystem& fs, ReplacementFile& file, int dir,
                              const std::string& dir_shown, const std::string& target,
                              const std::string& suffix, const std::string& name, int location) {
  CreateNewFile(fs, file, dir, dir_shown, target, suffix, OpenMode::kCreatePrivate, name, location);
}

void CreateReplacement(FileSystem& fs, ReplacementFile& file, int dir, const std::string& dir_shown,
                       const std::string& target, const std::string& suffix,
                       const std::string& name, const NewFileRights& rights, int location) {
  CreateNewFile(fs, file, dir, dir_shown, target, suffix, OpenMode::kCreateNew, name, location);
  FileStatus made = StatusOf(fs, file.out, location);
  if (rights.mode && made.Permissions() != *rights.mode) {
    int rc = fs.ChangeMode(file.out.fd, *rights.mode);
    if (rc < 0) FailRunForErrno(-rc, location, name);
  }
  const std::uint32_t owner = rights.owner.value_or(made.owner);
  const std::uint32_t group = rights.group.value_or(made.group);
  int rc = 0;
  if (owner != made.owner) {
    rc = fs.ChangeOwner(file.out.fd, owner, group);
  } else if (group != made.group) {
    rc = fs.ChangeGroup(file.out.fd, group);
  }
  if (rc < 0) FailRunForErrno(-rc, location, name);
  // The old file's access ACL whole, after the mode, which would change its
  // mask: its named entries and the owning group's own entry stay apart. A
  // file without one leaves the new file none (a default ACL of the
  // directory gave it one).
  if (rights.acl_from) {
    rc = fs.WriteAccessAcl(file.out.fd,
                           AccessAclOf(fs, dir, target, *rights.acl_from, name, location));
    if (rc < 0) FailRunForErrno(-rc, location, name);
  }
}

void WriteReplacementBytes(FileSystem& fs, ReplacementFile& file,
                           std::span<const std::uint8_t> bytes, int location) {
  FlushText(fs, file.out, location);
  std::int64_t n = WriteFully(fs, file.out.fd, bytes.data(), bytes.size(), file.out.offset);
  if (n < 0) FailRunForErrno(static_cast<int>(-n), location, file.out.name);
  file.out.offset += n;
}

void SyncReplacement(FileSystem& fs, ReplacementFile& file, int location) {
  FlushText(fs, file.out, location);
  int rc = fs.Sync(file.out.fd);
  if (rc < 0) FailRunForErrno(-rc, location, file.out.name);
}

void PutReplacementInPlace(FileSystem& fs, ReplacementFile& file, int location) {
  int rc = fs.RenameAt(file.out.dir, file.out.entry, file.out.dir, file.target);
  if (rc < 0) FailRunForErrno(-rc, location, file.out.name);
  file.made = false;
  file.renamed = true;
  RefuseOtherFileUnder(fs, file, file.out.dir, file.target, file.out.name, location);
}

void RefuseOtherFileUnder(FileSystem& fs, ReplacementFile& file, int dir, const std::string& entry,
                          const std::string& name, int location) {
  FileStatus named;
  int rc = fs.StatusAt(dir, entry, &named);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, location, name);
  if (rc == 0 && named.SameFile(StatusOf(fs, file.out, location))) return;
  file.swapped = true;
  FailRun(kErrBadFileName, location,
          "tallo: " + name + ": " + (rc == 0 ? "holds another file than" : "no longer holds") +
              " the one this run wrote (its new file was swapped by another program before the "
              "rename)");
}

void AbandonReplacement(FileSystem& fs, ReplacementFile& file) {
  CloseQuietly(fs, file.out);
  if (file.made) fs.RemoveAt(file.out.dir, file.out.entry);
  file.made = false;
}

}  // namespace tallo
