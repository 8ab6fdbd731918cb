// The guard's rules, case by case, and its walk of paths on real files:
// the links it follows and counts, the directories it judges on the way,
// and a path changed under it.
#include "base/path_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/board.h"
#include "testing/failure_of.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::Call;
using testing::FailureOf;
using testing::FaultFileSystem;
using testing::TempBoard;

constexpr RunIdentity kRootInItsBoard{0, true, true};
constexpr RunIdentity kUser{4242, false, false};
constexpr RunIdentity kRootAsUser{4242, true, false};

FileStatus Entry(std::uint32_t owner, std::uint32_t group, std::uint32_t mode) {
  FileStatus status;
  status.owner = owner;
  status.group = group;
  status.mode = mode;
  return status;
}
FileStatus Dir(std::uint32_t owner, std::uint32_t group, std::uint32_t mode) {
  return Entry(owner, group, S_IFDIR | mode);
}
FileStatus Link(std::uint32_t owner) { return Entry(owner, owner, S_IFLNK | 0777); }

// The entries setfacl gives for "u:ID:PERM" on a directory of mode 07X5 (X
// the mask), with the owning group's own entry `group_perm`.
std::vector<AclEntry> Acl(std::uint16_t tag, std::uint32_t id, std::uint16_t perm,
                          std::uint16_t mask, std::uint16_t group_perm = 5) {
  return {{kAclUserObj, 7, 0},
          {tag, perm, id},
          {kAclGroupObj, group_perm, 0},
          {kAclMask, mask, 0},
          {kAclOther, 5, 0}};
}

