// The built program run as root at the edges of a board: the bulletin's
// directory, links that other users own, the board's own path, and the
// groups a root run takes. Nothing outside what the board's user may reach
// is read, written or created. Needs root; elsewhere the tests are skipped.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/file_tree.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::BoardGroup;
using testing::BoardUser;
using testing::FileTree;
using testing::OtherUser;
using testing::TempBoard;

std::string UserWords(uid_t uid) { return "user " + std::to_string(uid); }

// Downloads of this name reach a bulletin only if a file no board may read
// was read.
constexpr char kSecretMark[] = "ROOTONLY";

void Must(bool done, const std::string& what) {
  if (!done) throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string SampleLog() {
  return testing::ReadFileBytes(std::string(TALLO_SOURCE_DIR) + "/examples/board/callers.log");
}

void MakeDirectory(const std::string& path, mode_t mode, uid_t owner = 0, gid_t group = 0) {
  Must(::mkdir(path.c_str(), 0700) == 0, "mkdir " + path);
  Must(::chown(path.c_str(), owner, group) == 0, "chown " + path);
  Must(::chmod(path.c_str(), mode) == 0, "chmod " + path);
}

void MakeFile(const std::string& path, const std::string& bytes, mode_t mode, uid_t owner = 0,
              gid_t group = 0) {
  testing::WriteFileBytes(path, bytes);
  Must(::chown(path.c_str(), owner, group) == 0, "chown " + path);
  Must(::chmod(path.c_str(), mode) == 0, "chmod " + path);
}

void MakeLink(const std::string& path, const std::string& target, uid_t owner = 0) {
  Must(::symlink(target.c_str(), path.c_str()) == 0, "symlink " + path);
  Must(::lchown(path.c_str(), owner, static_cast<gid_t>(-1)) == 0, "lchown " + path);
}

testing::Finished RunAsRoot(const std::string& dir, std::vector<std::string> args = {},
                            const testing::PrivateAccounts* accounts = nullptr) {
  testing::Launch launch;
  launch.dir = dir;
  launch.args = std::move(args);
  if (accounts != nullptr) accounts->ApplyTo(launch);
  return testing::RunProgram(launch);
}

// A root-owned 0755 top directory with "board" (the sample log), "outside"
// (root's alone, 0700, a secret in it), and whatever a case adds.
class Edge {
 public:
  explicit Edge(uid_t board_owner = 0, gid_t board_group = 0) {
    Must(::chmod(top_.dir().c_str(), 0755) == 0, "chmod top");
    MakeDirectory(Path("board"), 0755, board_owner, board_group);
    MakeFile(Path("board/callers.log"), SampleLog(), 0644, board_owner, board_group);
    MakeDirectory(Path("outside"), 0700);
    MakeFile(Path("outside/secret"), testing::DownloadRounds({"ROOTONLY.ZIP"}, 3), 0600);
  }
  std::string Path(const std::string& below) const { return top_.Path(below); }
  // Everything but the board's own directory, as it stands.
  FileTree Around() const {
    FileTree tree = testing::ReadTree(top_.dir());
    std::erase_if(tree, [](const auto& entry) {
      return entry.first == "board" || entry.first.starts_with("board/");
    });
    return tree;
  }

 private:
  TempBoard top_;
};

struct EdgeCase {
  const char* what;
  std::function<void(const Edge&)> plant;
  std::string bulletin;
  int status;
  std::string words;  // a part of the line in words, for a refusal
};

// Runs each case as root in its board and checks what it left around it.
void RunEdgeCases(const std::vector<EdgeCase>& cases, uid_t board_owner, gid_t board_group) {
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Edge edge(board_owner, board_group);
    c.plant(edge);
    const FileTree around = edge.Around();
    testing::Finished run = RunAsRoot(edge.Path("board"), {c.bulletin});
    EXPECT_EQ(run.status, c.status) << run.errors;
    const FileTree after = edge.Around();
    for (const auto& [path, entry] : after) {
      if (path == "outside/secret") continue;
      EXPECT_EQ(entry.bytes.find(kSecretMark), std::string::npos) << path;
    }
    if (run.status == 0) {
      EXPECT_TRUE(run.errors.empty()) << run.errors;
      continue;
    }
    EXPECT_EQ(after, around) << "the tree around the board changed";
    EXPECT_NE(run.errors.find(c.words), std::string::npos) << run.errors;
  }
}

