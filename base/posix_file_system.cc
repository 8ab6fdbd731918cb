// The file services on POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_system.h"

namespace tallo {
namespace {

int Fail() { return errno > 0 ? -errno : -EIO; }

class Posix final : public FileSystem {
 public:
  int Open(const std::string& path, OpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kReadWriteCreate:
        flags |= O_RDWR | O_CREAT;
        break;
      case OpenMode::kWriteCreate:
        flags |= O_WRONLY | O_CREAT;
        break;
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
    }
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail();
    // A directory opens read-only without complaint; it is no file of ours.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return -EISDIR;
    }
    return fd;
  }

  std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) override {
    ssize_t n = ::pread(fd, buffer, size, offset);
    return n < 0 ? Fail() : n;
  }

  std::int64_t WriteAt(int fd, const void* buffer, std::size_t size, std::int64_t offset) override {
    ssize_t n = ::pwrite(fd, buffer, size, offset);
    return n < 0 ? Fail() : n;
  }

  std::int64_t Length(int fd) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Fail();
    return st.st_size;
  }

  int Identify(int fd, FileIdentity* identity) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Fail();
    *identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return 0;
  }

  int Truncate(int fd, std::int64_t length) override {
    return ::ftruncate(fd, length) == 0 ? 0 : Fail();
  }

  int Lock(int fd) override {
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : Fail();
  }

  int Sync(int fd) override { return ::fsync(fd) == 0 ? 0 : Fail(); }

  int SyncDirectory(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail();
    int rc = ::fsync(fd) == 0 ? 0 : Fail();
    ::close(fd);
    // EINVAL: this file system has no way to sync a directory.
    return rc == -EINVAL ? 0 : rc;
  }

  int Close(int fd) override {
    // A close interrupted by a signal has still released the descriptor.
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return Fail();
  }

  int MapShared(int fd, std::size_t length, void** address) override {
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return Fail();
    *address = mapped;
    return 0;
  }

  int Unmap(void* address, std::size_t length) override {
    return ::munmap(address, length) == 0 ? 0 : Fail();
  }

  int Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : Fail(); }

  int ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return Fail();
    names->clear();
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(std::move(name));
      errno = 0;
    }
    int err = errno;
    ::closedir(dir);
    return err != 0 ? -err : 0;
  }
};

}  // namespace

FileSystem& PosixFileSystem() {
  static Posix posix;
  return posix;
}

int CloseDescriptor(FileSystem& fs, int& fd) {
  if (fd < 0) return 0;
  int closing = fd;
  fd = -1;
  return fs.Close(closing);
}

std::int64_t ReadFully(FileSystem& fs, int fd, void* buffer, std::size_t size,
                       std::int64_t offset) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    std::int64_t n = fs.ReadAt(fd, bytes + done, size - done, offset + done);
    if (n == -EINTR) continue;
    if (n < 0) return n;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t WriteFully(FileSystem& fs, int fd, const void* buffer, std::size_t size,
                        std::int64_t offset) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    std::int64_t n = fs.WriteAt(fd, bytes + done, size - done, offset + done);
    if (n == -EINTR) continue;
    if (n < 0) return n;
    if (n == 0) return -ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace tallo