TEST(JudgeDirectory, ARunThatStaysRootWritesWhereRootAloneMay) {
  struct {
    const char* what;
    FileStatus dir;
    std::vector<AclEntry> acl;
    RunIdentity identity;
    int error;
    const char* words;  // a part of the refusal's words
  } cases[] = {
      {"root's, 0755", Dir(0, 0, 0755), {}, kRootInItsBoard, 0, ""},
      {"root's, root's group may write", Dir(0, 0, 0775), {}, kRootInItsBoard, 0, ""},
      {"a user's", Dir(4242, 4343, 0755), {}, kRootInItsBoard, 75, "d: owned by user 4242; "},
      {"others may write", Dir(0, 0, 0757), {}, kRootInItsBoard, 75, "d: writable by others"},
      {"sticky and all may write", Dir(0, 0, 01777), {}, kRootInItsBoard, 75, "by others"},
      {"another group may write", Dir(0, 4343, 0775), {}, kRootInItsBoard, 75, "by group 4343"},
      {"an ACL lets a user write", Dir(0, 0, 0775), Acl(kAclUser, 4242, 7, 7), kRootInItsBoard, 75,
       "d: writable by user 4242 through its access ACL (getfacl shows it); a run as root"},
      {"an ACL lets a group write", Dir(0, 0, 0775), Acl(kAclGroup, 4343, 6, 7), kRootInItsBoard,
       75, "writable by group 4343 through its access ACL"},
      {"an ACL's write taken by its mask", Dir(0, 0, 0755), Acl(kAclUser, 4242, 7, 5),
       kRootInItsBoard, 0, ""},
      {"an ACL entry of root's", Dir(0, 0, 0775), Acl(kAclUser, 0, 7, 7), kRootInItsBoard, 0, ""},
      {"an ACL's mask as the group bits, the group's own entry without write", Dir(0, 4343, 0775),
       Acl(kAclUser, 0, 7, 7, 5), kRootInItsBoard, 0, ""},
      {"an ACL's group entry with write", Dir(0, 4343, 0775), Acl(kAclUser, 0, 7, 7, 7),
       kRootInItsBoard, 75, "writable by group 4343"},
      {"a user's run where its user may write", Dir(4243, 4343, 0777), Acl(kAclUser, 4244, 7, 7),
       kUser, 0, ""},
      {"root acting as the board's user", Dir(4243, 0, 0777), {}, kRootAsUser, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Verdict verdict = JudgeDirectory(c.dir, c.acl, c.identity, "d");
    EXPECT_EQ(verdict.error, c.error);
    EXPECT_NE(verdict.words.find(c.words), std::string::npos) << verdict.words;
    if (c.error != 0) {
      EXPECT_EQ(verdict.words.rfind("tallo: d: ", 0), 0u) << verdict.words;
    }
  }
}

// A directory on the path of a board of root's: one that root alone may
// write, or a sticky one of root's whose entry on the path is root's, lets
// the run that stays root go on; any other, a user's above all, is refused
// with who may write it. Other runs go along any path.
TEST(JudgePathDirectory, ARunThatStaysRootGoesOnlyAlongAPathRootAloneMayChange) {
  const FileStatus roots = Dir(0, 0, 0700);
  const FileStatus users = Dir(4242, 4343, 0755);
  struct {
    const char* what;
    FileStatus dir;
    std::vector<AclEntry> acl;
    FileStatus next;
    RunIdentity identity;
    int error;
    const char* words;
  } cases[] = {
      {"root's, 0755", Dir(0, 0, 0755), {}, roots, kRootInItsBoard, 0, ""},
      {"root's, to a user's directory", Dir(0, 0, 0755), {}, users, kRootInItsBoard, 0, ""},
      {"a user's, to root's directory",
       Dir(4242, 4343, 0755),
       {},
       roots,
       kRootInItsBoard,
       75,
       "p: owned by user 4242, on the way to a board of root's"},
      {"sticky, all may write, to root's", Dir(0, 0, 01777), {}, roots, kRootInItsBoard, 0, ""},
      {"sticky, all may write, to root's link",
       Dir(0, 0, 01777),
       {},
       Link(0),
       kRootInItsBoard,
       0,
       ""},
      {"sticky, all may write, to a user's",
       Dir(0, 0, 01777),
       {},
       users,
       kRootInItsBoard,
       75,
       "p: writable by others, on the way"},
      {"sticky, but a user's own",
       Dir(4242, 0, 01777),
       {},
       roots,
       kRootInItsBoard,
       75,
       "p: owned by user 4242"},
      {"others may write, not sticky",
       Dir(0, 0, 0777),
       {},
       roots,
       kRootInItsBoard,
       75,
       "writable by others"},
      {"another group may write",
       Dir(0, 4343, 0775),
       {},
       roots,
       kRootInItsBoard,
       75,
       "writable by group 4343"},
      {"an ACL lets a user write", Dir(0, 0, 0775), Acl(kAclUser, 4242, 7, 7), roots,
       kRootInItsBoard, 75, "writable by user 4242 through its access ACL"},
      {"an ACL's write taken by its mask", Dir(0, 0, 0755), Acl(kAclUser, 4242, 7, 5), roots,
       kRootInItsBoard, 0, ""},
      {"a user's, for root acting as a user", Dir(4242, 4343, 0755), {}, roots, kRootAsUser, 0, ""},
      {"a user's, for a user", Dir(4243, 4343, 0777), {}, roots, kUser, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Verdict verdict = JudgePathDirectory(c.dir, c.acl, c.next, c.identity, "p");
    EXPECT_EQ(verdict.error, c.error);
    EXPECT_NE(verdict.words.find(c.words), std::string::npos) << verdict.words;
    if (c.error != 0) {
      EXPECT_EQ(verdict.words.rfind("tallo: p: ", 0), 0u) << verdict.words;
    }
  }
}

// Each refusal ends with the command after which root alone may change the
// directory, the name as a shell takes it; none gives anyone a right, and a
// sticky directory keeps the write its users share.
TEST(JudgePathDirectory, EachRefusalEndsWithTheCommandThatLeavesItToRootAlone) {
  const FileStatus roots = Dir(0, 0, 0700);
  std::vector<AclEntry> two_named = Acl(kAclUser, 4242, 7, 7);
  two_named.push_back({kAclGroup, 6, 4343});
  const struct {
    const char* what;
    FileStatus dir;
    std::vector<AclEntry> acl;
    FileStatus next;
    std::string shown;
    std::string remedy;
  } cases[] = {
      {"a user's, all may write",
       Dir(4242, 4343, 0777),
       {},
       roots,
       "p",
       "(chown root p && chmod go-w p)"},
      {"another group may write", Dir(0, 4343, 0775), {}, roots, "p", "(chmod g-w p)"},
      {"a user's and a group's ACL entries", Dir(0, 0, 0775), two_named, roots, "p",
       "(setfacl -x u:4242,g:4343 p)"},
      {"the owning group's ACL entry writes", Dir(0, 4343, 0775), Acl(kAclUser, 4242, 7, 7, 7),
       roots, "p", "(chmod g-w p)"},
      {"sticky, a user's own", Dir(4242, 0, 01777), {}, roots, "p", "(chown root p)"},
      {"sticky, root's, to a user's",
       Dir(0, 0, 01777),
       {},
       Dir(4242, 4343, 0755),
       "p",
       "(give its entry on the way to root (chown root))"},
      {"a name a shell would split",
       Dir(0, 0, 0777),
       {},
       roots,
       "/srv/my bbs's",
       "(chmod o-w '/srv/my bbs'\\''s')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Verdict verdict = JudgePathDirectory(c.dir, c.acl, c.next, kRootInItsBoard, c.shown);
    EXPECT_EQ(verdict.error, 75);
    EXPECT_TRUE(verdict.words.ends_with(c.remedy)) << verdict.words;
  }
}

// A default ACL of the directory a run that stays root makes files in:
// refused where it would let a user, a group or others write them.
TEST(JudgeDefaultAcl, ARunThatStaysRootMakesNoFileOthersMayWrite) {
  const std::vector<AclEntry> others_write = {
      {kAclUserObj, 7, 0}, {kAclGroupObj, 5, 0}, {kAclOther, 7, 0}};
  struct {
    const char* what;
    FileStatus dir;
    std::vector<AclEntry> acl;
    RunIdentity identity;
    int error;
    const char* words;
  } cases[] = {
      {"none", Dir(0, 0, 0755), {}, kRootInItsBoard, 0, ""},
      {"a user may write", Dir(0, 0, 0755), Acl(kAclUser, 4242, 7, 7), kRootInItsBoard, 75,
       "d: its default ACL lets user 4242 write the files made here (getfacl shows it)"},
      {"a group may write", Dir(0, 0, 0755), Acl(kAclGroup, 4343, 6, 7), kRootInItsBoard, 75,
       "lets group 4343 write"},
      {"a group may write: the mask's write taken", Dir(0, 0, 0755), Acl(kAclGroup, 4343, 6, 7),
       kRootInItsBoard, 75, "(setfacl -d -m m::rx d)"},
      {"others may write", Dir(0, 0, 0755), others_write, kRootInItsBoard, 75, "lets others write"},
      {"others may write: others' write taken", Dir(0, 0, 0755), others_write, kRootInItsBoard, 75,
       "(setfacl -d -m o::rx,m::rx d)"},
      {"a user's write taken by the mask", Dir(0, 0, 0755), Acl(kAclUser, 4242, 7, 5),
       kRootInItsBoard, 0, ""},
      {"a user may read", Dir(0, 0, 0755), Acl(kAclUser, 4242, 4, 7), kRootInItsBoard, 0, ""},
      {"root's group may write", Dir(0, 4343, 0755), Acl(kAclUser, 0, 7, 7, 7), kRootInItsBoard, 0,
       ""},
      {"the directory's group, handed on, may write", Dir(0, 4343, 02755),
       Acl(kAclUser, 0, 7, 7, 7), kRootInItsBoard, 75, "lets group 4343 write"},
      {"a user's run", Dir(4242, 4343, 0755), Acl(kAclUser, 4244, 7, 7), kUser, 0, ""},
      {"root acting as a user", Dir(4242, 4343, 0755), others_write, kRootAsUser, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Verdict verdict = JudgeDefaultAcl(c.dir, c.acl, c.identity, "d");
    EXPECT_EQ(verdict.error, c.error);
    EXPECT_NE(verdict.words.find(c.words), std::string::npos) << verdict.words;
  }
}

TEST(JudgeLink, LinksAreFollowedAsTheKernelWouldAndAsRootOnlyRootsOrTheUsers) {
  struct {
    const char* what;
    FileStatus link;
    FileStatus dir;
    RunIdentity identity;
    int error;
    const char* words;
  } cases[] = {
      {"another's link where it is not sticky", Link(4243), Dir(4243, 4343, 0755), kUser, 0, ""},
      {"another's link in a sticky directory all may write", Link(4243), Dir(0, 0, 01777), kUser,
       64, "l: a symbolic link of user 4243 in a sticky directory all may write, not followed"},
      {"another's link in a sticky directory only its group may write", Link(4243),
       Dir(0, 4343, 01775), kUser, 0, ""},
      {"one's own link in a sticky directory", Link(4242), Dir(0, 0, 01777), kUser, 0, ""},
      {"the sticky directory's owner's link", Link(4244), Dir(4244, 0, 01777), kUser, 0, ""},
      {"root's link, for root acting as a user", Link(0), Dir(4242, 4343, 0755), kRootAsUser, 0,
       ""},
      {"the user's link, for root acting as that user", Link(4242), Dir(4242, 4343, 0755),
       kRootAsUser, 0, ""},
      {"another's link, for root acting as a user", Link(4243), Dir(4243, 4343, 0755), kRootAsUser,
       64, "l: a symbolic link of user 4243, which a run started as root does not"},
      {"a user's link, for root in its board", Link(4242), Dir(0, 0, 0755), kRootInItsBoard, 64,
       "which a run started as root does not follow"},
      {"root's link, for root in its board", Link(0), Dir(0, 0, 0755), kRootInItsBoard, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Verdict verdict = JudgeLink(c.link, c.dir, c.identity, "l");
    EXPECT_EQ(verdict.error, c.error);
    EXPECT_NE(verdict.words.find(c.words), std::string::npos) << verdict.words;
  }
}

TEST(ParseAccessAcl, ReadsTheStoredEntriesAndRefusesWhatIsNoAcl) {
  const std::string stored(
      "\x02\0\0\0"
      "\x01\0\x07\0\xff\xff\xff\xff"
      "\x02\0\x06\0\x92\x10\0\0",
      20);
  std::vector<AclEntry> entries;
  ASSERT_TRUE(ParseAccessAcl(stored, &entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].tag, kAclUser);
  EXPECT_EQ(entries[1].perm, 6);
  EXPECT_EQ(entries[1].id, 4242u);
  for (const std::string& bad :
       {std::string(), std::string("\x01\0\0\0", 4), stored.substr(0, 19)}) {
    EXPECT_FALSE(ParseAccessAcl(bad, &entries)) << bad.size();
  }
}

// The real file system, each file shown as root's: a test run as any user
// can then try the rules of a run that stays root on files of its own.
// With `acl` set, every file's access ACL is shown as those bytes.
class AsRootsFiles final : public FaultFileSystem {
 public:
  AsRootsFiles() : FaultFileSystem(PosixFileSystem()) {}
  int Status(int fd, FileStatus* status) override {
    return Root(FaultFileSystem::Status(fd, status), status);
  }
  int StatusAt(int dir, const std::string& name, FileStatus* status) override {
    return Root(FaultFileSystem::StatusAt(dir, name, status), status);
  }
  int ReadAccessAcl(int fd, std::string* bytes) override {
    if (!acl) return FaultFileSystem::ReadAccessAcl(fd, bytes);
    *bytes = *acl;
    return 0;
  }
  std::optional<std::string> acl;

 private:
  static int Root(int rc, FileStatus* status) {
    status->owner = 0;
    status->group = 0;
    return rc;
  }
};

class GuardedWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = fs_.OpenDirectory(kWorkingDirectory, scratch_.dir());
    ASSERT_GE(start_, 0);
  }
  void TearDown() override { ::close(start_); }
  void MakeDir(const std::string& name, mode_t mode = 0755) {
    ASSERT_EQ(::mkdir(scratch_.Path(name).c_str(), 0700), 0) << name;
    ASSERT_EQ(::chmod(scratch_.Path(name).c_str(), mode), 0) << name;
  }
  void MakeLink(const std::string& name, const std::string& target) {
    ASSERT_EQ(::symlink(target.c_str(), scratch_.Path(name).c_str()), 0) << name;
  }
  // The bulletin-like path `dir`/`entry` walked and its last name's links
  // followed as `identity`: the failure, and where it ended.
  RunFailure Walk(const std::string& dir, std::string& entry, std::string& dir_shown,
                  const RunIdentity& identity, FileStatus* reached = nullptr) {
    return FailureOf([&] {
      GuardedWalk walk(fs_, identity, 7);
      OpenFile directory;
      directory.fd = walk.OpenDirectory(start_, dir, "");
      dir_shown = dir;
      walk.FollowLinks(directory, entry, dir + "/" + entry, dir_shown);
      if (reached != nullptr) {
        ASSERT_EQ(fs_.Status(directory.fd, reached), 0);
      }
      ::close(directory.fd);
    });
  }

  AsRootsFiles fs_;
  TempBoard scratch_;
  int start_ = -1;
};

// One count for the whole path: the directories' links, the last name's and
// those of the directories its links lead through, 40 followed and 41
// refused, as the system counts them.
TEST_F(GuardedWalkTest, LinksAreCountedOverTheWholePath) {
  struct {
    int dir_links;
    int file_links;
    int target_dir_links;  // in the last file link's target
    int error;
  } cases[] = {{20, 20, 0, 0}, {20, 21, 0, 51}, {0, 40, 0, 0},    {40, 1, 0, 51}, {41, 0, 0, 51},
               {1, 39, 0, 0},  {10, 10, 20, 0}, {10, 10, 21, 51}, {0, 1, 40, 51}, {0, 1, 39, 0}};
  MakeDir("real");
  scratch_.Write("real/file", "x");
  for (const auto& c : cases) {
    const std::string tag = std::to_string(c.dir_links) + "-" + std::to_string(c.file_links) + "-" +
                            std::to_string(c.target_dir_links);
    SCOPED_TRACE(tag);
    auto dir_chain = [&](const std::string& prefix, int links) {
      std::string dir = "real";
      for (int i = links; i >= 1; --i) {
        std::string name = prefix + tag + "-" + std::to_string(i);
        MakeLink(name, dir);
        dir = name;
      }
      return dir;
    };
    std::string dir = dir_chain("d", c.dir_links);
    std::string entry =
        c.target_dir_links == 0 ? "file" : "../" + dir_chain("t", c.target_dir_links) + "/file";
    for (int i = c.file_links; i >= 1; --i) {
      std::string name = "f" + tag + "-" + std::to_string(i);
      MakeLink("real/" + name, entry);
      entry = name;
    }
    std::string dir_shown;
    RunFailure failure = Walk(dir, entry, dir_shown, kUser);
    EXPECT_EQ(failure.error, c.error) << failure.words;
    if (c.error == 0) {
      EXPECT_EQ(entry, "file");
    }
    if (c.error != 0) {
      EXPECT_NE(failure.words.find("Too many levels of symbolic links"), std::string::npos);
    }
  }
}

// An absolute target is walked from the root, wherever the link lies.
TEST_F(GuardedWalkTest, AnAbsoluteTargetIsWalkedFromTheRoot) {
  MakeDir("board");
  MakeDir("www");
  MakeDir("www/pub");
  MakeDir("board/www");  // what a walk from the link's directory would reach
  MakeDir("board/www/pub");
  MakeLink("board/pub", scratch_.Path("www/pub"));
  MakeLink("board/BLT.TXT", scratch_.Path("www/pub/BLT.TXT"));
  struct stat pub;
  ASSERT_EQ(::stat(scratch_.Path("www/pub").c_str(), &pub), 0);
  for (const char* dir : {"board/pub", "board"}) {
    SCOPED_TRACE(dir);
    std::string entry = std::string(dir) == "board" ? "BLT.TXT" : "x";
    std::string dir_shown;
    FileStatus reached;
    RunFailure failure = Walk(dir, entry, dir_shown, kRootInItsBoard, &reached);
    ASSERT_EQ(failure.error, 0) << failure.words;
    EXPECT_EQ(reached.inode, pub.st_ino);
    if (std::string(dir) == "board") {
      EXPECT_EQ(entry, "BLT.TXT");
      EXPECT_EQ(dir_shown, scratch_.Path("www/pub"));
    }
  }
}

// A run that stays root follows a link only in a directory where root alone
// may write: the link's own directory is judged, on the way and at the end.
TEST_F(GuardedWalkTest, TheDirectoryOfEveryLinkFollowedIsJudged) {
  MakeDir("pub");
  for (mode_t mode : {0755, 0777}) {
    SCOPED_TRACE(mode);
    const std::string w = "w" + std::to_string(mode);
    MakeDir(w, mode);
    MakeLink(w + "/pub", "../pub");
    MakeLink(w + "/BLT.TXT", "../pub/BLT.TXT");
    for (const auto& [dir, last] : {std::pair{w + "/pub", "BLT.TXT"}, std::pair{w, "BLT.TXT"}}) {
      std::string entry = last;
      std::string dir_shown;
      RunFailure failure = Walk(dir, entry, dir_shown, kRootInItsBoard);
      if (mode == 0755) {
        EXPECT_EQ(failure.error, 0) << failure.words;
        continue;
      }
      EXPECT_EQ(failure.error, 75) << dir;
      EXPECT_EQ(failure.words.rfind("tallo: " + w + ": writable by others; ", 0), 0u)
          << failure.words;
    }
  }
}

// The directory's ACL is read from the file system, and a user it lets
// write makes the directory one that root does not write in.
TEST_F(GuardedWalkTest, AnAclThatLetsAUserWriteIsRefused) {
  MakeDir("pub");
  int pub = fs_.OpenDirectory(start_, "pub");
  ASSERT_GE(pub, 0);
  EXPECT_EQ(
      FailureOf([&] { RefuseDirectoryOthersMayWrite(fs_, pub, "pub", kRootInItsBoard, 7); }).words,
      "");
  // An ACL of a form not known here may let anyone write: it is refused.
  fs_.acl = std::string("\x03\0\0\0", 4);
  RunFailure unknown =
      FailureOf([&] { RefuseDirectoryOthersMayWrite(fs_, pub, "pub", kRootInItsBoard, 7); });
  EXPECT_EQ(unknown.error, 75);
  EXPECT_EQ(unknown.words, "tallo: pub: an access ACL tallo cannot read (getfacl shows it)");
  fs_.acl.reset();
  // user::rwx, user 4242 rwx, group::r-x, mask rwx, other r-x.
  const std::string acl(
      "\x02\0\0\0"
      "\x01\0\x07\0\xff\xff\xff\xff"
      "\x02\0\x07\0\x92\x10\0\0"
      "\x04\0\x05\0\xff\xff\xff\xff"
      "\x10\0\x07\0\xff\xff\xff\xff"
      "\x20\0\x05\0\xff\xff\xff\xff",
      44);
  if (::fsetxattr(pub, "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    ::close(pub);
    GTEST_SKIP() << "this file system keeps no ACL";
  }
  RunFailure failure =
      FailureOf([&] { RefuseDirectoryOthersMayWrite(fs_, pub, "pub", kRootInItsBoard, 7); });
  EXPECT_EQ(failure.error, 75);
  EXPECT_NE(failure.words.find("pub: writable by user 4242 through its access ACL"),
            std::string::npos)
      << failure.words;
  // A look that fails is the run's failure, never a directory passed.
  fs_.FailAt(Call::kIdentify, fs_.Calls(Call::kIdentify) + 2, EIO);
  EXPECT_EQ(
      testing::ErrorOf([&] { RefuseDirectoryOthersMayWrite(fs_, pub, "pub", kRootInItsBoard, 7); }),
      57);
  ::close(pub);
}

// The last directory of a path is shown to the caller, links followed, before
// it is entered, and the walk goes on as whom the caller says.
TEST_F(GuardedWalkTest, TheLastDirectoryIsLookedAtBeforeItIsEntered) {
  MakeDir("board");
  MakeLink("to-board", "board");
  struct stat board;
  ASSERT_EQ(::stat(scratch_.Path("board").c_str(), &board), 0);
  for (const std::string& path :
       {std::string("to-board"), std::string("board/."), scratch_.Path("board")}) {
    SCOPED_TRACE(path);
    GuardedWalk walk(fs_, kRootInItsBoard, 7);
    int calls = 0;
    int fd = walk.OpenDirectory(start_, path, "", [&](const FileStatus& last) {
      ++calls;
      EXPECT_EQ(last.inode, board.st_ino);
      return kRootAsUser;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(walk.identity().uid, kRootAsUser.uid);
    FileStatus entered;
    ASSERT_EQ(fs_.Status(fd, &entered), 0);
    EXPECT_EQ(entered.inode, board.st_ino);
    ::close(fd);
  }
  int board_fd = fs_.OpenDirectory(start_, "board");
  GuardedWalk walk(fs_, kRootInItsBoard, 7);
  int fd = walk.OpenDirectory(board_fd, "", "", [&](const FileStatus& last) {
    EXPECT_EQ(last.inode, board.st_ino);
    return kRootAsUser;
  });
  EXPECT_EQ(walk.identity().uid, kRootAsUser.uid);
  ::close(fd);
  ::close(board_fd);
}

// A directory that may have gone since (a dated log's, named by the night
// record): a name that names nothing or no directory is an answer, not a
// failure; a link on the way is judged as in any walk.
TEST_F(GuardedWalkTest, ADirectoryThatIsNotThereIsAnAnswer) {
  MakeDir("old");
  MakeLink("to-old", "old");
  MakeLink("to-nothing", "gone");
  scratch_.Write("file", "x");
  const struct {
    const char* path;
    int answer;  // the descriptor's sign, or the negative errno
  } cases[] = {{"old", 0},
               {"to-old", 0},
               {"gone", -ENOENT},
               {"gone/deeper", -ENOENT},
               {"to-nothing", -ENOENT},
               {"file", -ENOTDIR},
               {"file/deeper", -ENOTDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int fd = -1;
    RunFailure failure = FailureOf(
        [&] { fd = GuardedWalk(fs_, kUser, 7).OpenDirectoryIfThere(start_, c.path, ""); });
    ASSERT_EQ(failure.error, 0) << failure.words;
    if (c.answer == 0) {
      EXPECT_GE(fd, 0);
      ::close(fd);
    } else {
      EXPECT_EQ(fd, c.answer);
    }
  }
  // A walk that must find its directory still fails where it is not.
  EXPECT_EQ(FailureOf([&] {
              ::close(GuardedWalk(fs_, kUser, 7).OpenDirectory(start_, "gone", ""));
            }).error,
            kErrPathNotFound);
}

// "board" looked at, then another directory renamed into its place before
// the open that enters it: the walk must not end in the other directory.
TEST(GuardedWalk, ADirectorySwappedInWhileBeingEnteredIsRefused) {
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "swapped" : "left alone");
    TempBoard scratch;
    ASSERT_EQ(::mkdir(scratch.Path("board").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(scratch.Path("other").c_str(), 0755), 0);
    struct stat board_before;
    ASSERT_EQ(::stat(scratch.Path("board").c_str(), &board_before), 0);
    FaultFileSystem fs(PosixFileSystem());
    int start = fs.OpenDirectory(kWorkingDirectory, scratch.dir());
    ASSERT_GE(start, 0);
    const int opens_before = fs.Calls(Call::kOpen);
    // The walk opens its start, looks at "board", then opens it.
    fs.BeforeEachCall([&](Call call) {
      if (!swapped || call != Call::kOpen || fs.Calls(Call::kOpen) != opens_before + 2) return;
      ASSERT_EQ(std::rename(scratch.Path("board").c_str(), scratch.Path("board.old").c_str()), 0);
      ASSERT_EQ(std::rename(scratch.Path("other").c_str(), scratch.Path("board").c_str()), 0);
    });
    int entered = -1;
    RunFailure failure = FailureOf([&] {
      GuardedWalk walk(fs, kRootInItsBoard, 7);
      entered = walk.OpenDirectory(start, "board", "");
    });
    if (swapped) {
      EXPECT_EQ(failure.error, kErrAccessDenied);
      EXPECT_EQ(failure.words, "tallo: board: replaced while being entered");
      EXPECT_EQ(entered, -1);
    } else {
      EXPECT_EQ(failure.error, 0) << failure.words;
      struct stat in;
      ASSERT_EQ(::fstat(entered, &in), 0);
      EXPECT_EQ(in.st_ino, board_before.st_ino);
      ::close(entered);
    }
    ::close(start);
  }
}

// Runs `swap` once, just before the first open of the file `name`.
class SwapBeforeOpen final : public FaultFileSystem {
 public:
  SwapBeforeOpen(std::string name, std::function<void()> swap)
      : FaultFileSystem(PosixFileSystem()), name_(std::move(name)), swap_(std::move(swap)) {}
  int OpenAt(int dir, const std::string& name, OpenMode mode) override {
    if (name == name_ && swap_) std::exchange(swap_, nullptr)();
    return FaultFileSystem::OpenAt(dir, name, mode);
  }

 private:
  std::string name_;
  std::function<void()> swap_;
};

// A file read through a link is opened by the name the links lead to,
// following none: a link that takes that name after the walk has looked at
// it is not followed, for it has not been judged.
TEST(GuardedWalk, TheFileReadIsOpenedFollowingNoLink) {
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "a link swapped in" : "left alone");
    TempBoard scratch;
    scratch.Write("log", "the board's");
    scratch.Write("secret", "not for the run");
    ASSERT_EQ(::symlink("log", scratch.Path("callers.log").c_str()), 0);
    SwapBeforeOpen fs("log", [&] {
      if (!swapped) return;
      ASSERT_EQ(::symlink("secret", scratch.Path("swap").c_str()), 0);
      ASSERT_EQ(std::rename(scratch.Path("swap").c_str(), scratch.Path("log").c_str()), 0);
    });
    int start = fs.OpenDirectory(kWorkingDirectory, scratch.dir());
    ASSERT_GE(start, 0);
    int fd = -1;
    RunFailure failure =
        FailureOf([&] { fd = GuardedWalk(fs, kUser, 7).OpenForReading(start, "callers.log", ""); });
    EXPECT_EQ(failure.error, 0) << failure.words;
    if (swapped) {
      EXPECT_EQ(fd, -ELOOP);
    } else {
      ASSERT_GE(fd, 0);
      char bytes[32] = {};
      EXPECT_EQ(::read(fd, bytes, sizeof bytes), 11);
      EXPECT_STREQ(bytes, "the board's");
      ::close(fd);
    }
    ::close(start);
  }
}

}  // namespace
}  // namespace tallo
