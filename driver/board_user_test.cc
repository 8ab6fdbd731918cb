// Whom a run started as root acts as in a board, from the board's owner and
// the owner's account, and what it asks the system for to become that user.
#include "driver/board_user.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "testing/failure_of.h"

namespace tallo {
namespace {

// The choice of identity is checked first on its own, through a table of owners and look-up
// results, and then as the whole step a run as root takes, with a recorder in place of the
// system's accounts. Board makes the directory entry for both tests. The table hands the look-up's
// result straight to ChooseBoardUser, while ActAsBoard gets it from the recorder's Find. Since the
// recorder's Become changes nothing, the process is still root for each later call in the second
// test.
FileStatus Board(std::uint32_t owner, std::uint32_t group) {
  FileStatus status;
  status.owner = owner;
  status.group = group;
  // 040000 is the directory type and 0750 the permissions; neither function tested here reads the
  // mode.
  status.mode = 040750;
  return status;
}

TEST(ChooseBoardUser, TheOwnersAccountOrTheBoardsGroupAndNoneOfRootsGroups) {
  // Passed in every case, even with -ENOENT, so the empty groups expected there show that the
  // account is ignored unless the look-up gave 0.
  const Account bbs{"bbs", 4343, {4343, 20, 4400}};
  struct {
    const char* what;
    FileStatus board;
    int found;
    bool stays_root;
    std::uint32_t uid, group;
    std::vector<std::uint32_t> groups;
    int error;
  } cases[] = {
      {"root's board", Board(0, 0), 0, true, 0, 0, {}, 0},
      {"a user's board, the user's account",
       Board(4242, 0),
       0,
       false,
       4242,
       4343,
       {4343, 20, 4400},
       0},
      {"a user without an account, the board's group",
       Board(4242, 4343),
       -ENOENT,
       false,
       4242,
       4343,
       {},
       0},
      {"a user without an account and root's group",
       Board(4242, 0),
       -ENOENT,
       false,
       4242,
       0,
       {},
       75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardUser user = ChooseBoardUser(c.board, c.found, bbs, "/srv/bbs");
    EXPECT_EQ(user.refusal.error, c.error) << user.refusal.words;
    if (c.error != 0) {
      EXPECT_EQ(user.refusal.words,
                "tallo: /srv/bbs: owned by user 4242, who has no account, and by root's group; "
                "give the directory the group of its user's number, as a removed account leaves "
                "its files (chgrp 4242 /srv/bbs), or give user 4242 an account");
      // A refusal comes back with the uid already filled in, so the other fields mean nothing once
      // an error is set.
      continue;
    }
    EXPECT_EQ(user.stays_root, c.stays_root);
    EXPECT_EQ(user.uid, c.uid);
    EXPECT_EQ(user.group, c.group);
    EXPECT_EQ(user.groups, c.groups);
  }
}

// Accounts that become no one: they record what they were asked for.
class RecordedAccounts final : public Accounts {
 public:
  int find_result = 0;
  int become_result = 0;
  Account account{"bbs", 4343, {4343, 4400}};
  struct Became {
    std::uint32_t uid = 0, group = 0;
    std::vector<std::uint32_t> groups;
  };
  std::vector<Became> became;

  int Find(std::uint32_t, Account* found) override {
    if (find_result == 0) *found = account;
    return find_result;
  }
  int Become(std::uint32_t uid, std::uint32_t group,
             const std::vector<std::uint32_t>& groups) override {
    // Recorded before the result is returned, so a change that fails still leaves its entry.
    became.push_back({uid, group, groups});
    return become_result;
  }
};

// A run as root asks to become the board's user with the account's groups,
// and ends the run where the look-up or the change fails.
TEST(ActAsBoard, ARunAsRootBecomesTheBoardsUserOrEnds) {
  // Under another user ActAsBoard returns before it asks the accounts for anything.
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root takes no other identity";
  RecordedAccounts accounts;
  RunIdentity identity = ActAsBoard(accounts, Board(4242, 0), "/srv/bbs");
  EXPECT_EQ(identity.uid, 4242u);
  EXPECT_TRUE(identity.started_as_root);
  EXPECT_FALSE(identity.stays_root);
  ASSERT_EQ(accounts.became.size(), 1u);
  // The directory's group is 0 here, so 4343 can only have come from the account.
  EXPECT_EQ(accounts.became[0].group, 4343u);
  EXPECT_EQ(accounts.became[0].groups, (std::vector<std::uint32_t>{4343, 4400}));

  identity = ActAsBoard(accounts, Board(0, 0), "/srv/bbs");
  EXPECT_TRUE(identity.stays_root);
  EXPECT_EQ(accounts.became.size(), 1u) << "root's board: no change";

  // Neither 0 nor -ENOENT, so the run ends before Become is asked.
  accounts.find_result = -EIO;
  RunFailure failure = testing::FailureOf([&] { ActAsBoard(accounts, Board(4242, 0), "/b"); });
  EXPECT_EQ(failure.error, 57);
  EXPECT_EQ(failure.words, "tallo: /b: Input/output error");
  // A missing account alone does not end the run: the board's group 4343 is not root's, so it goes
  // on to Become, whose -EPERM ends it.
  accounts.find_result = -ENOENT;
  accounts.become_result = -EPERM;
  failure = testing::FailureOf([&] { ActAsBoard(accounts, Board(4242, 4343), "/b"); });
  EXPECT_EQ(failure.error, 75);
  EXPECT_EQ(accounts.became.back().groups, std::vector<std::uint32_t>{});
}

}  // namespace
}  // namespace tallo
