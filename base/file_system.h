// The file services the program needs from the operating system, behind one
// small interface: the POSIX implementation runs the program, and tests wrap
// it to make any call fail with a chosen error. Files are named relative to
// an open directory, so a name always means the same directory however the
// paths around it change during a run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tallo {

// The directory the process runs in, for naming things relative to it.
inline constexpr int kWorkingDirectory = -100;

enum class OpenMode {
  kRead,            // read only; a symbolic link is followed
  kReadNoFollow,    // read only; a symbolic link is refused (ELOOP)
  kCreateNew,       // read and write, a file made here: EEXIST when the name is taken, link or not
  kWriteExisting,   // write only, an existing device or pipe, never cut; a link refused (ELOOP)
  kAppendNoFollow,  // write only, each write at the end; a symbolic link is refused (ELOOP)
  kCreatePrivate,   // as kCreateNew, but only its owner may open it (0600)
  kReadWriteNoFollow,  // read and write, an existing file; a symbolic link is refused (ELOOP)
  kLookNoFollow,       // neither read nor written, only looked at (its status, its ACL); a link too
};

// What a descriptor or a directory entry is.
struct FileStatus {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // the file's type and permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::int64_t size = 0;
  std::uint64_t links = 1;  // the names it has: more than one for a hard link

  bool IsRegular() const;
  bool IsDirectory() const;
  bool IsSymbolicLink() const;
  bool IsPipe() const;
  bool IsCharacterDevice() const;
  std::uint32_t Permissions() const;  // mode without the type
  // Two names or descriptors of one file.
  bool SameFile(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
};

// Every call returns a negative errno on failure; nothing throws. Every open
// is non-blocking, so that no pipe can hang a run.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // A directory, by a path relative to the directory `dir`: a descriptor.
  virtual int OpenDirectory(int dir, const std::string& path) = 0;
  // The file `name` of the directory `dir`: a descriptor (>= 0).
  virtual int OpenAt(int dir, const std::string& name, OpenMode mode) = 0;
  // A file of the run's own that no directory names, for reading and
  // writing, gone once closed: a descriptor (>= 0). `name` is shown only
  // where the system lists open files.
  virtual int CreateUnnamed(const std::string& name) = 0;
  // Bytes read (0 at the end of the file); may be fewer than asked for.
  virtual std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) = 0;
  // Bytes written; may be fewer than asked for; -EAGAIN when a device or a
  // pipe takes nothing now. A negative offset writes at the current position
  // (a device or a pipe).
  virtual std::int64_t WriteAt(int fd, const void* buffer, std::size_t size,
                               std::int64_t offset) = 0;
  // Waits until a device or a pipe takes bytes again: 0, or -ETIMEDOUT when
  // it takes none for so long that its reader must have stopped (so that no
  // reader can hold a run, and its lock, for ever).
  virtual int WaitWritable(int fd) = 0;
  // The file's current length in bytes.
  virtual std::int64_t Length(int fd) = 0;
  // The offset of the first byte at or after `offset` that is data, not a
  // hole of a sparse file; -ENXIO when only a hole follows. `offset` itself
  // where the file system keeps no holes.
  virtual std::int64_t NextData(int fd, std::int64_t offset) = 0;
  virtual int Status(int fd, FileStatus* status) = 0;
  // The entry `name` of `dir` itself: a symbolic link is not followed. An
  // empty `name` is `dir` itself, the working directory too, looked at
  // without searching it.
  virtual int StatusAt(int dir, const std::string& name, FileStatus* status) = 0;
  // What the entry `name` of `dir` names, symbolic links followed.
  virtual int StatusOfTarget(int dir, const std::string& name, FileStatus* status) = 0;
  // 0 when this process may write the file `name` of `dir` (links
  // followed) by its effective user and groups; -EACCES when it may not.
  virtual int CheckWritable(int dir, const std::string& name) = 0;
  // What the symbolic link `name` of `dir` holds.
  virtual int ReadLinkAt(int dir, const std::string& name, std::string* target) = 0;
  // An exclusive advisory lock, not waiting: -EWOULDBLOCK when another holds it.
  virtual int Lock(int fd) = 0;
  // Marks the file of `fd`, open for writing, as a live run's new file for
  // as long as the descriptor stays open, with a lock of a kind of its own
  // (an open-file lock on one byte far past any file's end): another run
  // can then tell the file from one that a stopped run left and a reader's
  // lock keeps. -EWOULDBLOCK when another holds the mark; a file system
  // without such locks leaves the file unmarked, and that is no failure.
  virtual int MarkLiveRunsFile(int fd) = 0;
  // 1 when another descriptor's mark (MarkLiveRunsFile) is on the file of
  // `fd`, open for reading; 0 when none is, or the file system has no such
  // locks.
  virtual int HeldByLiveRun(int fd) = 0;
  virtual int Sync(int fd) = 0;
  // Puts a directory's entries on stable storage, so that a file created or
  // renamed in it survives a power loss. A file system that cannot sync a
  // directory fails (EINVAL): nothing made there is known to be durable.
  virtual int SyncDirectory(int dir) = 0;
  // Gives the file the permission bits `mode` and the group `group`.
  virtual int ChangeMode(int fd, std::uint32_t mode) = 0;
  virtual int ChangeGroup(int fd, std::uint32_t group) = 0;
  virtual int Close(int fd) = 0;
  virtual int RemoveAt(int dir, const std::string& name) = 0;
  // Renames `from` of `from_dir` to `to` of `to_dir`, replacing what `to` names.
  virtual int RenameAt(int from_dir, const std::string& from, int to_dir,
                       const std::string& to) = 0;
  // The names in a directory, "." and ".." left out.
  virtual int ListDirectory(int dir, std::vector<std::string>* names) = 0;
  // The bytes of the access ACL of the open file `fd` (one opened only to be
  // looked at too) as the system keeps them; none (and 0) where the file has
  // no ACL or its file system none.
  virtual int ReadAccessAcl(int fd, std::string* bytes) = 0;
  // Gives the file the owner `owner` and the group `group`.
  virtual int ChangeOwner(int fd, std::uint32_t owner, std::uint32_t group) = 0;
  // Cuts the file to `length` bytes.
  virtual int Truncate(int fd, std::int64_t length) = 0;
  // As RenameAt, but -EEXIST when `to` names something already.
  virtual int RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir,
                                const std::string& to) = 0;
  // Swaps what the entries `a` and `b` of `dir` name, both at once; -EINVAL
  // where the file system cannot.
  virtual int ExchangeAt(int dir, const std::string& a, const std::string& b) = 0;
  // Gives the open file `fd` the access ACL `bytes`, as ReadAccessAcl reads
  // them; empty `bytes` take its access ACL away (0 where it has none, or
  // its file system keeps none).
  virtual int WriteAccessAcl(int fd, const std::string& bytes) = 0;
  // The bytes of the default ACL of the open directory `dir`, the ACL that
  // files made in it are given; none (and 0) where it has none.
  virtual int ReadDefaultAcl(int dir, std::string* bytes) = 0;
  // A descriptor of the run's own for the descriptor `fd` the process was
  // handed (its standard output, say): the very open file the caller
  // opened, whatever it is, its mode and position shared, nothing more.
  virtual int DuplicateDescriptor(int fd) = 0;
  // 1 when the file system of the open directory `dir` gives every file one
  // owner, group and mode (a DOS disk), 0 when each file keeps its own.
  virtual int GivesOneOwner(int dir) = 0;
  // The mount the open file or directory `fd` lies on, as the kernel
  // numbers its mounts: a bind mount of a file system is a mount of its
  // own, where no rename from another mount can land. -ENOSYS where the
  // system numbers no mounts.
  virtual int MountOf(int fd, std::uint64_t* mount) = 0;
  // The inode flags of the open file or directory `fd` (the file system's
  // flags call, as lsattr reads them: kAppendOnlyFlag, kImmutableFlag...);
  // none (and 0) where its file system keeps none.
  virtual int ReadInodeFlags(int fd, std::uint32_t* flags) = 0;
};

