// The fault-injecting file system.
#include "testing/fault_file_system.h"

#include <algorithm>

namespace tallo::testing {

// One fault is kept for each kind, so a second FailAt for the same kind replaces the first, and an
// nth of 0 turns it off. FailAt(Call::kWrite, 3, ENOSPC) lets calls 1 and 2 of that kind through,
// fails the third and lets the fourth through; with persistent the fourth and later ones fail too.
// The counters are not reset here, so nth counts the calls made before FailAt as well.
void FaultFileSystem::FailAt(Call call, int nth, int err, bool persistent) {
  faults_[static_cast<std::size_t>(call)] = {nth, err, persistent};
}

// The overrides below ask this before they touch the real file system. A 0 lets the call through;
// a positive errno is returned negated, and the real call is not made, Close being the exception.
// Output arguments are then left as the caller had them.
int FaultFileSystem::Injected(Call call) {
  auto i = static_cast<std::size_t>(call);
  // Both counters go up before anything is decided, so a call that fails takes a number too, and
  // the hook already finds its own call in Calls() and AllCalls().
  int n = ++counts_[i];
  ++all_calls_;
  if (hook_) hook_(call);
  // This fault goes by the number across all kinds and comes before the faults by kind: from 5 on,
  // the fifth call and those after it get this errno, even where their kind has a fault with
  // another one.
  if (fail_from_.nth != 0 && all_calls_ >= fail_from_.nth) return fail_from_.err;
  const Fault& fault = faults_[i];
  if (fault.nth == 0) return 0;
  if (n == fault.nth || (fault.persistent && n > fault.nth)) return fault.err;
  return 0;
}

int FaultFileSystem::OpenDirectory(int dir, const std::string& path) {
  if (int err = Injected(Call::kOpen)) return -err;
  return real_.OpenDirectory(dir, path);
}

int FaultFileSystem::OpenAt(int dir, const std::string& name, OpenMode mode) {
  if (int err = Injected(Call::kOpen)) return -err;
  return real_.OpenAt(dir, name, mode);
}

int FaultFileSystem::CreateUnnamed(const std::string& name) {
  if (int err = Injected(Call::kOpen)) return -err;
  return real_.CreateUnnamed(name);
}

std::int64_t FaultFileSystem::ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  if (int err = Injected(Call::kRead)) return -err;
  return real_.ReadAt(fd, buffer, size, offset);
}

std::int64_t FaultFileSystem::WriteAt(int fd, const void* buffer, std::size_t size,
                                      std::int64_t offset) {
  if (int err = Injected(Call::kWrite)) return -err;
  // Injected has counted this write already, so Calls gives its own number, and an nth of 0 never
  // matches. WaitWritable and Truncate take numbers of the same kind: after a write and a
  // Truncate, the next write is number 3. With nth 3 and 10 bytes, a write of 100 passes on only
  // 10, and the caller sees a short count rather than an error.
  if (Calls(Call::kWrite) == short_write_.nth) size = std::min(size, short_write_.bytes);
  return real_.WriteAt(fd, buffer, size, offset);
}

int FaultFileSystem::WaitWritable(int fd) {
  if (int err = Injected(Call::kWrite)) return -err;
  return real_.WaitWritable(fd);
}

std::int64_t FaultFileSystem::NextData(int fd, std::int64_t offset) {
  if (int err = Injected(Call::kLength)) return -err;
  return real_.NextData(fd, offset);
}

std::int64_t FaultFileSystem::Length(int fd) {
  if (int err = Injected(Call::kLength)) return -err;
  return real_.Length(fd);
}

int FaultFileSystem::Status(int fd, FileStatus* status) {
  if (int err = Injected(Call::kIdentify)) return -err;
  return real_.Status(fd, status);
}

int FaultFileSystem::StatusAt(int dir, const std::string& name, FileStatus* status) {
  if (int err = Injected(Call::kIdentify)) return -err;
  return real_.StatusAt(dir, name, status);
}

int FaultFileSystem::StatusOfTarget(int dir, const std::string& name, FileStatus* status) {
  if (int err = Injected(Call::kIdentify)) return -err;
  return real_.StatusOfTarget(dir, name, status);
}

int FaultFileSystem::CheckWritable(int dir, const std::string& name) {
  if (int err = Injected(Call::kIdentify)) return -err;
  return real_.CheckWritable(dir, name);
}

int FaultFileSystem::ReadLinkAt(int dir, const std::string& name, std::string* target) {
  if (int err = Injected(Call::kReadLink)) return -err;
  return real_.ReadLinkAt(dir, name, target);
}

int FaultFileSystem::Lock(int fd) {
  if (int err = Injected(Call::kLock)) return -err;
  return real_.Lock(fd);
}