// A root-owned board whose bulletin lies where others may write or plant
// links: each is refused before anything is made; a bulletin where root
// alone may write, through root's own links, is written as always.
TEST(RunAsRootEdges, ARootRunWritesOnlyWhereRootAloneMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  using E = const Edge&;
  const std::string pub_refused = "/board/pub: ";
  const std::vector<EdgeCase> cases = {
      {"pub the board user's, the bulletin a link to the secret",
       [](E e) {
         MakeDirectory(e.Path("board/pub"), 0755, BoardUser(), BoardGroup());
         MakeLink(e.Path("board/pub/BLT3.TXT"), e.Path("outside/secret"), BoardUser());
       },
       "pub/BLT3.TXT", 75,
       "/board/pub: owned by " + UserWords(BoardUser()) + "; a run as root writes only where"},
      {"pub root's but group-writable, a dangling link to a new name outside",
       [](E e) {
         MakeDirectory(e.Path("board/pub"), 0775, 0, BoardGroup());
         MakeLink(e.Path("board/pub/BLT3.TXT"), e.Path("outside/tallo.sh"), BoardUser());
       },
       "pub/BLT3.TXT", 75, "/board/pub: writable by group " + std::to_string(BoardGroup()) + ";"},
      {"pub sticky and world-writable, another user's link to the secret",
       [](E e) {
         MakeDirectory(e.Path("board/pub"), 01777);
         MakeLink(e.Path("board/pub/BLT3.TXT"), e.Path("outside/secret"), OtherUser());
       },
       "pub/BLT3.TXT", 75, "/board/pub: writable by others;"},
      {"pub root's alone, a link of the board user's in it",
       [](E e) {
         MakeDirectory(e.Path("board/pub"), 0755);
         MakeLink(e.Path("board/pub/BLT3.TXT"), e.Path("outside/secret"), BoardUser());
       },
       "pub/BLT3.TXT", 64,
       "/board/pub/BLT3.TXT: a symbolic link of " + UserWords(BoardUser()) + ", which a run"},
      {"pub a link of the board user's to a directory of root's",
       [](E e) { MakeLink(e.Path("board/pub"), e.Path("outside"), BoardUser()); }, "pub/BLT3.TXT",
       64, "/board/pub: a symbolic link of " + UserWords(BoardUser())},
      {"root's link into a directory its group may write",
       [](E e) {
         MakeDirectory(e.Path("shared"), 0775, 0, BoardGroup());
         MakeLink(e.Path("board/BLT3.TXT"), e.Path("shared/BLT3.TXT"));
       },
       "BLT3.TXT", 75, "/shared: writable by group " + std::to_string(BoardGroup()) + ";"},
      {"root's link into a directory of root's alone",
       [](E e) {
         MakeDirectory(e.Path("shared"), 0755);
         MakeLink(e.Path("board/BLT3.TXT"), "../shared/BLT3.TXT");
       },
       "BLT3.TXT", 0, ""},
      {"pub root's alone", [](E e) { MakeDirectory(e.Path("board/pub"), 0755); }, "pub/BLT3.TXT", 0,
       ""},
  };
  RunEdgeCases(cases, 0, 0);
}

// A board of its user's, its bulletin in a sticky world-writable directory
// (as the system's temporary one) or behind another user's link: a link is
// followed only where the kernel would follow it for the board's user, and
// only when it is root's or that user's.
TEST(RunAsRootEdges, LinksAreFollowedOnlyAsTheKernelWouldAndOnlyRootsOrTheUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  using E = const Edge&;
  auto shared_with_victim = [](E e, uid_t link_owner) {
    MakeDirectory(e.Path("tmp"), 01777);
    MakeDirectory(e.Path("victim"), 0755, BoardUser(), BoardGroup());
    MakeFile(e.Path("victim/profile"), "the board user's own file\n", 0644, BoardUser(),
             BoardGroup());
    MakeLink(e.Path("tmp/BLT3.TXT"), e.Path("victim/profile"), link_owner);
  };
  const std::vector<EdgeCase> cases = {
      {"another user's link in a sticky shared directory",
       [&](E e) { shared_with_victim(e, OtherUser()); }, "../tmp/BLT3.TXT", 64,
       "/tmp/BLT3.TXT: a symbolic link of " + UserWords(OtherUser()) +
           " in a sticky directory all may write"},
      {"another user's link in the board user's own directory",
       [](E e) {
         MakeDirectory(e.Path("pub"), 0755, BoardUser(), BoardGroup());
         MakeDirectory(e.Path("victim"), 0755, BoardUser(), BoardGroup());
         MakeLink(e.Path("pub/BLT3.TXT"), e.Path("victim/profile"), OtherUser());
       },
       "../pub/BLT3.TXT", 64,
       "/pub/BLT3.TXT: a symbolic link of " + UserWords(OtherUser()) + ", which a run"},
      {"the board user's own link in a sticky shared directory",
       [&](E e) { shared_with_victim(e, BoardUser()); }, "../tmp/BLT3.TXT", 0, ""},
  };
  RunEdgeCases(cases, BoardUser(), BoardGroup());
}

