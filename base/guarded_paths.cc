// The rules of where a run may write and which links it may follow, and the
// walk of a directory path by those rules.
#include "base/guarded_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "base/failure.h"

namespace tallo {
namespace {

// A descriptor closed when it goes out of scope, a failure's too.
class Descriptor {
 public:
  explicit Descriptor(FileSystem& fs) : fs_(fs) {}
  ~Descriptor() { CloseDescriptor(fs_, fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int fd() const { return fd_; }
  // Takes `fd` in place of the one held: 0, or the close's negative errno.
  int Reset(int fd) {
    int rc = CloseDescriptor(fs_, fd_);
    fd_ = fd;
    return rc;
  }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  FileSystem& fs_;
  int fd_ = -1;
};

// The names of a path, in order; empty names and "." left out.
std::deque<std::string> NamesOf(const std::string& path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = slash + 1;
  }
  return names;
}

FileStatus StatusOrFail(FileSystem& fs, int fd, const std::string& shown, int location) {
  FileStatus status;
  int rc = fs.Status(fd, &status);
  if (rc < 0) FailRunForErrno(-rc, location, shown);
  return status;
}

// Opens `name` of `dir` as the new current directory of a walk.
void OpenOrFailWalk(FileSystem& fs, Descriptor& current, const std::string& name,
                    const std::string& shown, int location) {
  int fd = fs.OpenDirectory(current.fd(), name);
  if (fd < 0) FailRunForErrno(-fd, location, shown);
  int rc = current.Reset(fd);
  if (rc < 0) FailRunForErrno(-rc, location, shown);
}

}  // namespace

RunIdentity ProcessIdentity() { return {static_cast<std::uint32_t>(::geteuid()), false, false}; }

std::string ShownBelow(const std::string& dir, const std::string& path) {
  if (path.empty()) return dir;
  if (dir.empty() || dir == ".") return path;
  if (dir.back() == '/') return dir + path;
  return dir + "/" + path;
}

void RefuseDirectoryOthersMayWrite(FileSystem& fs, int dir, const std::string& shown,
                                   const RunIdentity& identity, int location) {
  if (!identity.stays_root) return;
  // "." names the working directory too, which has no descriptor.
  FileStatus status;
  int rc = fs.StatusOfTarget(dir, ".", &status);
  if (rc < 0) FailRunForErrno(-rc, location, shown);
  std::string who;
  if (status.owner != 0) {
    who = "owned by user " + std::to_string(status.owner);
  } else if ((status.mode & S_IWOTH) != 0) {
    who = "writable by others";
  } else if ((status.mode & S_IWGRP) != 0 && status.group != 0) {
    who = "writable by group " + std::to_string(status.group);
  } else {
    return;
  }
  FailRun(kErrAccessDenied, location,
          "tallo: " + shown + ": " + who +
              "; a run as root writes only where root alone may: give this directory and the "
              "board to the board's user (a run as root then takes that user's identity), or "
              "make it writable by root alone");
}

void RefuseLinkNotToFollow(const FileStatus& link, const FileStatus& dir, const std::string& shown,
                           const RunIdentity& identity, int location) {
  const bool sticky_and_shared = (dir.mode & S_ISVTX) != 0 && (dir.mode & S_IWOTH) != 0;
  const bool kernel_follows =
      link.owner == identity.uid || !sticky_and_shared || link.owner == dir.owner;
  const bool root_follows =
      !identity.started_as_root || link.owner == 0 || link.owner == identity.uid;
  if (kernel_follows && root_follows) return;
  const std::string owner = "a symbolic link of user " + std::to_string(link.owner);
  FailRun(kErrBadFileName, location,
          "tallo: " + shown + ": " + owner +
              (kernel_follows ? ", which a run started as root does not follow"
                              : " in a sticky directory all may write, not followed"));
}

int OpenDirectoryPath(FileSystem& fs, int at, const std::string& path, const std::string& shown,
                      const RunIdentity& identity, int location) {
  const bool absolute = !path.empty() && path.front() == '/';
  // What a failing call names: the whole path, as a change of directory would.
  const std::string whole = absolute ? path : ShownBelow(shown, path.empty() ? "." : path);
  Descriptor current(fs);
  current.Reset(fs.OpenDirectory(at, absolute ? "/" : "."));
  if (current.fd() < 0) FailRunForErrno(-current.fd(), location, whole);
  std::string walked = absolute ? "/" : shown;  // the current directory, as shown
  std::deque<std::string> names = NamesOf(path);
  int links = 0;
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    const std::string here = ShownBelow(walked, name);
    FileStatus entry;
    int rc = fs.StatusAt(current.fd(), name, &entry);
    if (rc < 0) FailRunForErrno(-rc, location, whole);
    if (entry.IsSymbolicLink()) {
      if (++links > kMostLinks) FailRunForErrno(ELOOP, location, shown);
      RefuseLinkNotToFollow(entry, StatusOrFail(fs, current.fd(), whole, location), here, identity,
                            location);
      RefuseDirectoryOthersMayWrite(fs, current.fd(), walked.empty() ? "." : walked, identity,
                                    location);
      std::string target;
      rc = fs.ReadLinkAt(current.fd(), name, &target);
      if (rc < 0) FailRunForErrno(-rc, location, whole);
      std::deque<std::string> more = NamesOf(target);
      names.insert(names.begin(), more.begin(), more.end());
      if (!target.empty() && target.front() == '/') {
        OpenOrFailWalk(fs, current, "/", whole, location);
        walked = "/";
      }
      continue;
    }
    OpenOrFailWalk(fs, current, name, whole, location);
    // A link swapped in between the look and the open was followed by the
    // open: the directory entered is then not the one looked at.
    if (!StatusOrFail(fs, current.fd(), whole, location).SameFile(entry)) {
      FailRun(kErrAccessDenied, location, "tallo: " + here + ": replaced while being entered");
    }
    walked = here;
  }
  return current.Release();
}

}  // namespace tallo
