// The one guard of every path a run opens for writing or follows: the rules
// that decide, for the run's identity, whether a directory may be written in
// and a symbolic link followed, and the walk that opens a path a name at a
// time by those rules, with one count of links for the whole path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "base/open_file.h"

namespace tallo {

// As many symbolic links as the system itself follows in one path.
inline constexpr int kMostLinks = 40;

// Who the run is, for the rules below.
struct RunIdentity {
  std::uint32_t uid = 0;         // the run's user
  bool started_as_root = false;  // root started it, whoever it acts as now
  bool stays_root = false;       // root started it and acts as root
};

// The identity of the process as it stands, started by that same user.
RunIdentity ProcessIdentity();

// One entry of a file's access ACL.
struct AclEntry {
  std::uint16_t tag = 0;   // one of the kAcl tags below
  std::uint16_t perm = 0;  // read 4, write 2, search 1
  std::uint32_t id = 0;    // the user or group of a named entry
};
inline constexpr std::uint16_t kAclUserObj = 0x01;
inline constexpr std::uint16_t kAclUser = 0x02;
inline constexpr std::uint16_t kAclGroupObj = 0x04;
inline constexpr std::uint16_t kAclGroup = 0x08;
inline constexpr std::uint16_t kAclMask = 0x10;
inline constexpr std::uint16_t kAclOther = 0x20;

// The entries of an access ACL as the system stores it in its extended
// attribute; false when the bytes are no ACL of the known version.
bool ParseAccessAcl(std::string_view bytes, std::vector<AclEntry>* entries);

// What a rule says: allowed (error 0), or refused with an error number and
// the words of the refusal.
struct Verdict {
  int error = 0;
  std::string words;
  bool Allowed() const { return error == 0; }
};

// A run that stays root writes only in directories that no user but root may
// write: owned by root, not writable by others, nor by a group other than
// root's, nor by a named user or group of its ACL (`acl`, empty when it has
// none) other than root's. Refused with 75, the words naming the directory
// `shown` and what to do. Any other run may write wherever its user may.
Verdict JudgeDirectory(const FileStatus& dir, const std::vector<AclEntry>& acl,
                       const RunIdentity& identity, const std::string& shown);

// A run that stays root goes along a path, to the directory where it makes
// files, only where no user but root can change where the path leads: each
// directory `dir` on it (of the access ACL `acl`) is one that root alone
// may write, as JudgeDirectory judges it, or one that is sticky (as /tmp
// is) whose entry `next` on the path is root's. Refused with 75, the words
// naming the directory `shown` and who else may write it. Any other run
// goes along any path its user may.
Verdict JudgePathDirectory(const FileStatus& dir, const std::vector<AclEntry>& acl,
                           const FileStatus& next, const RunIdentity& identity,
                           const std::string& shown);

// A run that stays root makes files only where they are root's alone: the
// default ACL `default_acl` of the directory `dir` it makes them in (empty
// when it has none) may give no user or group but root's, nor others, the
// right to write them. Refused with 75, naming the directory `shown` and
// the entry. Any other run's new files are as its user's directory makes
// them.
Verdict JudgeDefaultAcl(const FileStatus& dir, const std::vector<AclEntry>& default_acl,
                        const RunIdentity& identity, const std::string& shown);

// Whether the run may follow the link `link` of the directory `dir`: where
// the kernel's protected_symlinks rule would follow it for the run's user
// (the user's own link, a directory that is not both sticky and
// world-writable, or a link of the directory's owner), and for a run started
// as root only a link of root's or of the user it acts as. Refused with 64,
// naming the link `shown`.
Verdict JudgeLink(const FileStatus& link, const FileStatus& dir, const RunIdentity& identity,
                  const std::string& shown);

// The status of the open directory `dir` and its access ACL (left empty
// when it has none); a failure ends the run.
FileStatus DirectoryStatus(FileSystem& fs, int dir, std::vector<AclEntry>* acl,
                           const std::string& shown, int location);

// Ends the run (75) when JudgeDirectory refuses the directory `dir`.
void RefuseDirectoryOthersMayWrite(FileSystem& fs, int dir, const std::string& shown,
                                   const RunIdentity& identity, int location);

// Ends the run (75) when JudgeDirectory refuses the directory `dir` where
// the run makes its files, or JudgeDefaultAcl its default ACL.
void RefuseDirectoryForNewFiles(FileSystem& fs, int dir, const std::string& shown,
                                const RunIdentity& identity, int location);

// A walk along one path: every link on it followed only as JudgeLink allows,
// in a directory JudgeDirectory allows, and no more than kMostLinks of them
// in all, the directories' and the last name's together. A failure ends the
// run with the walk's location.
class GuardedWalk {
 public:
  GuardedWalk(FileSystem& fs, const RunIdentity& identity, int location)
      : fs_(fs), identity_(identity), location_(location) {}

