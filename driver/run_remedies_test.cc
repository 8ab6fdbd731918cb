// Each refusal about a file's owner, group or mode gives one command that
// mends it: the test runs the built program as root on a board of another
// user's, applies the command the words give, and runs again. Needs root;
// elsewhere the test is skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::TempBoard;

testing::Finished RunAsRootIn(const std::string& dir, const std::vector<std::string>& args) {
  testing::Launch launch;
  launch.dir = dir;
  launch.args = args;
  return testing::RunProgram(launch);
}

TEST(RunRemedies, EachRefusalOfAnOwnerGroupOrModeGivesTheOneCommandThatMendsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no file can be given to another user";
  const std::string user = std::to_string(testing::BoardUser());
  const std::string group = std::to_string(testing::BoardGroup());
  const uid_t other = testing::OtherUser();
  const struct {
    const char* what;
    const char* file;
    uid_t owner;  // kBoardUser, or as given
    gid_t group;  // kBoardGroup, or as given
    mode_t mode;
    bool set_aside;
    std::string remedy;
  } cases[] = {
      {"a log touched by root", "callers.log", 0, 0, 0644, true,
       "chown " + user + ":" + group + " callers.log"},
      {"a log of another user's", "callers.log", other, testing::BoardGroup(), 0644, true,
       "chown " + user + " callers.log"},
      {"a log in root's group", "callers.log", testing::BoardUser(), 0, 0644, true,
       "chgrp " + group + " callers.log"},
      {"a count file in root's group", "tallo.dat", testing::BoardUser(), 0, 0644, false,
       "chgrp " + group + " tallo.dat"},
      {"a write-protected count file", "tallo.dat", testing::BoardUser(), testing::BoardGroup(),
       0444, false, "chmod u+w tallo.dat"},
      {"a lock file its owner may not open", "tallo.lck", testing::BoardUser(),
       testing::BoardGroup(), 0, false, "chmod 600 tallo.lck"},
      {"a lock file of another user's", "tallo.lck", other, testing::BoardGroup(), 0600, false,
       "rm tallo.lck"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard top;
    ASSERT_EQ(::chmod(top.dir().c_str(), 0755), 0);
    const std::string board = top.Path("board");
    ASSERT_EQ(::mkdir(board.c_str(), 0755), 0);
    for (const char* name : {"callers.log", "tallo.dat", "Tallo.txt", "tallo.lck"}) {
      const std::string path = board + "/" + name;
      if (std::string(name) == "tallo.lck" && std::string(c.file) != name) continue;
      testing::WriteFileBytes(path, std::string(name) == "callers.log"
                                        ? testing::DownloadRounds({"A.ZIP", "B.ZIP"}, 2)
                                        : "");
      const bool refused = std::string(c.file) == name;
      ASSERT_EQ(::chown(path.c_str(), refused ? c.owner : testing::BoardUser(),
                        refused ? c.group : testing::BoardGroup()),
                0);
      ASSERT_EQ(::chmod(path.c_str(), refused ? c.mode : 0644), 0);
    }
    ASSERT_EQ(::chown(board.c_str(), testing::BoardUser(), testing::BoardGroup()), 0);
    const std::vector<std::string> args =
        c.set_aside ? std::vector<std::string>{"--set-aside"} : std::vector<std::string>{};
    testing::Finished refused = RunAsRootIn(board, args);
    EXPECT_EQ(refused.status, 75) << refused.errors;
    EXPECT_NE(refused.errors.find("(" + c.remedy + ")"), std::string::npos) << refused.errors;
    ASSERT_EQ(std::system(("cd " + board + " && " + c.remedy).c_str()), 0);
    testing::Finished mended = RunAsRootIn(board, args);
    EXPECT_EQ(mended.status, 0) << mended.errors;
  }
}

}  // namespace
}  // namespace tallo
