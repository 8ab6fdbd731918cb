// The file services on POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/file_system.h"

namespace tallo {
namespace {

static_assert(kWorkingDirectory == AT_FDCWD);
static_assert(kImmutableFlag == FS_IMMUTABLE_FL && kAppendOnlyFlag == FS_APPEND_FL);

// Call it before anything else that may change errno. The -EIO keeps a failure negative even where
// errno is 0, which would otherwise read as success.
int Fail() { return errno > 0 ? -errno : -EIO; }

// The byte of a live run's mark on its new files: no file reaches it, and
// no reader locks just it.
constexpr off_t kLiveRunMarkByte = off_t{1} << 62;

struct flock LiveRunMark(short type) {
  struct flock mark {};
  mark.l_type = type;
  mark.l_whence = SEEK_SET;
  mark.l_start = kLiveRunMarkByte;
  mark.l_len = 1;
  return mark;
}

// A file system that has no open-file locks says so with one of these.
bool HasNoOpenFileLocks(int err) { return err == EINVAL || err == EOPNOTSUPP; }

void Fill(const struct stat& st, FileStatus* status) {
  status->device = static_cast<std::uint64_t>(st.st_dev);
  status->inode = static_cast<std::uint64_t>(st.st_ino);
  status->mode = static_cast<std::uint32_t>(st.st_mode);
  status->owner = static_cast<std::uint32_t>(st.st_uid);
  status->group = static_cast<std::uint32_t>(st.st_gid);
  status->size = static_cast<std::int64_t>(st.st_size);
  status->links = static_cast<std::uint64_t>(st.st_nlink);
}

// `mode` counts only when `flags` creates a file, and the umask narrows it: 0666 under umask 022
// gives 0644. O_CLOEXEC keeps the descriptor out of programs started by exec.
int OpenRetrying(int dir, const char* name, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? Fail() : fd;
}

class Posix final : public FileSystem {
 public:
  explicit Posix(std::chrono::milliseconds longest_reader_wait)
      : longest_reader_wait_(longest_reader_wait) {}

  int OpenDirectory(int dir, const std::string& path) override {
    return OpenRetrying(dir, path.c_str(), O_RDONLY | O_DIRECTORY);
  }

