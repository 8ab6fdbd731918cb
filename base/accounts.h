// The system's user accounts behind one small interface: the run looks up
// the board's user and takes that user's identity through it, so that a test
// can give a run any account, or none, or a failing look-up, and see which
// identity it would take without becoming anyone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallo {

struct Account {
  std::string name;
  std::uint32_t group = 0;            // the primary group
  std::vector<std::uint32_t> groups;  // every group of the account, the primary among them
};

// Every call returns 0 or a negative errno; nothing throws.
class Accounts {
 public:
  virtual ~Accounts() = default;
  // The account of the user `uid`: -ENOENT when the user has none.
  virtual int Find(std::uint32_t uid, Account* account) = 0;
  // Makes the process the user `uid` with the primary group `group` and
  // exactly the supplementary groups `groups`, for good.
  virtual int Become(std::uint32_t uid, std::uint32_t group,
                     const std::vector<std::uint32_t>& groups) = 0;
};

// The accounts of the system's user database.
Accounts& SystemAccounts();

// Where messages find the names of users and groups: the system's user
// database, unless a test has put its own table in its place.
class AccountNames {
 public:
  virtual ~AccountNames() = default;
  // The name of the user `uid` (the group `gid`), or "" where it has none.
  virtual std::string UserName(std::uint32_t uid) = 0;
  virtual std::string GroupName(std::uint32_t gid) = 0;
};

// Puts `names` in the system database's place for every message of the
// process from here on; nullptr puts the system's back.
void ReplaceAccountNames(AccountNames* names);

// The user `uid` as messages name it: the account's name, or the number
// where the user has none.
std::string UserShown(std::uint32_t uid);

// The group `gid` as messages name it: the group's name, or the number
// where it has none.
std::string GroupShown(std::uint32_t gid);

// The user or the group in a phrase ("owned by bbs"): its name, or "user
// N" ("group N") where it has none.
std::string UserNamed(std::uint32_t uid);
std::string GroupNamed(std::uint32_t gid);

}  // namespace tallo
