// The system's change of identity gives exactly the groups asked for.
#include "base/accounts.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace tallo {
namespace {

// What a child that becomes the user 61919 with the primary group 61920 and
// the groups `groups` then holds: its supplementary groups, or -1.
std::vector<gid_t> GroupsAfterBecoming(const std::vector<std::uint32_t>& groups) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::vector<gid_t> held(64);
    int count = -1;
    // Root's own groups first, as cron's root has root's group.
    const gid_t roots[] = {0, 61922};
    if (::setgroups(2, roots) == 0 && SystemAccounts().Become(61919, 61920, groups) == 0 &&
        ::geteuid() == 61919 && ::getegid() == 61920 && ::setuid(0) != 0) {
      count = ::getgroups(static_cast<int>(held.size()), held.data());
    }
    held.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
    held.insert(held.begin(), static_cast<gid_t>(count));
    ssize_t size = static_cast<ssize_t>(held.size() * sizeof(gid_t));
    ::_exit(::write(pipe_fds[1], held.data(), held.size() * sizeof(gid_t)) == size ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::vector<gid_t> held(65);
  ssize_t got = ::read(pipe_fds[0], held.data(), held.size() * sizeof(gid_t));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  held.resize(got > 0 ? static_cast<std::size_t>(got) / sizeof(gid_t) : 0);
  return held;
}

// A root process that becomes a user keeps none of its own groups: with no
// groups asked for it holds none (root's group 0 among them), and with some
// exactly those; and it cannot become root again.
TEST(SystemAccounts, BecomingAUserGivesExactlyTheGroupsAskedFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no identity can be taken";
  std::vector<gid_t> none = GroupsAfterBecoming({});
  ASSERT_FALSE(none.empty()) << "the child did not report";
  EXPECT_EQ(none, std::vector<gid_t>{0}) << "a count of 0 groups";
  std::vector<gid_t> some = GroupsAfterBecoming({61920, 61921});
  ASSERT_EQ(some.size(), 3u);
  EXPECT_EQ(some[0], 2u);
  std::sort(some.begin() + 1, some.end());
  EXPECT_EQ(some[1], 61920u);
  EXPECT_EQ(some[2], 61921u);
}

// The look-up of a user with no account says so; root's own account is found
// with its name and root's group among its groups.
TEST(SystemAccounts, FindsAnAccountOrSaysThereIsNone) {
  Account account;
  ASSERT_EQ(SystemAccounts().Find(0, &account), 0);
  EXPECT_EQ(account.name, "root");
  EXPECT_EQ(account.group, 0u);
  EXPECT_NE(std::find(account.groups.begin(), account.groups.end(), 0u), account.groups.end());
  // The first uid from 61900 without an account, looked up as the test runs.
  std::uint32_t stranger = 61900;
  while (::getpwuid(stranger) != nullptr) ++stranger;
  EXPECT_EQ(SystemAccounts().Find(stranger, &account), -ENOENT);
}

}  // namespace
}  // namespace tallo
