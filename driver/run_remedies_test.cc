// Each refusal about a file's owner, group or mode gives one command that
// mends it: the test runs the built program as root on a board of another
// user's, applies the command the words give, and runs again. Needs root;
// elsewhere the tests are skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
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
      {"a count file of another user's", "tallo.dat", other, testing::BoardGroup(), 0644, false,
       "chown " + user + " tallo.dat"},
      {"a count file its owner may not write, its group may", "tallo.dat", testing::BoardUser(),
       testing::BoardGroup(), 0464, false, "chmod u+w tallo.dat"},
      {"another user's count file its owner may not write", "tallo.dat", other,
       testing::BoardGroup(), 0444, false, "chown " + user + " tallo.dat && chmod u+w tallo.dat"},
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

// A board of root's whose path or directory others may change, and a board
// of a user without an account in root's group: each refusal's command,
// applied as given with the path as it was walked, lets the next run pass.
TEST(RunRemedies, EachRefusalOfARootRunsPathOrBoardGivesTheOneCommandThatMendsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  if (std::system("command -v setfacl >/dev/null") != 0) GTEST_SKIP() << "no setfacl";
  const std::string user = std::to_string(testing::BoardUser());
  const std::string other = std::to_string(testing::OtherUser());
  const struct {
    const char* what;
    std::function<void(const std::string& top, const std::string& board)> prepare;
    bool users_board;  // the board and its files of the board's user, in its group's number
    std::function<std::string(const std::string& top, const std::string& board)> remedy;
  } cases[] = {
      {"a directory on the path writable by others",
       [](const std::string& top, const std::string&) { ASSERT_EQ(::chmod(top.c_str(), 0757), 0); },
       false, [](const std::string& top, const std::string&) { return "chmod o-w " + top; }},
      {"a directory on the path writable by a group",
       [](const std::string& top, const std::string&) {
         ASSERT_EQ(::chown(top.c_str(), 0, testing::BoardGroup()), 0);
         ASSERT_EQ(::chmod(top.c_str(), 0775), 0);
       },
       false, [](const std::string& top, const std::string&) { return "chmod g-w " + top; }},
      {"a directory on the path owned by a user",
       [](const std::string& top, const std::string&) {
         ASSERT_EQ(::chown(top.c_str(), testing::BoardUser(), 0), 0);
       },
       false, [](const std::string& top, const std::string&) { return "chown root " + top; }},
      {"a sticky directory on the path, not root's",
       [](const std::string& top, const std::string&) {
         ASSERT_EQ(::chown(top.c_str(), testing::BoardUser(), 0), 0);
         ASSERT_EQ(::chmod(top.c_str(), 01777), 0);
       },
       false, [](const std::string& top, const std::string&) { return "chown root " + top; }},
      {"an ACL on the path that lets a user write",
       [&](const std::string& top, const std::string&) {
         ASSERT_EQ(std::system(("setfacl -m u:" + other + ":rwx " + top).c_str()), 0);
       },
       false,
       [&](const std::string& top, const std::string&) {
         return "setfacl -x u:" + other + " " + top;
       }},
      {"the board's directory writable by a group",
       [](const std::string&, const std::string& board) {
         ASSERT_EQ(::chown(board.c_str(), 0, testing::BoardGroup()), 0);
         ASSERT_EQ(::chmod(board.c_str(), 0775), 0);
       },
       false, [](const std::string&, const std::string& board) { return "chmod g-w " + board; }},
      {"a default ACL on the board that lets a user write its files",
       [&](const std::string&, const std::string& board) {
         ASSERT_EQ(std::system(("setfacl -d -m u:" + other + ":rwx " + board).c_str()), 0);
       },
       false,
       [](const std::string&, const std::string& board) { return "setfacl -d -m m::rx " + board; }},
      {"a default ACL on the board that lets others write its files",
       [](const std::string&, const std::string& board) {
         ASSERT_EQ(std::system(("setfacl -d -m o::rwx " + board).c_str()), 0);
       },
       false,
       [](const std::string&, const std::string& board) {
         return "setfacl -d -m o::rx,m::rx " + board;
       }},
      {"a board of a user without an account, in root's group",
       [](const std::string&, const std::string& board) {
         ASSERT_EQ(::chown(board.c_str(), testing::BoardUser(), 0), 0);
       },
       true,
       [&](const std::string&, const std::string& board) { return "chgrp " + user + " " + board; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard scratch;
    const std::string top = scratch.Path("top");
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    const std::string board = top + "/board";
    ASSERT_EQ(::mkdir(board.c_str(), 0755), 0);
    const uid_t owner = c.users_board ? testing::BoardUser() : 0;
    for (const char* name : {"callers.log", "tallo.dat"}) {
      const std::string path = board + "/" + name;
      testing::WriteFileBytes(path, std::string(name) == "callers.log"
                                        ? testing::DownloadRounds({"A.ZIP", "B.ZIP"}, 2)
                                        : "");
      ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    }
    c.prepare(top, board);
    const std::string remedy = c.remedy(top, board);
    testing::Finished refused = RunAsRootIn(board, {});
    EXPECT_EQ(refused.status, 75) << refused.errors;
    EXPECT_NE(refused.errors.find("(" + remedy + ")"), std::string::npos) << refused.errors;
    ASSERT_EQ(std::system(remedy.c_str()), 0);
    testing::Finished mended = RunAsRootIn(board, {});
    EXPECT_EQ(mended.status, 0) << mended.errors;
  }
}

}  // namespace
}  // namespace tallo
