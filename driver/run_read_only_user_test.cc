// A user who may read the board but not write it: a dry run shows its
// preview and says in one line what a run as that user would be refused,
// in the words of that run's refusal, which tell another user's file from a
// write-protected one. Needs root, to run tallo as other users with an
// account database of the test's own; elsewhere the tests are skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::TempBoard;

const std::string kCounts = testing::CountRecordBytes(1, "tallo.$$$", "01-05-1989") +
                            testing::CountRecordBytes(2, "A.ZIP", "01-05-1989");

// The board's user "bbs" owns a 0755 board of 0644 files; "sysop" has an
// account and no other part in it.
class ReadOnlyUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || !testing::PrivateAccountsCanBeUsed()) {
      GTEST_SKIP() << "needs root and a mount namespace of its own";
    }
    accounts_.AddUser("bbs", testing::BoardUser(), testing::BoardGroup());
    accounts_.AddUser("sysop", testing::OtherUser(), testing::BoardGroup());
    accounts_.AddGroup("bbs", testing::BoardGroup());
    ASSERT_EQ(::chmod(board_.dir().c_str(), 0755), 0);
    Own(".");
  }

  void Write(const std::string& name, const std::string& bytes) {
    board_.Write(name, bytes);
    ASSERT_EQ(::chmod(board_.Path(name).c_str(), 0644), 0);
    Own(name);
  }

  void Own(const std::string& name) {
    ASSERT_EQ(::chown(board_.Path(name).c_str(), testing::BoardUser(), testing::BoardGroup()), 0);
  }

  // tallo `args` as the user `uid`, with no group but the board's.
  testing::Finished RunAs(uid_t uid, std::vector<std::string> args) {
    testing::Launch launch;
    launch.dir = board_.dir();
    launch.args = std::move(args);
    launch.through = {"setpriv", "--reuid=" + std::to_string(uid),
                      "--regid=" + std::to_string(testing::BoardGroup()), "--clear-groups", "--"};
    accounts_.ApplyTo(launch);
    return testing::RunProgram(launch);
  }

  testing::PrivateAccounts accounts_;
  TempBoard board_;
};

// The dry run shows its preview and then ends as the run would, refused
// with the same status and words.
TEST_F(ReadOnlyUser, ADryRunShowsThePreviewAndEndsAsTheRunWould) {
  Write("callers.log", testing::DownloadRounds({"a.zip", "b.zip"}, 2));
  Write("tallo.dat", kCounts);
  const uid_t no_account = testing::UserIdsWithoutAccount(testing::OtherUser() + 1, 1)[0];
  const std::string stranger = std::to_string(no_account);
  const struct {
    uid_t uid;
    std::string refusal;
  } cases[] = {
      {testing::OtherUser(),
       "tallo: tallo.dat: not writable by sysop (owned by bbs); count the board as bbs, whose it "
       "is"},
      // A user without an account is named by the number.
      {no_account, "tallo: tallo.dat: not writable by " + stranger +
                       " (owned by bbs); count the board as bbs, whose it is"},
  };
  const testing::FileTree before = testing::ReadTree(board_.dir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    testing::Finished dry = RunAs(c.uid, {"-n", "BLT3.TXT"});
    EXPECT_TRUE(dry.output.starts_with("\x02\x04\r\n")) << dry.output;
    EXPECT_NE(dry.output.find("A.ZIP"), std::string::npos);

    testing::Finished run = RunAs(c.uid, {"BLT3.TXT"});
    EXPECT_EQ(run.status, 75);
    EXPECT_TRUE(run.errors.ends_with(c.refusal + "\n")) << run.errors;
    EXPECT_EQ(dry.status, run.status);
    EXPECT_EQ(dry.errors, run.errors);
    EXPECT_EQ(testing::ReadTree(board_.dir()), before);
  }
  // The board's own user runs it.
  EXPECT_EQ(RunAs(testing::BoardUser(), {"BLT3.TXT"}).status, 0);
}

// The first night, with no count file yet, it is the directory that a run
// could not write its new files in.
TEST_F(ReadOnlyUser, ABoardDirectoryThatTheUserMayNotWriteIsNamed) {
  Write("callers.log", testing::DownloadRounds({"a.zip"}, 2));
  const testing::FileTree before = testing::ReadTree(board_.dir());
  const std::string refusal =
      "tallo: " + board_.dir() +
      ": not writable by sysop (owned by bbs); count the board as bbs, whose it is";
  testing::Finished dry = RunAs(testing::OtherUser(), {"-n"});
  testing::Finished run = RunAs(testing::OtherUser(), {});
  EXPECT_EQ(run.status, 75);
  EXPECT_TRUE(run.errors.ends_with(refusal + "\n")) << run.errors;
  EXPECT_EQ(dry.status, run.status);
  EXPECT_EQ(dry.errors, run.errors);
  EXPECT_EQ(testing::ReadTree(board_.dir()), before);
}

}  // namespace
}  // namespace tallo