// Marking and looking for a mark share the numbers of Lock, so a test that aims at the nth lock
// call has to count all three.
int FaultFileSystem::MarkLiveRunsFile(int fd) {
  if (int err = Injected(Call::kLock)) return -err;
  return real_.MarkLiveRunsFile(fd);
}

int FaultFileSystem::HeldByLiveRun(int fd) {
  if (int err = Injected(Call::kLock)) return -err;
  return real_.HeldByLiveRun(fd);
}

int FaultFileSystem::Sync(int fd) {
  if (int err = Injected(Call::kSync)) return -err;
  return real_.Sync(fd);
}

// Directory syncs have a kind apart from file syncs, so either can be failed without shifting the
// numbers of the other.
int FaultFileSystem::SyncDirectory(int dir) {
  if (int err = Injected(Call::kSyncDirectory)) return -err;
  return real_.SyncDirectory(dir);
}

int FaultFileSystem::ChangeMode(int fd, std::uint32_t mode) {
  if (int err = Injected(Call::kChangeMode)) return -err;
  return real_.ChangeMode(fd, mode);
}

int FaultFileSystem::ChangeGroup(int fd, std::uint32_t group) {
  if (int err = Injected(Call::kChangeMode)) return -err;
  return real_.ChangeGroup(fd, group);
}

int FaultFileSystem::Close(int fd) {
  if (int err = Injected(Call::kClose)) {
    real_.Close(fd);  // the descriptor is gone either way, as with close(2)
    return -err;
  }
  return real_.Close(fd);
}

int FaultFileSystem::RemoveAt(int dir, const std::string& name) {
  if (int err = Injected(Call::kRemove)) return -err;
  return real_.RemoveAt(dir, name);
}

int FaultFileSystem::RenameAt(int from_dir, const std::string& from, int to_dir,
                              const std::string& to) {
  if (int err = Injected(Call::kRename)) return -err;
  return real_.RenameAt(from_dir, from, to_dir, to);
}

int FaultFileSystem::ListDirectory(int dir, std::vector<std::string>* names) {
  if (int err = Injected(Call::kList)) return -err;
  int rc = real_.ListDirectory(dir, names);
  // The listing is reordered only after the real call has succeeded; with no order set, the names
  // stay as the real file system gave them.
  if (rc == 0 && order_) order_(*names);
  return rc;
}

// Reading an ACL is numbered among the status calls, while WriteAccessAcl is numbered among the
// changes of mode, group and owner.
int FaultFileSystem::ReadAccessAcl(int fd, std::string* bytes) {
  if (int err = Injected(Call::kIdentify)) return -err;
  return real_.ReadAccessAcl(fd, bytes);
}

int FaultFileSystem::ChangeOwner(int fd, std::uint32_t owner, std::uint32_t group) {
  if (int err = Injected(Call::kChangeMode)) return -err;
  return real_.ChangeOwner(fd, owner, group);
}

int FaultFileSystem::Truncate(int fd, std::int64_t length) {
  if (int err = Injected(Call::kWrite)) return -err;
  return real_.Truncate(fd, length);
}

int FaultFileSystem::RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir,
                                       const std::string& to) {
  if (int err = Injected(Call::kRename)) return -err;
  return real_.RenameNoReplaceAt(from_dir, from, to_dir, to);
}

int FaultFileSystem::ExchangeAt(int dir, const std::string& a, const std::string& b) {
  if (int err = Injected(Call::kRename)) return -err;
  return real_.ExchangeAt(dir, a, b);
}

int FaultFileSystem::WriteAccessAcl(int fd, const std::string& bytes) {
  if (int err = Injected(Call::kChangeMode)) return -err;
  return real_.WriteAccessAcl(fd, bytes);
}

int FaultFileSystem::ReadDefaultAcl(int dir, std::string* bytes) {
  if (int err = Injected(Call::kIdentify)) return -err;
  return real_.ReadDefaultAcl(dir, bytes);
}

int FaultFileSystem::DuplicateDescriptor(int fd) {
  if (int err = Injected(Call::kOpen)) return -err;
  return real_.DuplicateDescriptor(fd);
}

int FaultFileSystem::GivesOneOwner(int dir) {
  if (int err = Injected(Call::kIdentify)) return -err;
  return real_.GivesOneOwner(dir);
}

int FaultFileSystem::MountOf(int fd, std::uint64_t* mount) {
  if (int err = Injected(Call::kIdentify)) return -err;
  return real_.MountOf(fd, mount);
}

int FaultFileSystem::ReadInodeFlags(int fd, std::uint32_t* flags) {
  if (int err = Injected(Call::kIdentify)) return -err;
  return real_.ReadInodeFlags(fd, flags);
}

}  // namespace tallo::testing
