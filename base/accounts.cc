// The user database and the change of identity on POSIX calls.
#include "base/accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

namespace tallo {
namespace {

// Answers account questions from the C library's user and group look-ups and carries out the
// switch to another user. Find fills an Account whose group and groups can then be handed to
// Become. The message helpers at the end go through Names(), which prefers a replacement table
// when one is set, and they fall back to the number when the name comes back empty.
class SystemUserDatabase final : public Accounts {
 public:
  int Find(std::uint32_t uid, Account* account) override {
    std::vector<char> buffer(4096);
    struct passwd entry;
    struct passwd* found = nullptr;
    int rc;
    // ERANGE means the entry's strings did not fit: the buffer doubles, 4096 to 8192 and so on,
    // and the call is repeated. The pointers in `entry` lead into `buffer`, so it must live until
    // their last use below.
    while ((rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
      buffer.resize(buffer.size() * 2);
    }
    // Some libraries say ENOENT or ESRCH for a user with no entry.
    if (found == nullptr) return rc == 0 || rc == ENOENT || rc == ESRCH ? -ENOENT : -rc;
    account->name = entry.pw_name;
    account->group = entry.pw_gid;
    std::vector<gid_t> groups(16);
    for (;;) {
      int count = static_cast<int>(groups.size());
      // `count` goes in as the room and comes out as the number of groups: an account with 20
      // fails at 16, the list grows to 20 and the second call fits.
      if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) {
        groups.resize(static_cast<std::size_t>(count));
        break;
      }
      // A failure that asks for no more room would repeat for ever, so it ends the look-up; name
      // and group are already filled in by then.
      if (static_cast<std::size_t>(count) <= groups.size()) return -EOVERFLOW;
      groups.resize(static_cast<std::size_t>(count));
    }
    account->groups.assign(groups.begin(), groups.end());
    return 0;
  }

  int Become(std::uint32_t uid, std::uint32_t group,
             const std::vector<std::uint32_t>& groups) override {
    // The groups first: once the user is taken they can no longer be set.
    const std::vector<gid_t> list(groups.begin(), groups.end());
    // The chain stops at the first failure, so errno is that call's. Nothing is rolled back: when
    // setuid fails, the new groups stay.
    if (::setgroups(list.size(), list.data()) != 0 || ::setgid(group) != 0 || ::setuid(uid) != 0) {
      return -errno;
    }
    if (::geteuid() != uid || ::getegid() != group) return -EPERM;
    return 0;
  }
};

class SystemAccountNames final : public AccountNames {
 public:
  std::string UserName(std::uint32_t uid) override {
    Account account;
    return SystemAccounts().Find(uid, &account) == 0 ? account.name : "";
  }

  std::string GroupName(std::uint32_t gid) override {
    std::vector<char> buffer(4096);
    struct group entry;
    struct group* found = nullptr;
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
      buffer.resize(buffer.size() * 2);
    }
    return found != nullptr ? std::string(found->gr_name) : "";
  }
};

AccountNames* replaced_names = nullptr;

AccountNames& Names() {
  static SystemAccountNames system;
  return replaced_names != nullptr ? *replaced_names : system;
}

}  // namespace

Accounts& SystemAccounts() {
  static SystemUserDatabase accounts;
  return accounts;
}

// Only the pointer is kept, so the caller's table must outlive its use here.
void ReplaceAccountNames(AccountNames* names) { replaced_names = names; }

std::string UserShown(std::uint32_t uid) {
  std::string name = Names().UserName(uid);
  return name.empty() ? std::to_string(uid) : name;
}

std::string GroupShown(std::uint32_t gid) {
  std::string name = Names().GroupName(gid);
  return name.empty() ? std::to_string(gid) : name;
}

std::string UserNamed(std::uint32_t uid) {
  const std::string shown = UserShown(uid);
  // A nameless uid 1000 is shown as "1000" and becomes "user 1000"; a name such as "bbs" passes
  // unchanged.
  return shown == std::to_string(uid) ? "user " + shown : shown;
}

std::string GroupNamed(std::uint32_t gid) {
  const std::string shown = GroupShown(gid);
  return shown == std::to_string(gid) ? "group " + shown : shown;
}

}  // namespace tallo