  int OpenAt(int dir, const std::string& name, OpenMode mode) override {
    int flags = O_NONBLOCK;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kReadNoFollow:
        flags |= O_RDONLY | O_NOFOLLOW;
        break;
      case OpenMode::kCreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
      case OpenMode::kWriteExisting:
        flags |= O_WRONLY | O_NOFOLLOW;
        break;
      case OpenMode::kAppendNoFollow:
        flags |= O_WRONLY | O_APPEND | O_NOFOLLOW;
        break;
      case OpenMode::kCreatePrivate:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
      case OpenMode::kReadWriteNoFollow:
        flags |= O_RDWR | O_NOFOLLOW | O_NOCTTY;
        break;
      case OpenMode::kLookNoFollow:
        flags = O_PATH | O_NOFOLLOW;
        break;
    }
    int fd = OpenRetrying(dir, name.c_str(), flags, mode == OpenMode::kCreatePrivate ? 0600 : 0666);
    if (fd < 0) return fd;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      int err = Fail();
      ::close(fd);
      return err;
    }
    // A directory opens read-only without complaint; it is no file of ours.
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      return -EISDIR;
    }
    return fd;
  }

  int CreateUnnamed(const std::string& name) override {
    // The name is only a label: the file lives in memory, under no directory, until its last
    // reference is gone.
    int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
    return fd < 0 ? Fail() : fd;
  }

  std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) override {
    ssize_t n = ::pread(fd, buffer, size, offset);
    return n < 0 ? Fail() : n;
  }

  std::int64_t WriteAt(int fd, const void* buffer, std::size_t size, std::int64_t offset) override {
    if (offset < 0) {
      // A descriptor the caller handed blocks as the caller opened it: it is
      // written only when it takes bytes now, no more than a pipe takes at
      // once, so that a reader that stops holds the run no longer than the
      // reader of a pipe the run opened.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0) return Fail();
      if ((flags & O_NONBLOCK) == 0) {
        struct pollfd now = {fd, POLLOUT, 0};
        int ready = ::poll(&now, 1, 0);
        if (ready < 0) return errno == EINTR ? -EAGAIN : Fail();
        if (ready == 0) return -EAGAIN;
        size = std::min<std::size_t>(size, PIPE_BUF);
      }
    }
    ssize_t n = offset < 0 ? ::write(fd, buffer, size) : ::pwrite(fd, buffer, size, offset);
    return n < 0 ? Fail() : n;
  }

  int WaitWritable(int fd) override {
    // A reader that takes nothing for so long has stopped reading.
    auto deadline = std::chrono::steady_clock::now() + longest_reader_wait_;
    for (;;) {
      // Rounded up, so that the wait never ends before its deadline.
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // A poll that times out comes back here to be reported. After a signal 100 ms into a 300 ms
      // wait, about 200 ms are left, so signals cannot stretch the wait. A negative timeout would
      // make poll wait forever.
      if (left.count() <= 0) return -ETIMEDOUT;
      struct pollfd wait_for = {fd, POLLOUT, 0};
      int rc = ::poll(&wait_for, 1, static_cast<int>(left.count()));
      if (rc > 0) return 0;  // writable, or an error the next write reports
      if (rc < 0 && errno != EINTR) return Fail();
    }
  }

  std::int64_t Length(int fd) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Fail();
    return st.st_size;
  }

  std::int64_t NextData(int fd, std::int64_t offset) override {
    // This also moves the descriptor's position, which a later WriteAt with a negative offset
    // would use. ENXIO means no data at or after `offset`.
    off_t data = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return data;
    // EINVAL: this file system cannot tell holes from data.
    return errno == EINVAL ? offset : Fail();
  }

  int Status(int fd, FileStatus* status) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Fail();
    Fill(st, status);
    return 0;
  }

  int StatusAt(int dir, const std::string& name, FileStatus* status) override {
    struct stat st;
    // A link is described itself, not its target. An empty name describes `dir` itself, which the
    // system allows only with AT_EMPTY_PATH.
    const int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
    if (::fstatat(dir, name.c_str(), &st, flags) != 0) return Fail();
    Fill(st, status);
    return 0;
  }

  int StatusOfTarget(int dir, const std::string& name, FileStatus* status) override {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, 0) != 0) return Fail();
    Fill(st, status);
    return 0;
  }

  int CheckWritable(int dir, const std::string& name) override {
    return ::faccessat(dir, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : Fail();
  }

  int ReadLinkAt(int dir, const std::string& name, std::string* target) override {
    char buffer[4096];
    ssize_t n = ::readlinkat(dir, name.c_str(), buffer, sizeof buffer);
    if (n < 0) return Fail();
    // readlinkat cuts a long target without saying so, so a full buffer may hold only part of one:
    // 4095 bytes pass, 4096 are refused.
    if (static_cast<std::size_t>(n) == sizeof buffer) return -ENAMETOOLONG;
    target->assign(buffer, static_cast<std::size_t>(n));
    return 0;
  }

  // The lock belongs to this opening of the file, so a second open of the same file gets
  // -EWOULDBLOCK, even in the same process.
  int Lock(int fd) override {
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : Fail();
  }

  int MarkLiveRunsFile(int fd) override {
    struct flock mark = LiveRunMark(F_WRLCK);
    int rc;
    do {
      rc = ::fcntl(fd, F_OFD_SETLK, &mark);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && HasNoOpenFileLocks(errno)) return 0;
    if (rc != 0 && errno == EACCES) return -EWOULDBLOCK;
    return rc == 0 ? 0 : Fail();
  }

  int HeldByLiveRun(int fd) override {
    // Only a write lock keeps a read lock out: a reader could take a read
    // lock on a file it may only read, not a write lock.
    struct flock probe = LiveRunMark(F_RDLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return HasNoOpenFileLocks(errno) ? 0 : Fail();
    return probe.l_type == F_WRLCK && probe.l_start == kLiveRunMarkByte && probe.l_len == 1 ? 1 : 0;
  }

  int Sync(int fd) override { return ::fsync(fd) == 0 ? 0 : Fail(); }

  // Syncing a file does not promise that its directory entry is on disk; after a create or rename
  // the directory needs its own sync.
  int SyncDirectory(int dir) override { return ::fsync(dir) == 0 ? 0 : Fail(); }

  int ChangeMode(int fd, std::uint32_t mode) override {
    return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : Fail();
  }

  int ChangeGroup(int fd, std::uint32_t group) override {
    // An owner of -1 leaves the owner as it is.
    return ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0 ? 0 : Fail();
  }

  int Close(int fd) override {
    // A close interrupted by a signal has still released the descriptor.
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return Fail();
  }

  int RemoveAt(int dir, const std::string& name) override {
    return ::unlinkat(dir, name.c_str(), 0) == 0 ? 0 : Fail();
  }

  int RenameAt(int from_dir, const std::string& from, int to_dir, const std::string& to) override {
    return ::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0 ? 0 : Fail();
  }

  int ListDirectory(int dir, std::vector<std::string>* names) override {
    // fdopendir takes over its descriptor and closedir closes it, so the caller's `dir` is not
    // handed over. A fresh open, unlike a dup, also has its own position and lists from the start.
    int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return Fail();
    DIR* listing = ::fdopendir(own);
    if (listing == nullptr) {
      int err = Fail();
      ::close(own);
      return err;
    }
    names->clear();
    // readdir returns null both at the end and on failure; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    while (struct dirent* entry = ::readdir(listing)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(std::move(name));
      errno = 0;
    }
    int err = errno;
    ::closedir(listing);
    return err != 0 ? -err : 0;
  }

  int ReadAccessAcl(int fd, std::string* bytes) override { return ReadAcl(fd, kAccessAcl, bytes); }

  int ChangeOwner(int fd, std::uint32_t owner, std::uint32_t group) override {
    return ::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0 ? 0 : Fail();
  }

  int Truncate(int fd, std::int64_t length) override {
    int rc;
    do {
      rc = ::ftruncate(fd, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : Fail();
  }

  int RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir,
                        const std::string& to) override {
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only a missing flag or call leads to the fallback; EEXIST and other errors are final.
    if (errno != EINVAL && errno != ENOSYS) return Fail();
    // A file system (or a kernel) without the flag: looked at first, then
    // renamed. Only another program that makes `to` between the two can be
    // replaced.
    struct stat st;
    // Not following links makes a dangling link count as standing, as it does for renameat2.
    if (::fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return -EEXIST;
    if (errno != ENOENT) return Fail();
    return RenameAt(from_dir, from, to_dir, to);
  }

  int ExchangeAt(int dir, const std::string& a, const std::string& b) override {
    if (::renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE) == 0) return 0;
    // ENOSYS: a kernel without the call; ENOTSUP: a file system that has
    // it not. Either way: cannot.
    return errno == ENOSYS || errno == ENOTSUP ? -EINVAL : Fail();
  }

  int WriteAccessAcl(int fd, const std::string& bytes) override {
    if (!bytes.empty()) {
      return ::fsetxattr(fd, kAccessAcl, bytes.data(), bytes.size(), 0) == 0 ? 0 : Fail();
    }
    if (::fremovexattr(fd, kAccessAcl) == 0) return 0;
    return errno == ENODATA || errno == ENOTSUP ? 0 : Fail();
  }

  int ReadDefaultAcl(int dir, std::string* bytes) override {
    return ReadAcl(dir, kDefaultAcl, bytes);
  }

  int DuplicateDescriptor(int fd) override {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy < 0 ? Fail() : copy;
  }

  int GivesOneOwner(int dir) override {
    struct statfs info;
    if (::fstatfs(dir, &info) != 0) return Fail();
    // The DOS disks: FAT in its kinds, and exFAT.
    constexpr long kMsdosMagic = 0x4d44, kExfatMagic = 0x2011BAB0;
    return info.f_type == kMsdosMagic || info.f_type == kExfatMagic ? 1 : 0;
  }

  int MountOf(int fd, std::uint64_t* mount) override {
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_MNT_ID, &st) != 0) {
      return Fail();
    }
    // No mount the run can reach is numbered 0: an emulator that passes the
    // call on without the field leaves it so.
    if ((st.stx_mask & STATX_MNT_ID) != 0 && st.stx_mnt_id != 0) {
      *mount = st.stx_mnt_id;
      return 0;
    }
    // A kernel before the field: the descriptor's own account in /proc.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    for (std::string line; std::getline(info, line);) {
      if (line.starts_with("mnt_id:")) {
        *mount = std::stoull(line.substr(7));
        return 0;
      }
    }
    return -ENOSYS;
  }

  int ReadInodeFlags(int fd, std::uint32_t* flags) override {
    int value = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &value) == 0) {
      *flags = static_cast<std::uint32_t>(value);
      return 0;
    }
    *flags = 0;
    // A file system that keeps no flags, or a file that is not its to ask.
    if (errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS) return 0;
    return Fail();
  }

 private:
  static constexpr char kAccessAcl[] = "system.posix_acl_access";
  static constexpr char kDefaultAcl[] = "system.posix_acl_default";

  // The extended attribute `name` of `fd`, an ACL: none (and 0) where the
  // file has none or its file system keeps none.
  static int ReadAcl(int fd, const char* name, std::string* bytes) {
    bytes->clear();
    // A descriptor only to look at is read through its name in /proc, which
    // leads to the very file it holds.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return Fail();
    const std::string held = "/proc/self/fd/" + std::to_string(fd);
    auto get = [&](void* buffer, std::size_t size) {
      return (flags & O_PATH) != 0 ? ::getxattr(held.c_str(), name, buffer, size)
                                   : ::fgetxattr(fd, name, buffer, size);
    };
    for (;;) {
      ssize_t size = get(nullptr, 0);
      if (size >= 0) {
        bytes->resize(static_cast<std::size_t>(size));
        size = get(bytes->data(), bytes->size());
      }
      if (size >= 0) {
        bytes->resize(static_cast<std::size_t>(size));
        return 0;
      }
      bytes->clear();
      if (errno == ENODATA || errno == ENOTSUP) return 0;
      if (errno != ERANGE) return Fail();  // ERANGE: it grew between the calls
    }
  }

  std::chrono::milliseconds longest_reader_wait_;
};

}  // namespace

