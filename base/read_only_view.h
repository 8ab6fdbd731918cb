// The file system as a run that changes nothing sees it: every reading call
// passes through, and every call that could make, change, rename, remove or
// lock a named file is refused (EROFS) without reaching the file system. The
// only files it writes are its own: files no directory names, and the
// run's output.
#pragma once

#include <set>

#include "base/file_system.h"

namespace tallo {

class ReadOnlyView final : public FileSystem {
 public:
  // Reads through `real`; `output_fd` is the one descriptor it did not make
  // that it writes.
  ReadOnlyView(FileSystem& real, int output_fd) : real_(real), output_fd_(output_fd) {}

  // How many calls that would have written were refused.
  int Refused() const { return refused_; }

  int OpenDirectory(int dir, const std::string& path) override;
  int OpenAt(int dir, const std::string& name, OpenMode mode) override;
  int CreateUnnamed(const std::string& name) override;
  std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) override;
  std::int64_t WriteAt(int fd, const void* buffer, std::size_t size, std::int64_t offset) override;
  int WaitWritable(int fd) override;
  std::int64_t Length(int fd) override;
  std::int64_t NextData(int fd, std::int64_t offset) override;
  int Status(int fd, FileStatus* status) override;
  int StatusAt(int dir, const std::string& name, FileStatus* status) override;
  int StatusOfTarget(int dir, const std::string& name, FileStatus* status) override;
  int CheckWritable(int dir, const std::string& name) override;
  int ReadLinkAt(int dir, const std::string& name, std::string* target) override;
  int Lock(int fd) override;
  int MarkLiveRunsFile(int fd) override;
  int HeldByLiveRun(int fd) override;
  int Sync(int fd) override;
  int SyncDirectory(int dir) override;
  int ChangeMode(int fd, std::uint32_t mode) override;
  int ChangeGroup(int fd, std::uint32_t group) override;
  int Close(int fd) override;
  int RemoveAt(int dir, const std::string& name) override;
  int RenameAt(int from_dir, const std::string& from, int to_dir, const std::string& to) override;
  int ListDirectory(int dir, std::vector<std::string>* names) override;
  int ReadAccessAcl(int fd, std::string* bytes) override;
  int ChangeOwner(int fd, std::uint32_t owner, std::uint32_t group) override;
  int Truncate(int fd, std::int64_t length) override;
  int RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir,
                        const std::string& to) override;
  int ExchangeAt(int dir, const std::string& a, const std::string& b) override;
  int WriteAccessAcl(int fd, const std::string& bytes) override;
  int ReadDefaultAcl(int dir, std::string* bytes) override;
  int DuplicateDescriptor(int fd) override;
  int GivesOneOwner(int dir) override;
  int MountOf(int fd, std::uint64_t* mount) override;
  int ReadInodeFlags(int fd, std::uint32_t* flags) override;

 private:
  int Refuse();
  bool Own(int fd) const { return fd == output_fd_ || own_.contains(fd); }

  FileSystem& real_;
  const int output_fd_;
  std::set<int> own_;  // the files of its own, which no directory names
  int refused_ = 0;
};

}  // namespace tallo
