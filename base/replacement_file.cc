// Writing a file beside the one it replaces and renaming it into place.
#include "base/replacement_file.h"

#include <cerrno>

#include "base/failure.h"

namespace tallo {

void CreateReplacement(FileSystem& fs, ReplacementFile& file, int dir, const std::string& target,
                       const std::string& temporary, const std::string& name,
                       const std::optional<FileStatus>& old, int location) {
  file.target = target;
  CreateTextFile(fs, file.out, dir, temporary, name, location);
  file.made = true;
  if (!old) return;
  FileStatus made = StatusOf(fs, file.out, location);
  if (made.Permissions() != old->Permissions()) {
    int rc = fs.ChangeMode(file.out.fd, old->Permissions());
    if (rc < 0) FailRunForErrno(-rc, location, name);
  }
  // Only a member of the group (or root) may give a file its group: a run
  // that may not keeps the group the new file was given.
  if (made.group != old->group) {
    int rc = fs.ChangeGroup(file.out.fd, old->group);
    if (rc < 0 && rc != -EPERM) FailRunForErrno(-rc, location, name);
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
}

void AbandonReplacement(FileSystem& fs, ReplacementFile& file) {
  CloseQuietly(fs, file.out);
  if (file.made) fs.RemoveAt(file.out.dir, file.out.entry);
  file.made = false;
}

}  // namespace tallo
