// The decision of what a run may make, and its words.
#include "base/new_file_rights.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/accounts.h"
#include "base/file_names.h"

namespace tallo {
namespace {

constexpr std::uint32_t kPermissionBits = 0777;
constexpr std::uint32_t kOwnerOnly = 0600;

// The group refusal's remedy is one command after which the next run
// passes: where the owner could not be kept either (a new log), the one
// chown that gives both.
std::string GroupRefusal(const std::string& name, const FileStatus& old, const RunUser& user,
                         bool owner_too) {
  const std::string group = GroupShown(old.group);
  const std::string run_user = UserShown(user.uid);
  const std::string run_group = GroupShown(user.gid);
  const std::string remedy = owner_too
                                 ? "give " + name + " to " + run_user + " and its group (chown " +
                                       run_user + ":" + run_group + " " + name + ")"
                                 : "give " + name + " a group of " + run_user + "'s (chgrp " +
                                       run_group + " " + name + ")";
  return "tallo: " + name + ": in the group " + group + ", which " + run_user +
         " is not in: its new file could not keep that group; " + remedy;
}

std::string OwnerRefusal(const std::string& name, const FileStatus& old, const RunUser& user) {
  const std::string owner = UserShown(old.owner);
  const std::string run_user = UserShown(user.uid);
  return "tallo: " + name + ": owned by " + owner + ", not by " + run_user +
         ", who counts this board: its new empty log could not be given to " + owner + "; give " +
         name + " to " + run_user + " (chown " + run_user + " " + name + ")";
}

// The one step after which the run's user may write the file, never one
// that lets anyone else write it: its owner's write bit back, or, where root
// started the run as the board's user, the file given to that user. A user
// who merely reads the board is told whose it is to count.
std::string NotWritableRemedy(const std::string& name, const FileStatus& status,
                              const RunUser& user) {
  const std::string run_user = UserShown(user.uid);
  const std::string path = ShellWord(name);
  const std::string owner_write = (status.mode & 0200) != 0 ? "" : " && chmod u+w " + path;
  if (status.owner == user.uid) return "; give its owner the write back (chmod u+w " + path + ")";
  if (user.started_as_root) {
    return "; give " + name + " to " + run_user + ", who counts this board (chown " + run_user +
           " " + path + owner_write + ")";
  }
  return "; count the board as " + UserShown(status.owner) + ", whose it is";
}

}  // namespace

RunUser ProcessUser(bool started_as_root) {
  RunUser user;
  user.uid = static_cast<std::uint32_t>(::geteuid());
  user.gid = static_cast<std::uint32_t>(::getegid());
  user.started_as_root = started_as_root;
  int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    count = ::getgroups(count, groups.data());
    for (int i = 0; i < count; ++i) user.groups.push_back(static_cast<std::uint32_t>(groups[i]));
  }
  return user;
}

bool MayGiveGroup(const RunUser& user, std::uint32_t group) {
  return user.uid == 0 || user.gid == group ||
         std::find(user.groups.begin(), user.groups.end(), group) != user.groups.end();
}

RunFailure WriteRefusal(const std::string& name, const FileFacts& facts, const RunUser& user,
                        int location) {
  const FileStatus& status = facts.status;
  const bool write_bits = (status.Permissions() & 0222) != 0;
  const int rc = facts.writable;
  if (rc == 0 && (write_bits || status.IsDirectory())) return {0, location, ""};
  const bool protected_file = rc == -EACCES && !write_bits && !status.IsDirectory();
  if (protected_file && status.owner != user.uid) {
    // Its owner's write bit back would let its owner write it, not the run.
    const std::string path = ShellWord(name);
    const std::string owner = UserShown(status.owner);
    const std::string run_user = UserShown(user.uid);
    return {kErrAccessDenied, location,
            "tallo: " + name + ": write-protected, and owned by " + owner +
                (user.started_as_root ? ": give it to " + run_user +
                                            ", who counts this board, with the write (chown " +
                                            run_user + " " + path + " && chmod u+w " + path + ")"
                                      : ": count the board as " + owner +
                                            ", whose it is, once it has the write "
                                            "back (chmod u+w " +
                                            path + ")")};
  }
  if (rc == 0 || protected_file) {
    return {kErrAccessDenied, location,
            "tallo: " + name + ": write-protected: give the write back (chmod u+w " +
                ShellWord(name) + ") for tallo to change it"};
  }
  if (rc == -EACCES) {
    return {kErrAccessDenied, location,
            "tallo: " + name + ": not writable by " + UserShown(user.uid) + " (owned by " +
                UserShown(status.owner) + ")" + NotWritableRemedy(name, status, user)};
  }
  return FailureForErrno(-rc, location, name);
}

MadeAs FilesMadeAs(const FileStatus& dir, bool gives_one_owner, const RunUser& user) {
  if (gives_one_owner) return {dir.owner, dir.group};
  const bool hands_group_on = (dir.mode & 02000) != 0;
  return {user.uid, hands_group_on ? dir.group : user.gid};
}

NewFileRights DecideNewFile(NewFileKind kind, const std::string& name,
                            const std::optional<FileFacts>& old, const MadeAs& made_as,
                            const RunUser& user, int location) {
  NewFileRights rights;
  if (kind == NewFileKind::kLockFile) {
    rights.mode = kOwnerOnly;
    return rights;
  }
  if (!old) return rights;
  const FileStatus& status = old->status;
  // The new log is renamed, not written: the run need not write the old one.
  if (kind != NewFileKind::kNewLog) {
    rights.refusal = WriteRefusal(name, *old, user, location);
    if (rights.refusal.error != 0) return rights;
  }
  rights.mode = status.Permissions() & kPermissionBits;
  // The board writes its log as the log's owner: a new log of another
  // user's would be one the board cannot write.
  const bool owner_refused =
      kind == NewFileKind::kNewLog && made_as.owner != status.owner && user.uid != 0;
  if (made_as.group != status.group) {
    if (!MayGiveGroup(user, status.group)) {
      rights.refusal = {kErrAccessDenied, location,
                        GroupRefusal(name, status, user, owner_refused)};
      return rights;
    }
    rights.group = status.group;
  }
  if (made_as.owner != status.owner) {
    if (user.uid == 0) {
      rights.owner = status.owner;
    } else if (owner_refused) {
      rights.refusal = {kErrAccessDenied, location, OwnerRefusal(name, status, user)};
    }
  }
  return rights;
}

}  // namespace tallo