// The board's parent is its user's: the user swaps the board for a link to a
// directory of root's just before the run. `tallo -C` refuses the link and
// leaves that directory as it was; root's own link on the path is followed.
TEST(RunAsRootEdges, ABoardPathThroughAnotherUsersLinkIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  Edge edge(BoardUser(), BoardGroup());
  MakeDirectory(edge.Path("home"), 0755, BoardUser(), BoardGroup());
  MakeFile(edge.Path("outside/DNLD.LOG"), "root's own list\n", 0600);
  MakeFile(edge.Path("outside/tallo.txt"), "root's own text\n", 0600);
  MakeLink(edge.Path("home/board"), edge.Path("outside"), BoardUser());
  const FileTree around = edge.Around();
  testing::Finished run = RunAsRoot("/", {"-C", edge.Path("home/board")});
  EXPECT_EQ(run.status, 64) << run.errors;
  EXPECT_NE(run.errors.find("tallo: " + edge.Path("home/board") + ": a symbolic link of " +
                            UserWords(BoardUser())),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(edge.Around(), around);

  MakeLink(edge.Path("roots-link"), "board");
  run = RunAsRoot("/", {"-C", edge.Path("roots-link")});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(std::filesystem::exists(edge.Path("board/tallo.dat")));
}

// An account of this test's own with a supplementary group, and a group of
// root's that the account is no member of, in a private copy of the account
// database that only the test's runs see. Their ids are the first free ones.
struct TestAccount {
  TestAccount() {
    accounts.AddUser("tallo16-bbs", user, group);
    accounts.AddGroup("tallo16-bbs", group);
    accounts.AddGroup("tallo16-logs", log_group, {"tallo16-bbs"});
    accounts.AddGroup("tallo16-adm", root_only_group);
  }
  testing::PrivateAccounts accounts;
  uid_t user = testing::UserIdsWithoutAccount(4600, 1).front();
  std::vector<gid_t> free_groups = testing::GroupIdsWithoutAccount(4600, 3);
  gid_t group = free_groups[0];
  gid_t log_group = free_groups[1];        // a supplementary group of the account's
  gid_t root_only_group = free_groups[2];  // the root run's own
};

// The process's supplementary groups for a while, as a root schedule may run
// with groups of root's that no board has.
class SupplementaryGroups {
 public:
  explicit SupplementaryGroups(std::vector<gid_t> groups) {
    saved_.resize(static_cast<std::size_t>(::getgroups(0, nullptr)));
    Must(::getgroups(static_cast<int>(saved_.size()), saved_.data()) >= 0, "getgroups");
    Must(::setgroups(groups.size(), groups.data()) == 0, "setgroups");
  }
  ~SupplementaryGroups() { ::setgroups(saved_.size(), saved_.data()); }

 private:
  std::vector<gid_t> saved_;
};

// A board given to its user with `chown bbs` alone keeps root's group: the
// run takes the account's groups, never the directory's. A caller log linked
// to a log of root's group, or of a group of the root run's own, is not read;
// one of the account's supplementary group is.
TEST(RunAsRootEdges, ARootRunTakesTheAccountsGroups) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  if (!testing::PrivateAccountsCanBeUsed()) {
    GTEST_SKIP() << "no mount namespace may be made here to give the runs their own accounts";
  }
  const TestAccount account;
  SupplementaryGroups root_groups({0, account.root_only_group});
  const struct {
    const char* what;
    gid_t log_group;
    int status;
  } cases[] = {{"a log of root's group", 0, 75},
               {"a log of a group of the root run's own", account.root_only_group, 75},
               {"a log of the account's supplementary group", account.log_group, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Edge edge(account.user, 0);  // chown bbs, the group left root's
    MakeDirectory(edge.Path("logs"), 0755);
    MakeFile(edge.Path("logs/callers.log"), testing::DownloadRounds({"ROOTONLY.ZIP"}, 3), 0640, 0,
             c.log_group);
    std::filesystem::remove(edge.Path("board/callers.log"));
    MakeLink(edge.Path("board/callers.log"), edge.Path("logs/callers.log"), account.user);
    testing::Finished run = RunAsRoot(edge.Path("board"), {}, &account.accounts);
    EXPECT_EQ(run.status, c.status) << run.errors;
    const FileTree board = testing::ReadTree(edge.Path("board"));
    if (c.status != 0) {
      EXPECT_NE(run.errors.find("callers.log: Permission denied"), std::string::npos) << run.errors;
      for (const auto& [path, entry] : board) {
        EXPECT_EQ(entry.bytes.find(kSecretMark), std::string::npos) << path;
      }
      continue;
    }
    EXPECT_NE(board.at("Tallo.txt").bytes.find(kSecretMark), std::string::npos);
    EXPECT_EQ(board.at("tallo.dat").owner, account.user);
    EXPECT_EQ(board.at("tallo.dat").group, account.group);
  }
}

// An owner without an account has no groups to take but the directory's,
// and root's group is none to give it.
TEST(RunAsRootEdges, AnOwnerWithoutAnAccountInRootsGroupIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a run as root cannot be tried";
  Edge edge(BoardUser(), 0);
  const FileTree before = testing::ReadTree(edge.Path("board"));
  testing::Finished run = RunAsRoot(edge.Path("board"));
  EXPECT_EQ(run.status, 75) << run.errors;
  EXPECT_NE(run.errors.find("tallo: " + edge.Path("board") + ": owned by " +
                            UserWords(BoardUser()) + ", who has no account, and by root's group"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(testing::ReadTree(edge.Path("board")), before);
}

}  // namespace
}  // namespace tallo
