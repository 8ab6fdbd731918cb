// Free ids and the private account database for runs of tallo.
#include "testing/accounts.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "testing/mount_namespace.h"
#include "testing/tallo_process.h"

namespace tallo::testing {
namespace {

// Probes the host's account database for unused ids and supplies two replacements for that
// database. AccountTable answers name lookups inside this process, while PrivateAccounts edits
// copied passwd and group files and hands their paths to a Launch. PrivateAccountsCanBeUsed tells
// beforehand whether the mount namespace can be entered. The board's ids are searched for on first
// use and then kept in statics.
template <typename Id, typename Taken>
std::vector<Id> FreeIds(Id from, std::size_t count, Taken taken) {
  std::vector<Id> ids;
  for (Id id = from; ids.size() < count; ++id) {
    // Ids are unsigned, so stepping past the largest wraps to 0; with a `from` above 0 that drop
    // ends the search.
    if (id < from) throw std::runtime_error("no free ids left");
    if (!taken(id)) ids.push_back(id);
  }
  return ids;
}

}  // namespace

AccountTable::AccountTable() {
  users_[0] = "root";
  groups_[0] = "root";
  // The account the tests run as, which a run of tallo they start names as
  // the host does: it is the one account every test may count on.
  if (const struct passwd* self = ::getpwuid(::geteuid()); self != nullptr) {
    // The name is copied into the map, as getpwuid returns storage that a later lookup may
    // overwrite.
    users_[self->pw_uid] = self->pw_name;
  }
  if (const struct group* own = ::getgrgid(::getegid()); own != nullptr) {
    groups_[own->gr_gid] = own->gr_name;
  }
}

std::string AccountTable::UserName(std::uint32_t uid) {
  auto found = users_.find(uid);
  return found == users_.end() ? "" : found->second;
}

std::string AccountTable::GroupName(std::uint32_t gid) {
  auto found = groups_.find(gid);
  return found == groups_.end() ? "" : found->second;
}

void UseTestAccountTable() {
  static AccountTable table;
  ReplaceAccountNames(&table);
}

PrivateAccounts::PrivateAccounts() {
  WriteFileBytes(passwd_path(), ReadFileBytes("/etc/passwd"));
  WriteFileBytes(group_path(), ReadFileBytes("/etc/group"));
}

void PrivateAccounts::AddUser(const std::string& name, uid_t uid, gid_t group) {
  // The old contents are read in full before WriteFileBytes truncates the same file. Adding "ann"
  // with ids 5000 and 5001 appends a line starting "ann:x:5000:5001:".
  WriteFileBytes(passwd_path(), ReadFileBytes(passwd_path()) + name + ":x:" + std::to_string(uid) +
                                    ":" + std::to_string(group) +
                                    ":tallo test account:/nonexistent:/usr/sbin/nologin\n");
}

void PrivateAccounts::AddGroup(const std::string& name, gid_t gid,
                               const std::vector<std::string>& members) {
  std::string line = name + ":x:" + std::to_string(gid) + ":";
  // Members "a" and "b" give "a,b"; without members the last field stays empty.
  for (std::size_t i = 0; i < members.size(); ++i) line += (i == 0 ? "" : ",") + members[i];
  WriteFileBytes(group_path(), ReadFileBytes(group_path()) + line + "\n");
}

void PrivateAccounts::ApplyTo(Launch& launch) const {
  launch.passwd_file = passwd_path();
  launch.group_file = group_path();
}

bool PrivateAccountsCanBeUsed() {
  // The attempt is made in a child, so the parent keeps its own mounts whatever the outcome. A
  // child ended by a signal counts as a no.
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::_exit(EnterMountNamespaceOfItsOwn() == 0 ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uid_t> UserIdsWithoutAccount(uid_t from, std::size_t count) {
  return FreeIds(from, count, [](uid_t uid) { return ::getpwuid(uid) != nullptr; });
}

std::vector<gid_t> GroupIdsWithoutAccount(gid_t from, std::size_t count) {
  return FreeIds(from, count, [](gid_t gid) { return ::getgrgid(gid) != nullptr; });
}

uid_t BoardUser() {
  static const uid_t uid = UserIdsWithoutAccount(4242, 1).front();
  return uid;
}

uid_t OtherUser() {
  // Starting one past BoardUser keeps the two ids apart: if 4242 is taken and 4243 is free, this
  // search begins at 4244.
  static const uid_t uid = UserIdsWithoutAccount(BoardUser() + 1, 1).front();
  return uid;
}

gid_t BoardGroup() {
  static const gid_t gid = GroupIdsWithoutAccount(4343, 1).front();
  return gid;
}

}  // namespace tallo::testing
