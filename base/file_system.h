// The file services the program needs from the operating system, behind one
// small interface: the POSIX implementation runs the program, and tests wrap
// it to make any call fail with a chosen error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tallo {

enum class OpenMode {
  kReadWriteCreate,  // record files: read and write, created empty when missing
  kWriteCreate,      // text files written: created when missing, never truncated here
  kRead,             // text files read: must exist
};

// Which file a descriptor or a path is, for telling two names of one file apart.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Every call returns a negative errno on failure; nothing throws.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // A descriptor (>= 0).
  virtual int Open(const std::string& path, OpenMode mode) = 0;
  // Bytes read (0 at the end of the file); may be fewer than asked for.
  virtual std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) = 0;
  // Bytes written; may be fewer than asked for.
  virtual std::int64_t WriteAt(int fd, const void* buffer, std::size_t size,
                               std::int64_t offset) = 0;
  // The file's current length in bytes.
  virtual std::int64_t Length(int fd) = 0;
  virtual int Identify(int fd, FileIdentity* identity) = 0;
  // Cuts the file to `length` bytes.
  virtual int Truncate(int fd, std::int64_t length) = 0;
  // An exclusive advisory lock, not waiting: -EWOULDBLOCK when another holds it.
  virtual int Lock(int fd) = 0;
  virtual int Sync(int fd) = 0;
  // Puts a directory's entries on stable storage, so that a file created in
  // it survives a power loss. 0 also where the file system cannot sync a
  // directory at all.
  virtual int SyncDirectory(const std::string& path) = 0;
  virtual int Close(int fd) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Maps the first `length` bytes of a file opened for reading and writing,
  // shared: a store into the mapping is in the file as a write is, also if
  // the process dies, and Sync writes it to stable storage. The length may
  // pass the file's end; those pages become usable as the file grows.
  virtual int MapShared(int fd, std::size_t length, void** address) = 0;
  virtual int Unmap(void* address, std::size_t length) = 0;
  // The names in a directory, "." and ".." left out.
  virtual int ListDirectory(const std::string& path, std::vector<std::string>* names) = 0;
};

// The real file system.
FileSystem& PosixFileSystem();

// Closes `fd` and marks it closed (-1); a descriptor already -1 is left
// alone. 0 or a negative errno; the descriptor is gone either way.
int CloseDescriptor(FileSystem& fs, int& fd);

// Reads or writes all `size` bytes, going on after short transfers and EINTR.
// ReadFully stops early only at the end of the file; both return the bytes
// moved or a negative errno. A write that makes no progress reports -ENOSPC.
std::int64_t ReadFully(FileSystem& fs, int fd, void* buffer, std::size_t size, std::int64_t offset);
std::int64_t WriteFully(FileSystem& fs, int fd, const void* buffer, std::size_t size,
                        std::int64_t offset);

}  // namespace tallo
