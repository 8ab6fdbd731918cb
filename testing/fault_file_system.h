// A file system for tests that passes every call to the real one, except the
// calls it has been told to fail.
#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "base/file_system.h"

namespace tallo::testing {

enum class Call {
  kOpen,  // a file or a directory
  kRead,
  kWrite,     // a write, or a cut
  kLength,    // the length, or where the data goes on
  kIdentify,  // the status of a descriptor or an entry, or its ACL
  kReadLink,
  kLock,  // a lock, a live run's mark on its new file, or a look for one
  kSync,
  kSyncDirectory,
  kChangeMode,  // the mode, the group, the owner or the access ACL
  kClose,
  kRemove,
  kRename,  // replacing, not replacing, or exchanging
  kList,
};
inline constexpr std::size_t kCallKinds = 14;

class FaultFileSystem : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& real) : real_(real) {}

  // The `nth` call (from 1) of kind `call` fails with errno `err`; with
  // `persistent`, every later call of that kind fails too.
  void FailAt(Call call, int nth, int err, bool persistent = false);
  // The `nth` call of any kind (from 1) and every call after it fail with
  // errno `err`, as when the machine loses its power there.
  void FailEveryCallFrom(int nth, int err) { fail_from_ = {nth, err}; }
  // The `nth` write (from 1) writes only its first `bytes` bytes, as a
  // write does when the disk fills in the middle of it.
  void ShortenWriteAt(int nth, std::size_t bytes) { short_write_ = {nth, bytes}; }
  // How many calls of the kind have been made.
  int Calls(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
  // All calls made.
  int AllCalls() const { return all_calls_; }
  // Runs `hook` before every call, once it is counted: another program can
  // then act at that very moment of the run.
  void BeforeEachCall(std::function<void(Call)> hook) { hook_ = std::move(hook); }
  // Gives every directory listing the order `order` puts it in, in place of
  // the order the disk happens to give.
  void OrderListings(std::function<void(std::vector<std::string>&)> order) {
    order_ = std::move(order);
  }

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

 protected:
  // Counts the call; the errno to fail it with, or 0.
  int Injected(Call call);
  FileSystem& real_;

 private:
  struct Fault {
    int nth = 0;  // 0: no fault
    int err = 0;
    bool persistent = false;
  };

  std::array<int, kCallKinds> counts_{};
  int all_calls_ = 0;
  struct {
    int nth = 0;  // 0: no fault
    int err = 0;
  } fail_from_;
  std::array<Fault, kCallKinds> faults_{};
  std::function<void(Call)> hook_;
  std::function<void(std::vector<std::string>&)> order_;
  struct {
    int nth = 0;
    std::size_t bytes = 0;
  } short_write_;
};

}  // namespace tallo::testing
