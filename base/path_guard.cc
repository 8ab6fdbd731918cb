// The rules of where a run may write and which links it may follow, and the
// walk of a path by those rules.
#include "base/path_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "base/accounts.h"
#include "base/failure.h"
#include "base/file_names.h"

namespace tallo {
namespace {

// A descriptor closed when it goes out of scope, a failure's too.
class Descriptor {
 public:
  explicit Descriptor(FileSystem& fs) : fs_(fs) {}
  ~Descriptor() { CloseDescriptor(fs_, fd_); }
  // Not copyable: two objects holding the same number would each close it.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int fd() const { return fd_; }
  // Takes `fd` in place of the one held: 0, or the close's negative errno.
  int Reset(int fd) {
    int rc = CloseDescriptor(fs_, fd_);
    // Stored even when closing the old descriptor failed, so the new one is still owned here and
    // closed by the destructor.
    fd_ = fd;
    return rc;
  }
  int Release() {
    int fd = fd_;
    // Forgotten here so that the destructor does not close the descriptor the caller now owns.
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
  // The bound includes path.size(), where substr gives an empty name that is dropped; the next
  // start is past the end and stops the loop. "a//b/./c/" gives a, b, c. ".." is kept, for the
  // walk to look at and open like any other name.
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

// The Judge functions only return a verdict and make no file system call; a refusal becomes the
// end of the run here.
void FailUnlessAllowed(const Verdict& verdict, int location) {
  if (!verdict.Allowed()) FailRun(verdict.error, location, verdict.words);
}

// Goes from the highest byte down: 0x34 0x12 with size 2 gives 0x12, then 0x1234. The caller must
// have checked that at + size lies within `bytes`.
std::uint32_t ReadLittleEndian(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    // The cast keeps a byte of 0x80 or more from being sign-extended and setting the bits above
    // it.
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

constexpr std::uint16_t kAclWrite = 2;

// Who besides root the directory's mode and ACL let write it; "" for no one.
std::string WhoElseMayWrite(const FileStatus& dir, const std::vector<AclEntry>& acl) {
  if (dir.owner != 0) return "owned by " + UserNamed(dir.owner);
  if ((dir.mode & S_IWOTH) != 0) return "writable by others";
  // With an ACL the mode's group bits are its mask, which bounds every named
  // entry and the owning group's own entry.
  std::uint16_t mask = 7;
  for (const AclEntry& entry : acl) {
    if (entry.tag == kAclMask) mask = entry.perm;
  }
  bool group_writes = (dir.mode & S_IWGRP) != 0;
  for (const AclEntry& entry : acl) {
    if (entry.tag == kAclGroupObj) group_writes = (entry.perm & mask & kAclWrite) != 0;
  }
  if (group_writes && dir.group != 0) return "writable by " + GroupNamed(dir.group);
  for (const AclEntry& entry : acl) {
    const bool named = entry.tag == kAclUser || entry.tag == kAclGroup;
    if (!named || entry.id == 0 || (entry.perm & mask & kAclWrite) == 0) continue;
    return "writable by " + (entry.tag == kAclUser ? UserNamed(entry.id) : GroupNamed(entry.id)) +
           " through its access ACL (getfacl shows it)";
  }
  return "";
}

// The command after which root alone may write the directory, narrowing who
// may, never widening it: the directory given to root, the group's and
// others' write bits taken, and each named ACL entry that writes removed.
std::string RootAloneRemedy(const FileStatus& dir, const std::vector<AclEntry>& acl,
                            const std::string& shown) {
  const std::string path = ShellWord(shown);
  std::vector<std::string> steps;
  if (dir.owner != 0) steps.push_back("chown root " + path);
  std::uint16_t mask = 7;
  for (const AclEntry& entry : acl) {
    if (entry.tag == kAclMask) mask = entry.perm;
  }
  bool group_writes = (dir.mode & S_IWGRP) != 0 && dir.group != 0;
  for (const AclEntry& entry : acl) {
    if (entry.tag == kAclGroupObj) {
      group_writes = (entry.perm & mask & kAclWrite) != 0 && dir.group != 0;
    }
  }
  const bool others_write = (dir.mode & S_IWOTH) != 0;
  if (group_writes || others_write) {
    steps.push_back(std::string("chmod ") + (group_writes ? "g" : "") + (others_write ? "o" : "") +
                    "-w " + path);
  }
  // Taking the group's write bit takes the ACL mask's, which bounds every
  // named entry.
  std::string entries;
  for (const AclEntry& entry : acl) {
    const bool named = entry.tag == kAclUser || entry.tag == kAclGroup;
    if (group_writes || !named || entry.id == 0 || (entry.perm & mask & kAclWrite) == 0) continue;
    entries += (entries.empty() ? "" : ",") + std::string(entry.tag == kAclUser ? "u:" : "g:") +
               std::to_string(entry.id);
  }
  if (!entries.empty()) steps.push_back("setfacl -x " + entries + " " + path);
  std::string command;
  for (const std::string& step : steps) command += (command.empty() ? "" : " && ") + step;
  return command;
}

// An ACL entry's permissions in setfacl's letters, the write left out.
std::string PermsWithoutWrite(std::uint16_t perm) {
  std::string letters;
  if ((perm & 4) != 0) letters += 'r';
  if ((perm & 1) != 0) letters += 'x';
  return letters.empty() ? "-" : letters;
}

// The one setfacl that takes the write from every file the directory's
// default ACL would give: from others' entry, and from its mask, which
// bounds the owning group's entry and each named one.
std::string DefaultAclRemedy(const std::vector<AclEntry>& default_acl, const std::string& shown) {
  std::uint16_t mask = 7;
  for (const AclEntry& entry : default_acl) {
    if (entry.tag == kAclMask) mask = entry.perm;
  }
  std::string entries;
  for (const AclEntry& entry : default_acl) {
    if (entry.tag == kAclOther && (entry.perm & kAclWrite) != 0) {
      entries += "o::" + PermsWithoutWrite(entry.perm);
    }
  }
  if ((mask & kAclWrite) != 0) {
    entries += (entries.empty() ? "" : ",") + std::string("m::") + PermsWithoutWrite(mask);
  }
  return "setfacl -d -m " + entries + " " + ShellWord(shown);
}

}  // namespace

// With both root flags false, JudgeDirectory allows every directory and JudgeLink applies only the
// kernel's rule, even when the user is 0.
RunIdentity ProcessIdentity() { return {static_cast<std::uint32_t>(::geteuid()), false, false}; }

std::string ShownBelow(const std::string& dir, const std::string& path) {
  // Must come first, since front() of an empty string is undefined. Then "board" and "a" give
  // "board/a", "/" and "etc" give "/etc".
  if (path.empty()) return dir;
  if (path.front() == '/' || dir.empty() || dir == ".") return path;
  if (dir.back() == '/') return dir + path;
  return dir + "/" + path;
}

int HandedDescriptorNamed(const std::string& name) {
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!name.starts_with(prefix)) continue;
    const std::string_view digits = std::string_view(name).substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == '0')) {
      return -1;
    }
    int fd = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return -1;
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return -1;
}

bool ParseAccessAcl(std::string_view bytes, std::vector<AclEntry>* entries) {
  constexpr std::uint32_t kVersion = 2;
  constexpr std::size_t kHeader = 4, kEntry = 8;
  entries->clear();
  // The size is checked before the version is read, so no read goes past the end. Three entries
  // take 4 + 3 * 8 = 28 bytes; a header alone is a valid ACL without entries.
  if (bytes.size() < kHeader || (bytes.size() - kHeader) % kEntry != 0 ||
      ReadLittleEndian(bytes, 0, 4) != kVersion) {
    return false;
  }
  for (std::size_t at = kHeader; at < bytes.size(); at += kEntry) {
    entries->push_back({static_cast<std::uint16_t>(ReadLittleEndian(bytes, at, 2)),
                        static_cast<std::uint16_t>(ReadLittleEndian(bytes, at + 2, 2)),
                        ReadLittleEndian(bytes, at + 4, 4)});
  }
  return true;
}

namespace {
// Allowed where no user but root may write the directory; else refused with
// 75, the words naming it, who else may write it, and then `what_to_do`.
// `next`, on a path, is the entry the walk goes on to.
Verdict RefusedUnlessRootAloneMayWrite(const FileStatus& dir, const std::vector<AclEntry>& acl,
                                       const std::string& shown, const char* what_to_do,
                                       const FileStatus* next = nullptr) {
  const std::string who = WhoElseMayWrite(dir, acl);
  if (who.empty()) return {};
  // A sticky directory on the way, as /tmp, is mended by root's owning it
  // and the entry the walk goes on to, never by taking others' write.
  const bool sticky = next != nullptr && (dir.mode & S_ISVTX) != 0;
  std::string remedy = RootAloneRemedy(dir, acl, shown);
  if (sticky && next->owner == 0) remedy = "chown root " + ShellWord(shown);
  if (sticky && next->owner != 0 && dir.owner == 0) {
    remedy = "give its entry on the way to root (chown root)";
  }
  return {kErrAccessDenied, "tallo: " + shown + ": " + who + what_to_do + " (" + remedy + ")"};
}
}  // namespace

Verdict JudgeDirectory(const FileStatus& dir, const std::vector<AclEntry>& acl,
                       const RunIdentity& identity, const std::string& shown) {
  if (!identity.stays_root) return {};
  return RefusedUnlessRootAloneMayWrite(
      dir, acl, shown,
      "; a run as root writes only where root alone may: give this directory and the board to "
      "the board's user (a run as root then takes that user's identity), or make it writable "
      "by root alone");
}

Verdict JudgePathDirectory(const FileStatus& dir, const std::vector<AclEntry>& acl,
                           const FileStatus& next, const RunIdentity& identity,
                           const std::string& shown) {
  if (!identity.stays_root) return {};
  // In a sticky directory only an entry's owner (or the directory's) may
  // rename or remove it: root's entry stays where it is.
  if ((dir.mode & S_ISVTX) != 0 && next.owner == 0 && dir.owner == 0) return {};
  return RefusedUnlessRootAloneMayWrite(
      dir, acl, shown,
      ", on the way to a board of root's, and so may put another directory in the path's way; "
      "a run as root goes only along directories that root alone may change, or sticky ones "
      "(as /tmp) through an entry of root's: give the board to its user (a run as root then "
      "takes that user's identity), or move it where root alone may change its path",
      &next);
}

Verdict JudgeDefaultAcl(const FileStatus& dir, const std::vector<AclEntry>& default_acl,
                        const RunIdentity& identity, const std::string& shown) {
  if (!identity.stays_root) return {};
  std::uint16_t mask = 7;
  for (const AclEntry& entry : default_acl) {
    if (entry.tag == kAclMask) mask = entry.perm;
  }
  // A new file's group is root's, unless the directory hands on its own.
  const bool group_not_roots = (dir.mode & S_ISGID) != 0 && dir.group != 0;
  std::string who;
  for (const AclEntry& entry : default_acl) {
    const bool writes = (entry.perm & kAclWrite) != 0;
    const bool masked_writes = (entry.perm & mask & kAclWrite) != 0;
    if (entry.tag == kAclOther && writes) {
      who = "others";
    } else if (entry.tag == kAclGroupObj && masked_writes && group_not_roots) {
      who = GroupNamed(dir.group);
    } else if ((entry.tag == kAclUser || entry.tag == kAclGroup) && entry.id != 0 &&
               masked_writes) {
      who = entry.tag == kAclUser ? UserNamed(entry.id) : GroupNamed(entry.id);
    }
    if (!who.empty()) break;
  }
  if (who.empty()) return {};
  return {kErrAccessDenied,
          "tallo: " + shown + ": its default ACL lets " + who +
              " write the files made here (getfacl shows it); a run as root makes its files "
              "only where they are root's alone: take that right from the default ACL, or give "
              "this directory and the board to the board's user (" +
              DefaultAclRemedy(default_acl, shown) + ")"};
}

Verdict JudgeLink(const FileStatus& link, const FileStatus& dir, const RunIdentity& identity,
                  const std::string& shown) {
  const bool sticky_and_shared = (dir.mode & S_ISVTX) != 0 && (dir.mode & S_IWOTH) != 0;
  const bool kernel_follows =
      link.owner == identity.uid || !sticky_and_shared || link.owner == dir.owner;
  const bool root_follows =
      !identity.started_as_root || link.owner == 0 || link.owner == identity.uid;
  if (kernel_follows && root_follows) return {};
  const std::string owner = "a symbolic link of " + UserNamed(link.owner);
  return {kErrBadFileName,
          "tallo: " + shown + ": " + owner +
              (kernel_follows ? ", which a run started as root does not follow"
                              : " in a sticky directory all may write, not followed")};
}

FileStatus DirectoryStatus(FileSystem& fs, int dir, std::vector<AclEntry>* acl,
                           const std::string& shown, int location) {
  FileStatus status = StatusOrFail(fs, dir, shown, location);
  std::string bytes;
  int rc = fs.ReadAccessAcl(dir, &bytes);
  if (rc < 0) FailRunForErrno(-rc, location, shown);
  // No bytes mean no ACL, and `acl` stays as the caller passed it. An ACL that cannot be parsed
  // ends the run, because write access it grants would otherwise go unseen.
  if (!bytes.empty() && !ParseAccessAcl(bytes, acl)) {
    FailRun(kErrAccessDenied, location,
            "tallo: " + shown + ": an access ACL tallo cannot read (getfacl shows it)");
  }
  return status;
}

void RefuseDirectoryOthersMayWrite(FileSystem& fs, int dir, const std::string& shown,
                                   const RunIdentity& identity, int location) {
  // Only a run that stays root is bound here: no call made for any other.
  if (!identity.stays_root) return;
  std::vector<AclEntry> acl;
  FileStatus status = DirectoryStatus(fs, dir, &acl, shown, location);
  FailUnlessAllowed(JudgeDirectory(status, acl, identity, shown), location);
}

void RefuseDirectoryForNewFiles(FileSystem& fs, int dir, const std::string& shown,
                                const RunIdentity& identity, int location) {
  if (!identity.stays_root) return;
  std::vector<AclEntry> acl;
  FileStatus status = DirectoryStatus(fs, dir, &acl, shown, location);
  FailUnlessAllowed(JudgeDirectory(status, acl, identity, shown), location);
  std::string bytes;
  int rc = fs.ReadDefaultAcl(dir, &bytes);
  if (rc < 0) FailRunForErrno(-rc, location, shown);
  if (!bytes.empty() && !ParseAccessAcl(bytes, &acl)) {
    FailRun(kErrAccessDenied, location,
            "tallo: " + shown + ": a default ACL tallo cannot read (getfacl shows it)");
  }
  if (bytes.empty()) acl.clear();
  FailUnlessAllowed(JudgeDefaultAcl(status, acl, identity, shown), location);
}

void GuardedWalk::JudgePathStep(int dir, const FileStatus& next, const std::string& shown,
                                const std::string& whole) {
  if (!judge_path_ || !identity_.started_as_root) return;
  PathStep step;
  step.dir = DirectoryStatus(fs_, dir, &step.acl, whole, location_);
  step.next = next;
  step.shown = shown;
  if (!identity_.stays_root) {
    kept_steps_.push_back(std::move(step));
    return;
  }
  FailUnlessAllowed(JudgePathDirectory(step.dir, step.acl, next, identity_, shown), location_);
}

void GuardedWalk::JudgeKeptSteps() {
  std::vector<PathStep> steps = std::move(kept_steps_);
  kept_steps_.clear();
  for (const PathStep& step : steps) {
    FailUnlessAllowed(JudgePathDirectory(step.dir, step.acl, step.next, identity_, step.shown),
                      location_);
  }
}

void GuardedWalk::JudgePathToStart(int at) {
  if (!judge_path_ || !identity_.started_as_root) return;
  // Down from the root by the start's own path, each name looked at before
  // its directory is entered, as the path of -C is walked: the start itself
  // is only looked at, so that a board only its user may enter is judged
  // without being entered. The last entry must be the start itself.
  const std::string& path = start_shown_;
  if (path.empty() || path.front() != '/') {
    FailRun(kErrAccessDenied, location_,
            "tallo: " + (path.empty() ? std::string(".") : path) +
                ": the working directory's path cannot be had, so it cannot be judged; name the "
                "board's directory by its whole path (-C)");
  }
  FileStatus start;
  int rc = fs_.StatusAt(at, "", &start);
  if (rc < 0) FailRunForErrno(-rc, location_, path);
  std::deque<std::string> names = NamesOf(path);
  Descriptor current(fs_);
  current.Reset(fs_.OpenDirectory(kWorkingDirectory, "/"));
  if (current.fd() < 0) FailRunForErrno(-current.fd(), location_, "/");
  std::string walked = "/";
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    const std::string here = ShownBelow(walked, name);
    FileStatus entry;
    rc = fs_.StatusAt(current.fd(), name, &entry);
    if (rc < 0) FailRunForErrno(-rc, location_, path);
    const bool last = names.empty();
    if (!entry.IsDirectory() || (last && !entry.SameFile(start))) {
      FailRun(kErrAccessDenied, location_,
              "tallo: " + path + ": no longer the working directory's path (moved while judged)");
    }
    PathStep step;
    step.dir = DirectoryStatus(fs_, current.fd(), &step.acl, walked, location_);
    step.next = entry;
    step.shown = walked;
    if (identity_.stays_root) {
      FailUnlessAllowed(JudgePathDirectory(step.dir, step.acl, step.next, identity_, step.shown),
                        location_);
    } else {
      kept_steps_.push_back(std::move(step));
    }
    if (last) break;
    int fd = fs_.OpenDirectory(current.fd(), name);
    if (fd < 0) FailRunForErrno(-fd, location_, path);
    rc = current.Reset(fd);
    if (rc < 0) FailRunForErrno(-rc, location_, path);
    if (!StatusOrFail(fs_, current.fd(), path, location_).SameFile(entry)) {
      FailRun(kErrAccessDenied, location_, "tallo: " + here + ": replaced while being entered");
    }
    walked = here;
  }
}

