// Ids that no account holds, found at run time so that a host's own accounts
// never meet a test's, and a private copy of the account database that a run
// of tallo sees in place of the host's.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/accounts.h"
#include "testing/board.h"

namespace tallo::testing {

struct Launch;

// The tests' own account table: the names the messages of a test's process
// give users and groups, in place of the host's. Root's user and group, and
// the user and group the tests run as, have their names; every other id has
// no account, whoever holds it on the host, so that words a test expects of
// an id are the same on every host. The tests' main puts it in place.
class AccountTable final : public AccountNames {
 public:
  AccountTable();
  std::string UserName(std::uint32_t uid) override;
  std::string GroupName(std::uint32_t gid) override;

 private:
  std::map<std::uint32_t, std::string> users_, groups_;
};

// The one table of a test program, put in the system's place.
void UseTestAccountTable();

// Copies of the host's /etc/passwd and /etc/group in a scratch directory, to
// which a test adds accounts of its own. A run given them (ApplyTo) sees them
// bind-mounted over the real ones in a mount namespace of its own; the
// host's files are never written.
class PrivateAccounts {
 public:
  PrivateAccounts();

  void AddUser(const std::string& name, uid_t uid, gid_t group);
  void AddGroup(const std::string& name, gid_t gid, const std::vector<std::string>& members = {});

  // Makes `launch` run with these copies as its account database.
  void ApplyTo(Launch& launch) const;

  std::string passwd_path() const { return dir_.Path("passwd"); }
  std::string group_path() const { return dir_.Path("group"); }

 private:
  TempBoard dir_;
};

// Whether this process may make the mount namespace a run with private
// accounts needs: root, and not in a container that forbids it.
bool PrivateAccountsCanBeUsed();

// The first `count` user ids (group ids) from `from` on that no account
// holds on this host. Accounts added to a private copy are the first free
// ids from a start of their own, so that they meet none of these.
std::vector<uid_t> UserIdsWithoutAccount(uid_t from, std::size_t count);
std::vector<gid_t> GroupIdsWithoutAccount(gid_t from, std::size_t count);

// The ids the tests give the board's user, another local user and the
// board's group: the first free ones from 4242, from the board's user on,
// and from 4343, the same for a whole test program.
uid_t BoardUser();
uid_t OtherUser();
gid_t BoardGroup();

}  // namespace tallo::testing
