// A file system for tests that passes every call to the real one, except the
// calls it has been told to fail.
#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "base/file_system.h"

namespace tallo::testing {

enum class Call {
  kOpen,
  kRead,
  kWrite,
  kLength,
  kIdentify,
  kTruncate,
  kLock,
  kSync,
  kSyncDirectory,
  kClose,
  kRemove,
  kList,
  kMap,
};
inline constexpr std::size_t kCallKinds = 13;

class FaultFileSystem final : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& real) : real_(real) {}

  // The `nth` call (from 1) of kind `call` fails with errno `err`; with
  // `persistent`, every later call of that kind fails too.
  void FailAt(Call call, int nth, int err, bool persistent = false);
  // The `nth` write (from 1) writes only its first `bytes` bytes, as a
  // write does when the disk fills in the middle of it.
  void ShortenWriteAt(int nth, std::size_t bytes) { short_write_ = {nth, bytes}; }
  // How many calls of the kind have been made.
  int Calls(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
  // Runs `hook` before every call, once it is counted: another program can
  // then act at that very moment of the run.
  void BeforeEachCall(std::function<void(Call)> hook) { hook_ = std::move(hook); }

  int Open(const std::string& path, OpenMode mode) override;
  std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) override;
  std::int64_t WriteAt(int fd, const void* buffer, std::size_t size, std::int64_t offset) override;
  std::int64_t Length(int fd) override;
  int Identify(int fd, FileIdentity* identity) override;
  int Truncate(int fd, std::int64_t length) override;
  int Lock(int fd) override;
  int Sync(int fd) override;
  int SyncDirectory(const std::string& path) override;
  int Close(int fd) override;
  int Remove(const std::string& path) override;
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  int MapShared(int fd, std::size_t length, void** address) override;
  int Unmap(void* address, std::size_t length) override;

 private:
  struct Fault {
    int nth = 0;  // 0: no fault
    int err = 0;
    bool persistent = false;
  };
  // Counts the call; the errno to fail it with, or 0.
  int Injected(Call call);

  FileSystem& real_;
  std::array<int, kCallKinds> counts_{};
  std::array<Fault, kCallKinds> faults_{};
  std::function<void(Call)> hook_;
  struct {
    int nth = 0;
    std::size_t bytes = 0;
  } short_write_;
};

}  // namespace tallo::testing