  // Called with the entry of the last directory of a path as it was looked
  // at (links followed), before that directory is entered: the identity the
  // walk goes on with.
  using BeforeLast = std::function<RunIdentity(const FileStatus& last)>;

  // Opens the directory `path`, relative to `at` (shown as `shown`), a name
  // at a time; a name that turns into another directory while it is entered
  // ends the run. The descriptor, the caller's to close.
  int OpenDirectory(int at, const std::string& path, const std::string& shown,
                    const BeforeLast& before_last = {});

  // As OpenDirectory, but a name on the path that names nothing, or no
  // directory, is an answer rather than a failure: -ENOENT or -ENOTDIR.
  int OpenDirectoryIfThere(int at, const std::string& path, const std::string& shown);

  // Follows the links that `entry` of the open directory `directory` may
  // be, to the name that is no link (or names nothing yet): `directory` and
  // `entry` then name where the links point, `dir_shown` that directory in
  // messages. `name` is the whole path, as messages name it.
  void FollowLinks(OpenFile& directory, std::string& entry, const std::string& name,
                   std::string& dir_shown);

  // Opens the file `entry` of the directory `dir` (shown as `dir_shown`) for
  // reading: its links followed as FollowLinks follows them, and the last
  // name opened following none. The descriptor, or the open's negative errno
  // (-ENOENT where the links lead to nothing).
  int OpenForReading(int dir, const std::string& entry, const std::string& dir_shown);

  const RunIdentity& identity() const { return identity_; }

  // From here on, the directories walked are judged by JudgePathDirectory
  // (with the identity taken before the last directory, for a walk that
  // takes one): for a path to where the run makes files. A relative path's
  // start is named `start_shown` in the words, where the walk names it "".
  void RefusePathsOthersMayChange(const std::string& start_shown) {
    judge_path_ = true;
    start_shown_ = start_shown;
  }

  // Judges, as steps of the path walked next, each directory from the root
  // down to the directory `at` a relative path starts from, with the entry
  // below it that leads there: a run started in a directory (cd board &&
  // tallo, tallo -C .) is judged as one given the directory's whole path.
  // Named by `start_shown` and its parents; after RefusePathsOthersMayChange.
  void JudgePathToStart(int at);

 private:
  // A directory on the path and its entry that the path goes on through,
  // waiting for the identity they are judged for.
  struct PathStep {
    FileStatus dir;
    std::vector<AclEntry> acl;
    FileStatus next;
    std::string shown;
  };
  // Judges the step from the open directory `dir` (named `shown`) to its
  // entry `next`, or keeps it for the identity still to be taken.
  void JudgePathStep(int dir, const FileStatus& next, const std::string& shown,
                     const std::string& whole);
  // Judges the steps kept, once the identity is taken.
  void JudgeKeptSteps();

  // Counts one more link of the path; past kMostLinks the run ends.
  void CountLink(const std::string& shown);

  FileSystem& fs_;
  RunIdentity identity_;
  int location_;
  int links_ = 0;
  bool judge_path_ = false;
  bool missing_is_answer_ = false;
  std::string start_shown_;
  std::vector<PathStep> kept_steps_;
};

// The descriptor a bulletin name stands for when it names one the process
// was handed: "/dev/stdout" 1, "/dev/stderr" 2, "/dev/fd/N" and
// "/proc/self/fd/N" N; else -1. Such a name is the caller's own file, which
// grants nothing the caller did not hold: it is not walked.
int HandedDescriptorNamed(const std::string& name);

// `path` shown below the directory shown as `dir` ("." shown as nothing); an
// absolute `path` as it stands.
std::string ShownBelow(const std::string& dir, const std::string& path);

}  // namespace tallo