void GuardedWalk::CountLink(const std::string& shown) {
  // The count is never set back, so a walk object serves one path. 40 links pass and the 41st
  // fails with ELOOP, which also ends a circle of links.
  if (++links_ > kMostLinks) FailRunForErrno(ELOOP, location_, shown);
}

int GuardedWalk::OpenDirectory(int at, const std::string& path, const std::string& shown,
                               const BeforeLast& before_last) {
  const bool absolute = !path.empty() && path.front() == '/';
  // What a failing call names: the whole path, as a change of directory would.
  const std::string whole = ShownBelow(shown, path.empty() ? "." : path);
  std::deque<std::string> names = NamesOf(path);
  Descriptor current(fs_);
  std::string walked = absolute ? "/" : shown;  // the current directory, as shown
  // ... and as the judgements of the path name it.
  std::string named = absolute               ? "/"
                      : !shown.empty()       ? shown
                      : start_shown_.empty() ? "."
                                             : start_shown_;
  // Enters `name` of the current directory, looked at as `entry`. A link
  // swapped in between the look and the open was followed by the open: the
  // directory entered is then not the one looked at.
  auto enter = [&](const std::string& name, const FileStatus& entry, const std::string& here) {
    int fd = fs_.OpenDirectory(current.fd() < 0 ? at : current.fd(), name);
    if (fd < 0) FailRunForErrno(-fd, location_, whole);
    int rc = current.Reset(fd);
    if (rc < 0) FailRunForErrno(-rc, location_, whole);
    if (!StatusOrFail(fs_, current.fd(), whole, location_).SameFile(entry)) {
      FailRun(kErrAccessDenied, location_, "tallo: " + here + ": replaced while being entered");
    }
  };
  const std::string start = absolute ? "/" : ".";
  if (names.empty() && before_last) {
    // The path names where it starts: the start is its last directory, looked
    // at without being entered ("" is `at` itself).
    FileStatus entry;
    int rc = fs_.StatusAt(at, absolute ? "/" : "", &entry);
    if (rc < 0) FailRunForErrno(-rc, location_, whole);
    identity_ = before_last(entry);
    JudgeKeptSteps();
    enter(start, entry, whole);
    return current.Release();
  }
  current.Reset(fs_.OpenDirectory(at, start));
  if (current.fd() < 0) FailRunForErrno(-current.fd(), location_, whole);
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    const std::string here = ShownBelow(walked, name);
    FileStatus entry;
    int rc = fs_.StatusAt(current.fd(), name, &entry);
    if (rc == -ENOENT && missing_is_answer_) return rc;
    if (rc < 0) FailRunForErrno(-rc, location_, whole);
    if (missing_is_answer_ && !entry.IsDirectory() && !entry.IsSymbolicLink()) return -ENOTDIR;
    JudgePathStep(current.fd(), entry, named, whole);
    if (entry.IsSymbolicLink()) {
      CountLink(whole);
      FailUnlessAllowed(
          JudgeLink(entry, StatusOrFail(fs_, current.fd(), whole, location_), identity_, here),
          location_);
      RefuseDirectoryOthersMayWrite(fs_, current.fd(), walked.empty() ? "." : walked, identity_,
                                    location_);
      std::string target;
      rc = fs_.ReadLinkAt(current.fd(), name, &target);
      if (rc < 0) FailRunForErrno(-rc, location_, whole);
      std::deque<std::string> more = NamesOf(target);
      names.insert(names.begin(), more.begin(), more.end());
      if (!target.empty() && target.front() == '/') {
        FileStatus root;
        rc = fs_.StatusAt(current.fd(), "/", &root);
        if (rc < 0) FailRunForErrno(-rc, location_, whole);
        enter("/", root, "/");
        walked = "/";
        named = "/";
      }
      continue;
    }
    if (names.empty() && before_last) {
      identity_ = before_last(entry);
      JudgeKeptSteps();
    }
    enter(name, entry, here);
    walked = here;
    named = ShownBelow(named, name);
  }
  return current.Release();
}

