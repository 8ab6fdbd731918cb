// Taking the run's lock on the lock file.
#include "night/run_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/accounts.h"
#include "base/failure.h"
#include "base/file_names.h"

namespace tallo {
namespace {

enum Location {
  kLocLock = 1103,
  kLocOpenLockFile = 1191,
  kLocLockFileNotOurs = 1192,
  kLocReplaceLockFile = 1193,
};

// A lock file replaced by other runs so many times in a row means
// something else is at work.
constexpr int kMostLockAttempts = 10;

// The permission bits that let someone other than the owner open a file.
constexpr std::uint32_t kOthersMayOpen = 0077;

// The lock file is a regular file: anything else under its name was put
// there by someone else, and is left as it is.
void RefuseLockFileNotRegular(const FileStatus& status, const std::string& name) {
  if (status.IsSymbolicLink()) {
    FailRun(kErrBadFileName, kLocLockFileNotOurs,
            "tallo: " + name + ": a symbolic link, not a regular file");
  }
  if (!status.IsRegular()) {
    FailRun(kErrBadFileName, kLocLockFileNotOurs, "tallo: " + name + ": not a regular file");
  }
}

// The lock file is the run's user's own: another user may open it, and
// so hold every run up.
void RefuseLockFileOfAnotherUser(const FileStatus& status, const std::string& name,
                                 const RunIdentity& identity) {
  // A file of more than one name is no lock file a run made: someone gave
  // another user's file this name too.
  if (status.links > 1) {
    FailRun(kErrAccessDenied, kLocLockFileNotOurs,
            "tallo: " + name + ": a file of " + UserShown(status.owner) + " that has " +
                std::to_string(status.links) +
                " names, not a lock file of this board's; remove this name (rm " + name +
                " takes this name alone away, the file keeps its others)");
  }
  FailRun(kErrAccessDenied, kLocLockFileNotOurs,
          "tallo: " + name + ": the lock file of " + UserShown(status.owner) + ", not of " +
              UserShown(identity.uid) +
              ", who counts this board; one user counts a board: remove it if " +
              UserShown(status.owner) + " counts it no more (rm " + name +
              "), and the next run makes it anew");
}

// The run's user's own lock file, of a mode that lets not even its owner
// open it.
void RefuseLockFileItsOwnerMayNotOpen(const FileStatus& status, const std::string& name) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.Permissions()));
  FailRun(kErrAccessDenied, kLocOpenLockFile,
          "tallo: " + name + ": its mode " + mode + " lets not even its owner, " +
              UserShown(status.owner) + ", open it; give it mode 0600 (chmod 600 " + name +
              "), or remove it, and the next run makes it anew");
}

// Removes the new lock file's name, then lets it go.
void DropNewLock(FileSystem& fs, ReplacementFile& new_lock) {
  int rc = fs.RemoveAt(new_lock.out.dir, new_lock.out.entry);
  if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocReplaceLockFile, new_lock.out.name);
  new_lock.made = false;
  CloseFile(fs, new_lock.out, kLocReplaceLockFile);
}

// Whether a file the run makes in the board is its user's: not so on a file
// system that gives every file one owner (a DOS disk), where a lock file
// of another owner is every run's.
bool FilesMadeAreTheRunsUsers(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                              const std::string& entry, const RunIdentity& identity,
                              ReplacementFile& new_lock) {
  CreatePrivateReplacement(fs, new_lock, board.fd, board_path, entry, kNewLockFileSuffix, entry,
                           kLocReplaceLockFile);
  FileStatus made = StatusOf(fs, new_lock.out, kLocReplaceLockFile);
  DropNewLock(fs, new_lock);
  return made.owner == identity.uid;
}

enum class Replaced {
  kHeld,        // `lock` holds the new lock file, locked, in the old one's place
  kAgain,       // another run replaced it first: open it again
  kAsItStands,  // it cannot be replaced here, and is locked as it stands
};

