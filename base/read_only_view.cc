// The read-only view: reading calls passed on, writing ones refused.
#include "base/read_only_view.h"

#include <cerrno>

namespace tallo {

// The one way out for a refused call: real_ is not touched, and the count rises by one per call,
// so Refused() also counts a caller's repeats. The result is a negative errno, as callers of the
// other methods expect.
int ReadOnlyView::Refuse() {
  ++refused_;
  return -EROFS;
}

int ReadOnlyView::OpenDirectory(int dir, const std::string& path) {
  return real_.OpenDirectory(dir, path);
}

int ReadOnlyView::OpenAt(int dir, const std::string& name, OpenMode mode) {
  // The modes let through are listed, not the ones refused, so a mode added to OpenMode later is
  // refused until it is named here. The name plays no part in the choice.
  if (mode != OpenMode::kRead && mode != OpenMode::kReadNoFollow &&
      mode != OpenMode::kLookNoFollow) {
    return Refuse();
  }
  return real_.OpenAt(dir, name, mode);
}

int ReadOnlyView::CreateUnnamed(const std::string& name) {
  int fd = real_.CreateUnnamed(name);
  // Only a real descriptor is remembered; a negative errno goes back to the caller and must not
  // enter own_.
  if (fd >= 0) own_.insert(fd);
  return fd;
}

std::int64_t ReadOnlyView::ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  return real_.ReadAt(fd, buffer, size, offset);
}

std::int64_t ReadOnlyView::WriteAt(int fd, const void* buffer, std::size_t size,
                                   std::int64_t offset) {
  // What counts is where the descriptor came from: the output, or one CreateUnnamed gave and Close
  // has not yet dropped. One from OpenAt is refused here whatever file it names.
  if (!Own(fd)) return Refuse();
  return real_.WriteAt(fd, buffer, size, offset);
}

int ReadOnlyView::WaitWritable(int fd) {
  // The same test as WriteAt's, so that a caller is refused at once instead of waiting for a
  // descriptor it could not write anyway.
  if (!Own(fd)) return Refuse();
  return real_.WaitWritable(fd);
}

std::int64_t ReadOnlyView::Length(int fd) { return real_.Length(fd); }

std::int64_t ReadOnlyView::NextData(int fd, std::int64_t offset) {
  return real_.NextData(fd, offset);
}

int ReadOnlyView::Status(int fd, FileStatus* status) { return real_.Status(fd, status); }

int ReadOnlyView::StatusAt(int dir, const std::string& name, FileStatus* status) {
  return real_.StatusAt(dir, name, status);
}

int ReadOnlyView::StatusOfTarget(int dir, const std::string& name, FileStatus* status) {
  return real_.StatusOfTarget(dir, name, status);
}

// Passed on because it only asks. The answer is the real file system's and takes no account of
// what this view refuses.
int ReadOnlyView::CheckWritable(int dir, const std::string& name) {
  return real_.CheckWritable(dir, name);
}

int ReadOnlyView::ReadLinkAt(int dir, const std::string& name, std::string* target) {
  return real_.ReadLinkAt(dir, name, target);
}

// Refused for every descriptor, the view's own included, as there is no Own test. RemoveIfStray,
// for one, gets -EROFS from its Lock and so never comes to its RemoveAt.
int ReadOnlyView::Lock(int) { return Refuse(); }
int ReadOnlyView::MarkLiveRunsFile(int) { return Refuse(); }
int ReadOnlyView::HeldByLiveRun(int fd) { return real_.HeldByLiveRun(fd); }
int ReadOnlyView::Sync(int) { return Refuse(); }
int ReadOnlyView::SyncDirectory(int) { return Refuse(); }
int ReadOnlyView::ChangeMode(int, std::uint32_t) { return Refuse(); }
int ReadOnlyView::ChangeGroup(int, std::uint32_t) { return Refuse(); }

int ReadOnlyView::Close(int fd) {
  // Forgotten before the close, since the system may give the number out again at once: were it
  // kept, a board file opened later under that number would pass the test in WriteAt. For a
  // descriptor not in the set this does nothing.
  own_.erase(fd);
  return real_.Close(fd);
}

// The parameters stay unnamed here and in the other plain refusals because no directory, name or
// descriptor changes the answer.
int ReadOnlyView::RemoveAt(int, const std::string&) { return Refuse(); }
int ReadOnlyView::RenameAt(int, const std::string&, int, const std::string&) { return Refuse(); }

int ReadOnlyView::ListDirectory(int dir, std::vector<std::string>* names) {
  return real_.ListDirectory(dir, names);
}

int ReadOnlyView::ReadAccessAcl(int fd, std::string* bytes) {
  return real_.ReadAccessAcl(fd, bytes);
}

int ReadOnlyView::ChangeOwner(int, std::uint32_t, std::uint32_t) { return Refuse(); }
int ReadOnlyView::Truncate(int, std::int64_t) { return Refuse(); }

int ReadOnlyView::RenameNoReplaceAt(int, const std::string&, int, const std::string&) {
  return Refuse();
}

int ReadOnlyView::ExchangeAt(int, const std::string&, const std::string&) { return Refuse(); }

int ReadOnlyView::WriteAccessAcl(int, const std::string&) { return Refuse(); }

int ReadOnlyView::ReadDefaultAcl(int dir, std::string* bytes) {
  return real_.ReadDefaultAcl(dir, bytes);
}

// A descriptor the process was handed may be written: it is none of the
// board's files, but neither is it the view's own.
int ReadOnlyView::DuplicateDescriptor(int) { return Refuse(); }

int ReadOnlyView::GivesOneOwner(int dir) { return real_.GivesOneOwner(dir); }

int ReadOnlyView::MountOf(int fd, std::uint64_t* mount) { return real_.MountOf(fd, mount); }

int ReadOnlyView::ReadInodeFlags(int fd, std::uint32_t* flags) {
  return real_.ReadInodeFlags(fd, flags);
}

}  // namespace tallo
