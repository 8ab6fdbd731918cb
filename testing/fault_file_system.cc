// The fault-injecting file system.
#include "testing/fault_file_system.h"

#include <algorithm>

namespace tallo::testing {

void FaultFileSystem::FailAt(Call call, int nth, int err, bool persistent) {
  faults_[static_cast<std::size_t>(call)] = {nth, err, persistent};
}

int FaultFileSystem::Injected(Call call) {
  auto i = static_cast<std::size_t>(call);
  int n = ++counts_[i];
  if (hook_) hook_(call);
  const Fault& fault = faults_[i];
  if (fault.nth == 0) return 0;
  if (n == fault.nth || (fault.persistent && n > fault.nth)) return fault.err;
  return 0;
}

int FaultFileSystem::Open(const std::string& path, OpenMode mode) {
  if (int err = Injected(Call::kOpen)) return -err;
  return real_.Open(path, mode);
}

std::int64_t FaultFileSystem::ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  if (int err = Injected(Call::kRead)) return -err;
  return real_.ReadAt(fd, buffer, size, offset);
}

std::int64_t FaultFileSystem::WriteAt(int fd, const void* buffer, std::size_t size,
                                      std::int64_t offset) {
  if (int err = Injected(Call::kWrite)) return -err;
  if (Calls(Call::kWrite) == short_write_.nth) size = std::min(size, short_write_.bytes);
  return real_.WriteAt(fd, buffer, size, offset);
}

std::int64_t FaultFileSystem::Length(int fd) {
  if (int err = Injected(Call::kLength)) return -err;
  return real_.Length(fd);
}

int FaultFileSystem::Identify(int fd, FileIdentity* identity) {
  if (int err = Injected(Call::kIdentify)) return -err;
  return real_.Identify(fd, identity);
}

int FaultFileSystem::Truncate(int fd, std::int64_t length) {
  if (int err = Injected(Call::kTruncate)) return -err;
  return real_.Truncate(fd, length);
}

int FaultFileSystem::Lock(int fd) {
  if (int err = Injected(Call::kLock)) return -err;
  return real_.Lock(fd);
}

int FaultFileSystem::Sync(int fd) {
  if (int err = Injected(Call::kSync)) return -err;
  return real_.Sync(fd);
}

int FaultFileSystem::SyncDirectory(const std::string& path) {
  if (int err = Injected(Call::kSyncDirectory)) return -err;
  return real_.SyncDirectory(path);
}

int FaultFileSystem::Close(int fd) {
  if (int err = Injected(Call::kClose)) {
    real_.Close(fd);  // the descriptor is gone either way, as with close(2)
    return -err;
  }
  return real_.Close(fd);
}

int FaultFileSystem::Remove(const std::string& path) {
  if (int err = Injected(Call::kRemove)) return -err;
  return real_.Remove(path);
}

int FaultFileSystem::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  if (int err = Injected(Call::kList)) return -err;
  return real_.ListDirectory(path, names);
}

int FaultFileSystem::MapShared(int fd, std::size_t length, void** address) {
  if (int err = Injected(Call::kMap)) return -err;
  return real_.MapShared(fd, length, address);
}

int FaultFileSystem::Unmap(void* address, std::size_t length) {
  if (int err = Injected(Call::kMap)) {
    real_.Unmap(address, length);  // the mapping is gone either way
    return -err;
  }
  return real_.Unmap(address, length);
}

}  // namespace tallo::testing