// Replaces the lock file open in `lock` (of status `old`), that others may
// open, by a new one that only its owner may, locked before it is put in
// place. The two are exchanged at once, never renamed over: a lock file
// that another run put there first, and holds, comes out and goes straight
// back, so that no run ever takes the name from one that holds it.
Replaced ReplaceLockFile(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                         const FileStatus& old, OpenFile& lock, ReplacementFile& new_lock) {
  CreatePrivateReplacement(fs, new_lock, board.fd, board_path, lock.entry, kNewLockFileSuffix,
                           lock.name, kLocReplaceLockFile);
  // A file system that gives every file one mode (a DOS disk) keeps no file
  // private: there is nothing better to put in its place.
  FileStatus made = StatusOf(fs, new_lock.out, kLocReplaceLockFile);
  if ((made.Permissions() & kOthersMayOpen) != 0) {
    DropNewLock(fs, new_lock);
    return Replaced::kAsItStands;
  }
  int rc = fs.ExchangeAt(board.fd, new_lock.out.entry, lock.entry);
  if (rc == -EINVAL) {
    DropNewLock(fs, new_lock);
    return Replaced::kAsItStands;
  }
  if (rc < 0) FailRunForErrno(-rc, kLocReplaceLockFile, lock.name);
  // What came out under the new file's name. Gone already: a stray that no
  // run held, taken away by another run's clean-up.
  FileStatus out;
  rc = fs.StatusAt(board.fd, new_lock.out.entry, &out);
  if ((rc == 0 && !out.SameFile(old)) || (rc < 0 && rc != -ENOENT)) {
    int back = fs.ExchangeAt(board.fd, new_lock.out.entry, lock.entry);
    if (back < 0) FailRunForErrno(-back, kLocReplaceLockFile, lock.name);
    if (rc < 0) FailRunForErrno(-rc, kLocReplaceLockFile, lock.name);
    DropNewLock(fs, new_lock);
    return Replaced::kAgain;
  }
  if (rc == 0) {
    rc = fs.RemoveAt(board.fd, new_lock.out.entry);
    if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocReplaceLockFile, lock.name);
  }
  new_lock.made = false;
  CloseFile(fs, lock, kLocReplaceLockFile);
  lock.fd = new_lock.out.fd;
  new_lock.out.fd = -1;
  return Replaced::kHeld;
}

}  // namespace

void TakeRunLock(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                 const std::string& entry, const RunIdentity& identity, OpenFile& lock,
                 ReplacementFile& new_lock) {
  std::optional<bool> owners_kept;  // looked into only for a lock file of another owner
  auto refuse_not_ours = [&](const FileStatus& status) {
    RefuseLockFileNotRegular(status, entry);
    if (status.owner == identity.uid) return;
    if (!owners_kept) {
      owners_kept = FilesMadeAreTheRunsUsers(fs, board, board_path, entry, identity, new_lock);
    }
    if (*owners_kept) RefuseLockFileOfAnotherUser(status, entry, identity);
  };
  for (int attempt = 1;; ++attempt) {
    if (attempt > kMostLockAttempts) {
      FailRun(kErrAccessDenied, kLocLock,
              "tallo: " + entry + ": replaced again and again by another program");
    }
    FileStatus found;
    int rc = fs.StatusAt(board.fd, entry, &found);
    if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocOpenLockFile, entry);
    const bool missing = rc == -ENOENT;
    if (!missing) refuse_not_ours(found);
    int fd = fs.OpenAt(board.fd, entry,
                       missing ? OpenMode::kCreatePrivate : OpenMode::kReadWriteNoFollow);
    // Made, or taken away, by another program since it was looked at.
    if (fd == -EEXIST || fd == -ENOENT) continue;
    if (fd == -EACCES && !missing) RefuseLockFileItsOwnerMayNotOpen(found, entry);
    TakeDescriptor(lock, fd, board.fd, entry, entry, kLocOpenLockFile);
    FileStatus opened = StatusOf(fs, lock, kLocOpenLockFile);
    if (missing && (opened.Permissions() & 0600) != 0600) {
      // A umask that took the owner's own bits: the next run must open it.
      rc = fs.ChangeMode(lock.fd, 0600);
      if (rc < 0) FailRunForErrno(-rc, kLocOpenLockFile, entry);
    }
    if (!missing) refuse_not_ours(opened);
    if (!missing && (opened.Permissions() & kOthersMayOpen) != 0) {
      Replaced replaced = ReplaceLockFile(fs, board, board_path, opened, lock, new_lock);
      if (replaced == Replaced::kHeld) break;
      if (replaced == Replaced::kAgain) {
        CloseFile(fs, lock, kLocLock);
        continue;
      }
    }
    rc = fs.Lock(lock.fd);
    if (rc < 0) FailRunForErrno(-rc, kLocLock, entry);
    // A run that replaced the lock file while this one opened it holds the
    // new one: the name is opened again.
    FileStatus named;
    rc = fs.StatusAt(board.fd, entry, &named);
    if (rc == 0 && named.SameFile(opened)) break;
    if (rc < 0 && rc != -ENOENT) FailRunForErrno(-rc, kLocLock, entry);
    CloseFile(fs, lock, kLocLock);
  }
  // What a run stopped while it replaced the lock file left.
  RemoveStrayNewFiles(fs, board.fd, board_path, kNewLockFileSuffix, kLocReplaceLockFile);
}

void HoldLockStandIn(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                     const std::string& entry, OpenFile& stand_in) {
  TakeDescriptor(stand_in, fs.OpenDirectory(board.fd, "."), board.fd, entry, entry,
                 kLocOpenLockFile);
  std::vector<std::string> entries;
  int rc = fs.ListDirectory(board.fd, &entries);
  if (rc < 0) FailRunForErrno(-rc, kLocReplaceLockFile, board_path);
}

}  // namespace tallo
