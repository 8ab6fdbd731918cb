// What a run may make, decided from what the system says: the table of
// files, users and directories against the rights given, or the refusal.
#include "base/new_file_rights.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/accounts.h"

namespace tallo {
namespace {

// Ids no account is likely to hold: messages name them by number.
constexpr std::uint32_t kBoardUser = 61001, kOtherUser = 61002;
// The board's user has kBoardGroup as primary group and, in some cases, kSharedGroup as a
// supplementary one; kOtherGroup is never among its groups, so only root may give it.
constexpr std::uint32_t kBoardGroup = 62001, kOtherGroup = 62002, kSharedGroup = 62003;

// `mode` takes the permission, set-id and sticky bits only. S_IFREG is added here because
// WriteRefusal treats a directory without write bits differently from a file. The default
// `writable` of 0 stands for a check that passed; a refused one is given as a negative errno.
FileFacts File(std::uint32_t owner, std::uint32_t group, std::uint32_t mode, int writable = 0) {
  FileFacts facts;
  facts.status.owner = owner;
  facts.status.group = group;
  facts.status.mode = S_IFREG | mode;
  facts.writable = writable;
  return facts;
}

// started_as_root stays false, so a case about a run that root started must set it afterwards. In
// the functions tested here it changes the remedy's words, not whether a file is refused.
RunUser User(std::uint32_t uid, std::uint32_t gid, std::vector<std::uint32_t> groups = {}) {
  RunUser user;
  user.uid = uid;
  user.gid = gid;
  user.groups = std::move(groups);
  return user;
}

TEST(NewFileRights, EachNewFileKeepsTheOldOnesRightsOrTheRunIsRefused) {
  // What a plain directory gives the files of each user. A right is expected in a row only where
  // the old file differs from these: root's 0:0 against a file of 61002:62002 needs both owner and
  // group set, while a file of 61001:62001 made by its own user needs neither.
  const MadeAs board_users = {kBoardUser, kBoardGroup};
  const MadeAs roots = {0, 0};
  // The rows follow the order of checks in DecideNewFile. The group is checked before the owner,
  // so the log that differs in both is refused for its group, with the one chown 61001:62001 as
  // remedy. Mode 07664 is masked with 0777 and comes out as 0664.
  const struct {
    const char* what;
    NewFileKind kind;
    std::optional<FileFacts> old;
    MadeAs made_as;
    RunUser user;
    // The rights given: none where the system's own serve.
    std::optional<std::uint32_t> owner, group, mode;
    // This also chooses what is checked: a row with words here has its owner, group and mode
    // ignored, so those columns bind only in allowed rows.
    std::string refusal;  // the words' start, "" when allowed
  } cases[] = {
      {"a count file of the run's own", NewFileKind::kCountFile,
       File(kBoardUser, kBoardGroup, 0644), board_users, User(kBoardUser, kBoardGroup),
       std::nullopt, std::nullopt, 0644u, ""},
      {"set-id and sticky bits never handed on", NewFileKind::kBulletin,
       File(kBoardUser, kBoardGroup, 07664), board_users, User(kBoardUser, kBoardGroup),
       std::nullopt, std::nullopt, 0664u, ""},
      {"a group of the run's user that new files do not get", NewFileKind::kCountFile,
       File(kBoardUser, kSharedGroup, 0660), board_users,
       User(kBoardUser, kBoardGroup, {kSharedGroup}), std::nullopt, kSharedGroup, 0660u, ""},
      {"a group the run's user is not in", NewFileKind::kCountFile,
       File(kBoardUser, kOtherGroup, 0660), board_users, User(kBoardUser, kBoardGroup),
       std::nullopt, std::nullopt, 0660u,
       "tallo: tallo.dat: in the group 62002, which 61001 is not in: its new file could not "
       "keep that group; give tallo.dat a group of 61001's (chgrp 62001 tallo.dat)"},
      {"a group the system gives new files anyway (a DOS disk, a set-group-ID directory)",
       NewFileKind::kBulletin,
       File(kBoardUser, kOtherGroup, 0644),
       {kBoardUser, kOtherGroup},
       User(kBoardUser, kBoardGroup),
       std::nullopt,
       std::nullopt,
       0644u,
       ""},
      {"another user's file the run may write: the new one the run's user's",
       NewFileKind::kBulletin, File(kOtherUser, kBoardGroup, 0664), board_users,
       User(kBoardUser, kBoardGroup), std::nullopt, std::nullopt, 0664u, ""},
      {"root keeps every owner and group", NewFileKind::kCountFile,
       File(kOtherUser, kOtherGroup, 0640), roots, User(0, 0), kOtherUser, kOtherGroup, 0640u, ""},
      {"a new log keeps its owner", NewFileKind::kNewLog, File(kOtherUser, kBoardGroup, 0620),
       board_users, User(kBoardUser, kBoardGroup), std::nullopt, std::nullopt, 0620u,
       "tallo: callers.log: owned by 61002, not by 61001, who counts this board: its new empty "
       "log could not be given to 61002; give callers.log to 61001 (chown 61001 callers.log)"},
      {"a new log of another owner and group: one chown gives both", NewFileKind::kNewLog,
       File(kOtherUser, kOtherGroup, 0620), board_users, User(kBoardUser, kBoardGroup),
       std::nullopt, std::nullopt, 0620u,
       "tallo: callers.log: in the group 62002, which 61001 is not in: its new file could not "
       "keep that group; give callers.log to 61001 and its group (chown 61001:62001 "
       "callers.log)"},
      {"a new log of root's board, another user's", NewFileKind::kNewLog,
       File(kBoardUser, kBoardGroup, 0620), roots, User(0, 0), kBoardUser, kBoardGroup, 0620u, ""},
      {"a read-only log is set aside: the new log is renamed, never written", NewFileKind::kNewLog,
       File(kBoardUser, kBoardGroup, 0444, -EACCES), board_users, User(kBoardUser, kBoardGroup),
       std::nullopt, std::nullopt, 0444u, ""},
      {"a write-protected count file", NewFileKind::kCountFile,
       File(kBoardUser, kBoardGroup, 0444, -EACCES), board_users, User(kBoardUser, kBoardGroup),
       std::nullopt, std::nullopt, 0444u, "tallo: tallo.dat: write-protected"},
      {"write-protected, to root too", NewFileKind::kNightRecord, File(0, 0, 0444), roots,
       User(0, 0), std::nullopt, std::nullopt, 0444u, "tallo: tallo.ngt: write-protected"},
      {"another user's file the run may not write", NewFileKind::kBulletin,
       File(kOtherUser, kOtherGroup, 0644, -EACCES), board_users, User(kBoardUser, kBoardGroup),
       std::nullopt, std::nullopt, 0644u,
       "tallo: Tallo.txt: not writable by 61001 (owned by 61002)"},
      {"a check that failed otherwise", NewFileKind::kCountFile,
       File(kBoardUser, kBoardGroup, 0644, -EROFS), board_users, User(kBoardUser, kBoardGroup),
       std::nullopt, std::nullopt, 0644u, "tallo: tallo.dat: Read-only file system"},
      {"made where none stands: the system's rights", NewFileKind::kNightRecord, std::nullopt,
       board_users, User(kBoardUser, kBoardGroup), std::nullopt, std::nullopt, std::nullopt, ""},
      {"a lock file, the run's user's alone", NewFileKind::kLockFile,
       File(kOtherUser, kOtherGroup, 0666), board_users, User(kBoardUser, kBoardGroup),
       std::nullopt, std::nullopt, 0600u, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The count file and the lock file both fall through to "tallo.dat". For the lock file the
    // name has no effect, as DecideNewFile returns its 0600 before using it.
    const char* name = c.kind == NewFileKind::kNewLog        ? "callers.log"
                       : c.kind == NewFileKind::kBulletin    ? "Tallo.txt"
                       : c.kind == NewFileKind::kNightRecord ? "tallo.ngt"
                                                             : "tallo.dat";
    // 1234 is an arbitrary location, there to show that a refusal carries the caller's location
    // back.
    NewFileRights rights = DecideNewFile(c.kind, name, c.old, c.made_as, c.user, 1234);
    if (c.refusal.empty()) {
      EXPECT_EQ(rights.refusal.error, 0) << rights.refusal.words;
      // An empty optional equals only another empty one, so a right given where the system's own
      // would serve fails the row just as a wrong value does.
      EXPECT_EQ(rights.owner, c.owner);
      EXPECT_EQ(rights.group, c.group);
      EXPECT_EQ(rights.mode, c.mode);
    } else {
      // The exact code is left open because the -EROFS row gets its error from FailureForErrno,
      // while the other refusals here use kErrAccessDenied.
      EXPECT_NE(rights.refusal.error, 0);
      EXPECT_EQ(rights.refusal.location, 1234);
      // Only the start is compared, so a row may stop before the remedy, as the write-protected
      // ones do.
      EXPECT_TRUE(rights.refusal.words.starts_with(c.refusal)) << rights.refusal.words;
    }
  }
}

// Where a new file's owner and group come from, by the directory it is
// made in.
TEST(NewFileRights, FilesAreMadeAsTheSystemMakesThemInTheirDirectory) {
  // The directory's owner and group both differ from the user's, so each result shows which of the
  // two it came from.
  FileStatus dir;
  dir.owner = kOtherUser;
  dir.group = kOtherGroup;
  dir.mode = S_IFDIR | 0775;
  const RunUser user = User(kBoardUser, kBoardGroup);
  const MadeAs plain = FilesMadeAs(dir, false, user);
  EXPECT_EQ(plain.owner, kBoardUser);
  EXPECT_EQ(plain.group, kBoardGroup);
  // With the set-group-ID bit on, the group changes from 62001 to the directory's 62002.
  dir.mode |= 02000;
  EXPECT_EQ(FilesMadeAs(dir, false, user).group, kOtherGroup);
  // The bit is still set, so the group alone would not tell this case from the last; the owner,
  // now 61002 instead of 61001, does.
  const MadeAs dos = FilesMadeAs(dir, true, user);
  EXPECT_EQ(dos.owner, kOtherUser);
  EXPECT_EQ(dos.group, kOtherGroup);
  // Root passes for a group it is not in, and a supplementary group counts as much as the primary
  // one.
  EXPECT_TRUE(MayGiveGroup(User(0, 0), kOtherGroup));
  EXPECT_TRUE(MayGiveGroup(User(kBoardUser, kBoardGroup, {kSharedGroup}), kSharedGroup));
  EXPECT_FALSE(MayGiveGroup(user, kOtherGroup));
}

// A directory the run may not write, and one it may.
TEST(NewFileRights, ADirectoryIsWritableOrRefusedWithTheSystemsWords) {
  FileFacts dir = File(kOtherUser, kOtherGroup, 0755, -EACCES);
  // Replaces the regular-file type that File sets, so that IsDirectory holds for the cases below.
  dir.status.mode = S_IFDIR | 0755;
  // The -EACCES leads to the "not writable" words. Since root did not start this run and 61002
  // owns the directory, the remedy is to count as that owner, not a chown.
  RunFailure refusal = WriteRefusal("/srv/bbs", dir, User(kBoardUser, kBoardGroup), 1172);
  EXPECT_EQ(refusal.error, 75);
  EXPECT_EQ(refusal.words,
            "tallo: /srv/bbs: not writable by 61001 (owned by 61002); count the board as 61002, "
            "whose it is");
  dir.writable = 0;
  EXPECT_EQ(WriteRefusal("/srv/bbs", dir, User(kBoardUser, kBoardGroup), 1172).error, 0);
  dir.status.mode = S_IFDIR | 0555;  // root may write a directory without write bits
  // For a directory a passed check is enough. A regular file with the same facts would be refused
  // as write-protected, as root's 0444 night record is in the table above.
  EXPECT_EQ(WriteRefusal("/srv/bbs", dir, User(0, 0), 1172).error, 0);
}

// The remedy of a file the run may not write lets the run's user write it
// and no one else: the owner's write bit, or the file given to the user root
// started the run as.
TEST(NewFileRights, ANotWritableFileIsMendedForTheRunsUserAlone) {
  // The same ids as a run started by the board's user itself; only the flag differs, and it turns
  // "count the board as 61002" into a chown to 61001.
  RunUser as_board = User(kBoardUser, kBoardGroup);
  as_board.started_as_root = true;
  // Mode 0464 lacks the owner's write bit but has the group's, so it is not write-protected and
  // reaches NotWritableRemedy, which adds "&& chmod u+w" when the file changes hands. Mode 0444
  // has no write bit at all, so WriteRefusal words the remedy itself for a file of another owner.
  const struct {
    FileFacts file;
    RunUser user;
    std::string remedy;
  } cases[] = {
      {File(kBoardUser, kBoardGroup, 0464, -EACCES), User(kBoardUser, kBoardGroup),
       "; give its owner the write back (chmod u+w tallo.dat)"},
      {File(kOtherUser, kBoardGroup, 0644, -EACCES), as_board,
       "; give tallo.dat to 61001, who counts this board (chown 61001 tallo.dat)"},
      {File(kOtherUser, kBoardGroup, 0464, -EACCES), as_board,
       "; give tallo.dat to 61001, who counts this board (chown 61001 tallo.dat && chmod u+w "
       "tallo.dat)"},
      {File(kOtherUser, kBoardGroup, 0644, -EACCES), User(kBoardUser, kBoardGroup),
       "; count the board as 61002, whose it is"},
      {File(kOtherUser, kBoardGroup, 0444, -EACCES), as_board,
       ": write-protected, and owned by 61002: give it to 61001, who counts this board, with the "
       "write (chown 61001 tallo.dat && chmod u+w tallo.dat)"},
      {File(kOtherUser, kBoardGroup, 0444, -EACCES), User(kBoardUser, kBoardGroup),
       ": write-protected, and owned by 61002: count the board as 61002, whose it is, once it has "
       "the write back (chmod u+w tallo.dat)"},
  };
  for (const auto& c : cases) {
    const RunFailure refusal = WriteRefusal("tallo.dat", c.file, c.user, 1172);
    EXPECT_EQ(refusal.error, 75);
    // Compares the end, where the remedy stands. The whole remedy is matched, so an extra command
    // after the chown would fail the row.
    EXPECT_TRUE(refusal.words.ends_with(c.remedy)) << refusal.words;
  }
}

}  // namespace
}  // namespace tallo