bool FileStatus::IsRegular() const { return S_ISREG(mode); }
bool FileStatus::IsDirectory() const { return S_ISDIR(mode); }
bool FileStatus::IsSymbolicLink() const { return S_ISLNK(mode); }
bool FileStatus::IsPipe() const { return S_ISFIFO(mode); }
bool FileStatus::IsCharacterDevice() const { return S_ISCHR(mode); }
// Keeps the set-id and sticky bits and drops the file type: 041777 gives 01777.
std::uint32_t FileStatus::Permissions() const { return mode & 07777; }

FileSystem& PosixFileSystem() {
  static Posix posix(kLongestReaderWait);
  return posix;
}

std::unique_ptr<FileSystem> MakePosixFileSystem(std::chrono::milliseconds longest_reader_wait) {
  return std::make_unique<Posix>(longest_reader_wait);
}

// `fd` becomes -1 before the close, so even after a failure a second call does nothing and cannot
// close a descriptor that has since reused the number.
int CloseDescriptor(FileSystem& fs, int& fd) {
  if (fd < 0) return 0;
  int closing = fd;
  fd = -1;
  return fs.Close(closing);
}

// A count below `size` means the file ended: 16 bytes asked at offset 4 of a 10-byte file give 6.
// An error hides the count of bytes already read.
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
    // A negative offset must stay -1: adding `done` would turn -1 into offset 2 after a short
    // write of 3 bytes.
    std::int64_t at = offset < 0 ? -1 : offset + static_cast<std::int64_t>(done);
    std::int64_t n = fs.WriteAt(fd, bytes + done, size - done, at);
    if (n == -EINTR) continue;
    if (n == -EAGAIN) {
      // Each wait gets the full limit anew, so the limit bounds one stall, not the whole write. If
      // the reader is gone, the wait still returns 0 and the next write reports the error.
      int rc = fs.WaitWritable(fd);
      if (rc < 0) return rc;
      continue;
    }
    if (n < 0) return n;
    // Trying again after a write that moved nothing could loop forever.
    if (n == 0) return -ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace tallo