// The inode flags that stop a rename, a removal or a new file.
inline constexpr std::uint32_t kImmutableFlag = 0x00000010;   // chattr +i
inline constexpr std::uint32_t kAppendOnlyFlag = 0x00000020;  // chattr +a

// How long a write waits for a device or a pipe that takes nothing, unless
// the file system is given another limit.
inline constexpr std::chrono::milliseconds kLongestReaderWait = std::chrono::seconds(10);

// The real file system, waiting kLongestReaderWait at most.
FileSystem& PosixFileSystem();
// The real file system, waiting `longest_reader_wait` at most.
std::unique_ptr<FileSystem> MakePosixFileSystem(std::chrono::milliseconds longest_reader_wait);

// Closes `fd` and marks it closed (-1); a descriptor already -1 is left
// alone. 0 or a negative errno; the descriptor is gone either way.
int CloseDescriptor(FileSystem& fs, int& fd);

// Reads or writes all `size` bytes, going on after short transfers and EINTR.
// ReadFully stops early only at the end of the file; both return the bytes
// moved or a negative errno. A write that makes no progress reports -ENOSPC;
// one that a device or a pipe cannot take now waits for it (WaitWritable).
// A negative offset writes at the current position.
std::int64_t ReadFully(FileSystem& fs, int fd, void* buffer, std::size_t size, std::int64_t offset);
std::int64_t WriteFully(FileSystem& fs, int fd, const void* buffer, std::size_t size,
                        std::int64_t offset);

}  // namespace tallo