int GuardedWalk::OpenDirectoryIfThere(int at, const std::string& path, const std::string& shown) {
  missing_is_answer_ = true;
  int fd = OpenDirectory(at, path, shown);
  missing_is_answer_ = false;
  return fd;
}

void GuardedWalk::FollowLinks(OpenFile& directory, std::string& entry, const std::string& name,
                              std::string& dir_shown) {
  for (;;) {
    FileStatus status;
    int rc = fs_.StatusAt(directory.fd, entry, &status);
    // A name that does not exist is no failure here: the caller may be about to create it, or gets
    // -ENOENT from its own open.
    if (rc == -ENOENT) return;
    if (rc < 0) FailRunForErrno(-rc, location_, name);
    if (!status.IsSymbolicLink()) return;
    CountLink(name);
    FailUnlessAllowed(JudgeLink(status, StatusOf(fs_, directory, location_), identity_,
                                ShownBelow(dir_shown, entry)),
                      location_);
    RefuseDirectoryOthersMayWrite(fs_, directory.fd, dir_shown, identity_, location_);
    std::string target;
    rc = fs_.ReadLinkAt(directory.fd, entry, &target);
    if (rc < 0) FailRunForErrno(-rc, location_, name);
    PathParts parts = SplitPath(target);
    // Such a target leaves no file name to go on with, so it is reported as a directory.
    if (parts.last.empty() || parts.last == "." || parts.last == "..") {
      FailRunForErrno(EISDIR, location_, name);
    }
    if (!parts.directory.empty()) {
      // Opened from the directory that holds the link, by this same walk, so links inside the
      // target's directories add to the same count. A target without a directory part stays in the
      // present directory.
      int fd = OpenDirectory(directory.fd, parts.directory, dir_shown);
      dir_shown = ShownBelow(dir_shown, parts.directory);
      int old = directory.fd;
      // The new descriptor is stored before the old one is closed. If that close fails, a caller
      // that cleans up closes the new one and does not close the old one twice.
      directory.fd = fd;
      rc = fs_.Close(old);
      if (rc < 0) FailRunForErrno(-rc, location_, name);
    }
    entry = parts.last;
  }
}

int GuardedWalk::OpenForReading(int dir, const std::string& entry, const std::string& dir_shown) {
  OpenFile reached;
  // FollowLinks closes the descriptor it is given when it moves to another directory. It gets one
  // of its own here, so the caller's `dir` stays open.
  reached.fd = fs_.OpenDirectory(dir, ".");
  if (reached.fd < 0) return reached.fd;
  std::string last = entry;
  std::string shown = dir_shown;
  try {
    FollowLinks(reached, last, entry, shown);
  } catch (...) {
    // `reached` is a plain OpenFile without a destructor that closes it, so a failure thrown by
    // FollowLinks must close its descriptor here before going on.
    CloseDescriptor(fs_, reached.fd);
    throw;
  }
  // The name may have become a link since FollowLinks looked at it; this mode does not follow it.
  int fd = fs_.OpenAt(reached.fd, last, OpenMode::kReadNoFollow);
  int rc = CloseDescriptor(fs_, reached.fd);
  // A failed close gives up the opened file and returns the close's error. When the open failed as
  // well, the open's errno is the one returned.
  if (rc < 0 && fd >= 0) {
    CloseDescriptor(fs_, fd);
    return rc;
  }
  return fd;
}

}  // namespace tallo
