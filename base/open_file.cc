// Opening and closing the run's files.
#include "base/open_file.h"

#include "base/failure.h"

namespace tallo {

void OpenOrFail(FileSystem& fs, OpenFile& file, int dir, const std::string& entry,
                const std::string& name, OpenMode mode, int location) {
  // A descriptor of 0 or more marks the file as open. This comes before the open, so the
  // descriptor already held is not overwritten and lost.
  if (file.fd >= 0) FailRun(kErrFileNumberInUse, location, "tallo: " + name + ": already open");
  TakeDescriptor(file, fs.OpenAt(dir, entry, mode), dir, entry, name, location);
}

void TakeDescriptor(OpenFile& file, int fd, int dir, const std::string& entry,
                    const std::string& name, int location) {
  // Checked before any field is set, so a failed open leaves `file` as it was and its fd never
  // holds an errno.
  if (fd < 0) FailRunForErrno(-fd, location, name);
  file.name = name;
  file.dir = dir;
  file.entry = entry;
  file.fd = fd;
}

void CloseFile(FileSystem& fs, OpenFile& file, int location) {
  int rc = CloseDescriptor(fs, file.fd);
  if (rc < 0) FailRunForErrno(-rc, location, file.name);
}

// The close's result is dropped, so an error already on its way is not replaced by one from here.
void CloseQuietly(FileSystem& fs, OpenFile& file) { CloseDescriptor(fs, file.fd); }

FileStatus StatusOf(FileSystem& fs, const OpenFile& file, int location) {
  FileStatus status;
  int rc = fs.Status(file.fd, &status);
  if (rc < 0) FailRunForErrno(-rc, location, file.name);
  return status;
}

}  // namespace tallo
