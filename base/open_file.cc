// Opening and closing the run's files.
#include "base/open_file.h"

#include "base/failure.h"

namespace tallo {

void OpenOrFail(FileSystem& fs, OpenFile& file, const std::string& path, const std::string& name,
                OpenMode mode, int location, bool must_exist) {
  if (file.fd >= 0) FailRun(kErrFileNumberInUse, location, "tallo: " + name + ": already open");
  int fd = fs.Open(path, mode);
  if (fd < 0) FailRunForErrno(-fd, location, name, must_exist);
  file.name = name;
  file.path = path;
  file.fd = fd;
}

void CloseFile(FileSystem& fs, OpenFile& file, int location) {
  int rc = CloseDescriptor(fs, file.fd);
  if (rc < 0) FailRunForErrno(-rc, location, file.name);
}

void CloseQuietly(FileSystem& fs, OpenFile& file) { CloseDescriptor(fs, file.fd); }

}  // namespace tallo
