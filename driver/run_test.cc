// Whole runs on a scratch board: files, names, the header, the counts.
#include "driver/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "testing/accounts.h"
#include "testing/board.h"
#include "testing/count_model.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::CallerRecord;
using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::FixedClock;
using testing::TempBoard;

const std::string kHeader = CountRecordBytes(1, "tallo.$$$", "01-05-1989");

std::string SampleLog() {
  return CallerRecord("  >  Logon: Sam Spade") + DownloadRecord("demo.zip") +
         DownloadRecord("Demo.Zip") + CallerRecord("  >  Message 12 read") +
         DownloadRecord("other.arc") + DownloadRecord("DEMO.ZIP");
}

TEST(Run, FirstRunInEmptyDirectoryCreatesFilesAndHeader) {
  TempBoard board;
  FixedClock clock("01-05-1989");
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  EXPECT_EQ(board.Read("callers.log"), "");
  EXPECT_EQ(board.Read("tallo.dat"), kHeader);
  EXPECT_TRUE(board.Exists("Tallo.txt"));
  EXPECT_FALSE(board.Exists("dnld.log"));
}

TEST(Run, SecondRunCountsTheLogAgainAndKeepsTheStartDate) {
  TempBoard board;
  board.Write("callers.log", SampleLog());
  FixedClock clock("01-05-1989");
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  EXPECT_EQ(board.Read("tallo.dat"), kHeader + CountRecordBytes(3, "DEMO.ZIP", "01-05-1989") +
                                         CountRecordBytes(1, "OTHER.ARC", "01-05-1989"));
  clock.Set("01-06-1989");
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  EXPECT_EQ(board.Read("tallo.dat"), kHeader + CountRecordBytes(6, "DEMO.ZIP", "01-06-1989") +
                                         CountRecordBytes(2, "OTHER.ARC", "01-06-1989"));
  EXPECT_EQ(board.Read("callers.log"), SampleLog());
}

TEST(Run, CountsMatchTheModelOnAnOddLog) {
  // Records full of markers, bytes of every value, lines off the record
  // boundary and a final part-record.
  std::string log;
  for (int i = 0; i < 256; ++i) {
    std::string name = "f" + std::string(1, static_cast<char>(i)) + ".z";
    log += CallerRecord("     File [" + name + "] do");
  }
  log += CallerRecord("     File [] do] do] do");
  log += CallerRecord("     File [ABCDEFGHIJKLM] do");
  log += " " + DownloadRecord("shifted").substr(0, 79);
  log += DownloadRecord("tail.zip").substr(0, 79);  // part-record: never read
  TempBoard board;
  board.Write("callers.log", log);
  board.Write("tallo.dat", kHeader + CountRecordBytes(4, "F\x41.Z", "01-01-1989"));
  FixedClock clock("03-03-1990");
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  auto keys = testing::DownloadKeys(log);
  EXPECT_EQ(keys.size(), 258u);
  EXPECT_EQ(board.Read("tallo.dat"),
            testing::ModelCountFile(kHeader + CountRecordBytes(4, "F\x41.Z", "01-01-1989"), keys,
                                    keys.size(), "03-03-1990"));
}

TEST(Run, BulletinNameIsTheWholeCommandTail) {
  const struct {
    std::string tail, file;
  } cases[] = {{"", "Tallo.txt"},
               {"News.txt", "News.txt"},
               {"a.txt b.txt", "a.txt b.txt"},
               {"x.txt  ", "x.txt  "}};
  for (const auto& c : cases) {
    TempBoard board;
    FixedClock clock("01-05-1989");
    ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock, c.tail), 0) << c.tail;
    EXPECT_TRUE(board.Exists(c.file)) << c.tail;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(board.dir()),
                            std::filesystem::directory_iterator()),
              4);  // with the log, the counts and the lock file
  }
}

TEST(Run, BoardCopiedFromDosIsUsedInPlace) {
  TempBoard board;
  board.Write("CALLERS.LOG", SampleLog());
  board.Write("TALLO.DAT", kHeader);
  board.Write("TALLO.TXT", "old bulletin");
  FixedClock clock("01-05-1989");
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  EXPECT_EQ(board.Read("TALLO.DAT"), kHeader + CountRecordBytes(3, "DEMO.ZIP", "01-05-1989") +
                                         CountRecordBytes(1, "OTHER.ARC", "01-05-1989"));
  EXPECT_NE(board.Read("TALLO.TXT"), "old bulletin");
  EXPECT_FALSE(board.Exists("callers.log"));
  EXPECT_FALSE(board.Exists("tallo.dat"));
  EXPECT_FALSE(board.Exists("Tallo.txt"));
}

// A run that must stop before changing anything.
struct Refusal {
  std::string tail;
  int status;
};

TEST(Run, BulletinNameOfARunFileOrAnUnusablePathIsRefused) {
  const Refusal cases[] = {
      {"tallo.dat", 64},
      {"CALLERS.LOG", 64},
      {"dnld.log", 64},
      {"no/such/dir.txt", 76},
      {"Bulletins", 75},
      // The new files' names, in any letter case.
      {".TALLO-NEW.DAT", 64},
      {".Tallo-New-0123456789ab.txt", 64},
  };
  for (const auto& c : cases) {
    TempBoard board;
    board.Write("callers.log", SampleLog());
    board.Write("tallo.dat", kHeader);
    std::filesystem::create_directory(board.Path("Bulletins"));
    FixedClock clock("01-05-1989");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock, c.tail), c.status) << c.tail;
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error " + std::to_string(c.status) + "  at pgm-ctr: "), std::string::npos)
        << err;
    EXPECT_NE(err.find("\ntallo: "), std::string::npos) << err;
    EXPECT_EQ(board.Read("callers.log"), SampleLog());
    EXPECT_EQ(board.Read("tallo.dat"), kHeader);
    EXPECT_FALSE(board.Exists("Tallo.txt"));
    // Left by the stopped run, when it got that far.
    if (board.Exists("dnld.log")) {
      EXPECT_EQ(board.Read("dnld.log"), "");
    }
  }
}

// A new file that a stopped run left is removed by the next run; one that a
// live run holds (its lock) is left to it, and so is anything of a like name
// that is not a regular file of exactly the shape runs make.
TEST(Run, OnlyStrayNewFilesOfTheRunsOwnShapeAreRemoved) {
  TempBoard board;
  board.Write("callers.log", SampleLog());
  board.Write(".tallo-new-0123456789ab.txt", "left by a killed run");
  board.Write(".TALLO-NEW-0123456789AB.DAT", "left by a killed run");
  board.Write(".TALLO-NEW-BA9876543210.TXT", "a live run's");
  const std::vector<std::string> like_named = {
      ".tallo-newsletter",           ".tallo-new.dat",
      ".tallo-new-0123456789a.txt",  ".tallo-new-0123456789abc.dat",
      ".tallo-new-0123456789ag.dat", ".tallo-new-0123456789ab.txt~",
      ".tallo-new-0123456789ab.arc", ".tallo-new_0123456789ab.txt"};
  for (const std::string& name : like_named) board.Write(name, "another user's");
  ASSERT_EQ(::mkfifo(board.Path(".tallo-new-111111111111.txt").c_str(), 0644), 0);
  std::filesystem::create_symlink("callers.log", board.Path(".tallo-new-222222222222.dat"));
  std::filesystem::create_directory(board.Path(".tallo-new-333333333333.txt"));
  int held = ::open(board.Path(".TALLO-NEW-BA9876543210.TXT").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  FixedClock clock("01-05-1989");
  // The second run changes the counts and so makes a new count file too.
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  board.Write(".TALLO-NEW-0123456789AB.DAT", "left by a killed run");
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  ::close(held);
  std::vector<std::string> left = like_named;
  left.insert(left.end(), {".TALLO-NEW-BA9876543210.TXT", ".tallo-new-111111111111.txt",
                           ".tallo-new-222222222222.dat", ".tallo-new-333333333333.txt"});
  std::sort(left.begin(), left.end());
  std::vector<std::string> found = testing::NewFilesIn(board.dir());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, left);
  for (const std::string& name : like_named) EXPECT_EQ(board.Read(name), "another user's");
}

// A stray the run may not remove (another user's, in a sticky directory) is
// left and the run goes on; any other failure to remove it fails the run.
TEST(Run, AStrayThatCannotBeRemovedIsLeftUnlessTheFailureIsTheDisks) {
  static constexpr char kStray[] = ".tallo-new-0123456789ab.txt";
  // Fails the removal of the stray alone.
  struct StrayStays final : testing::FaultFileSystem {
    StrayStays(FileSystem& real, int err) : FaultFileSystem(real), err(err) {}
    int RemoveAt(int dir, const std::string& name) override {
      return name == kStray ? -err : FaultFileSystem::RemoveAt(dir, name);
    }
    int err;
  };
  const struct {
    int err;
    int status;
  } cases[] = {{EPERM, 0}, {EACCES, 0}, {EIO, 57}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    TempBoard board;
    board.Write("callers.log", SampleLog());
    board.Write(kStray, "left by a killed run");
    StrayStays fs(PosixFileSystem(), c.err);
    FixedClock clock("01-05-1989");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(testing::RunOnBoard(fs, board, clock), c.status);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(board.Read(kStray), "left by a killed run");
    EXPECT_EQ(board.Exists("Tallo.txt"), c.status == 0);
    if (c.status != 0) {
      EXPECT_NE(err.find(std::string("tallo: ") + kStray + ": "), std::string::npos) << err;
    }
  }
}

// A replaced file's set-user-ID, set-group-ID and sticky bits are not handed
// on to the new file that replaces it; its permission bits are.
TEST(Run, NewFilesTakeTheOldFilesPermissionBitsOnly) {
  const struct {
    mode_t old_mode, new_mode;
  } cases[] = {{07777, 0777}, {06755, 0755}, {04600, 0600}, {01640, 0640}, {02604, 0604}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_mode);
    TempBoard board;
    board.Write("callers.log", SampleLog());
    board.Write("tallo.dat", kHeader);
    board.Write("Tallo.txt", "the old bulletin");
    for (const char* name : {"tallo.dat", "Tallo.txt"}) {
      ASSERT_EQ(::chmod(board.Path(name).c_str(), c.old_mode), 0);
    }
    FixedClock clock("01-05-1989");
    ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
    ASSERT_NE(board.Read("tallo.dat"), kHeader);
    for (const char* name : {"tallo.dat", "Tallo.txt"}) {
      struct stat st;
      ASSERT_EQ(::stat(board.Path(name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.new_mode) << name;
    }
  }
}

// A sparse caller log of hundreds of gigabytes: its holes hold zeros and so
// no download, and are passed over; the data around them is counted.
TEST(Run, TheHolesOfASparseLogAreNotRead) {
  constexpr off_t kLength = off_t{400} << 30;
  constexpr off_t kLastRecord = (kLength - 4096) / 80 * 80;
  TempBoard board;
  board.Write("callers.log", DownloadRecord("first.zip"));
  int fd = ::open(board.Path("callers.log").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const std::string last = DownloadRecord("last.zip");
  if (::ftruncate(fd, kLength) != 0 ||
      ::pwrite(fd, last.data(), last.size(), kLastRecord) != static_cast<ssize_t>(last.size()) ||
      ::lseek(fd, 1 << 20, SEEK_DATA) < kLength / 2) {
    ::close(fd);
    GTEST_SKIP() << "this file system keeps no sparse file of 400 GiB";
  }
  ::close(fd);
  testing::FaultFileSystem fs(PosixFileSystem());
  FixedClock clock("01-05-1989");
  EXPECT_EQ(testing::RunOnBoard(fs, board, clock), 0);
  const std::string counts = board.Read("tallo.dat");
  EXPECT_NE(counts.find("FIRST.ZIP"), std::string::npos);
  EXPECT_NE(counts.find("LAST.ZIP"), std::string::npos);
  // A read for each stretch of data and a few for the board's other files.
  EXPECT_LT(fs.Calls(testing::Call::kRead), 20);
}

TEST(Run, LogRecordsAreWholeEightyBytesOnly) {
  const struct {
    std::string tail;
    std::size_t records;
  } cases[] = {{"", 2}, {"1234567890", 2}, {"\x1A", 2}};
  for (const auto& c : cases) {
    TempBoard board;
    board.Write("callers.log", DownloadRecord("a") + DownloadRecord("a") + c.tail);
    FixedClock clock("01-05-1989");
    ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
    EXPECT_EQ(board.Read("tallo.dat"),
              CountRecordBytes(1, "tallo.$$$", "01-05-1989") +
                  CountRecordBytes(static_cast<int>(c.records), "A", "01-05-1989"));
  }
}

// Names and dates from the log and the count file reach the callers only as
// text: no escape sequence, no line end of their own; the count file keeps
// the bytes as counted.
TEST(Run, ControlBytesInNamesAndDatesShowAsQuestionMarks) {
  TempBoard board;
  const std::string hostile_name = "\x1B[2J\r\nX.ZIP";
  board.Write("callers.log", DownloadRecord(hostile_name));
  board.Write("tallo.dat", CountRecordBytes(1, "tallo.$$$",
                                            "01\x07"
                                            "05-1989"));
  FixedClock clock("02-02-1990");
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  std::string bulletin = board.Read("Tallo.txt");
  EXPECT_EQ(bulletin.size(), 1690u);
  std::size_t line_ends = 0;
  for (std::size_t at = 0; (at = bulletin.find("\r\n", at)) != std::string::npos; at += 2) {
    ++line_ends;
  }
  EXPECT_EQ(line_ends, 21u);
  std::string without_lines = bulletin.substr(2);  // the control line's 0x02 0x04
  std::erase(without_lines, '\r');
  std::erase(without_lines, '\n');
  EXPECT_TRUE(std::none_of(without_lines.begin(), without_lines.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
  EXPECT_NE(bulletin.find("From: 01?05-1989"), std::string::npos);
  EXPECT_NE(bulletin.find("?[2J??X.ZIP"), std::string::npos);
  EXPECT_EQ(board.Read("tallo.dat"), CountRecordBytes(1, "tallo.$$$",
                                                      "01\x07"
                                                      "05-1989") +
                                         CountRecordBytes(1, "\x1B[2J\r\nX.ZIP", "02-02-1990"));
}

// The start date never passes through the ranked list: the period line
// shows its bytes as the count file holds them, control bytes as "?".
TEST(Run, ThePeriodLineShowsTheStartDateAsHeldButForControlBytes) {
  const struct {
    std::string held, shown;
  } cases[] = {
      {"12\"22\"1989", "12\"22\"1989"},
      {"12\x1A"
       "22-1989",
       "12?22-1989"},
      {std::string("\0"
                   "1-22-19\x7F\xFF",
                   10),
       "?1-22-19?\xFF"},
      {"\xB0\xB1-22-1989", "\xB0\xB1-22-1989"},
  };
  for (const auto& c : cases) {
    TempBoard board;
    board.Write("tallo.dat", CountRecordBytes(1, "tallo.$$$", c.held));
    FixedClock clock("02-02-1990");
    ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
    EXPECT_EQ(board.Read("Tallo.txt").substr(4, 16), "From: " + c.shown) << c.shown;
  }
}

// The new count file and the new bulletin take the place of the old ones
// with their modes, and nothing of the run is left beside them.
TEST(Run, NewFilesKeepTheModesOfTheFilesTheyReplace) {
  TempBoard board;
  board.Write("callers.log", SampleLog());
  board.Write("tallo.dat", kHeader);
  board.Write("Tallo.txt", "old");
  ASSERT_EQ(::chmod(board.Path("tallo.dat").c_str(), 0604), 0);
  ASSERT_EQ(::chmod(board.Path("Tallo.txt").c_str(), 0640), 0);
  FixedClock clock("01-05-1989");
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  struct stat count_file, bulletin;
  ASSERT_EQ(::stat(board.Path("tallo.dat").c_str(), &count_file), 0);
  ASSERT_EQ(::stat(board.Path("Tallo.txt").c_str(), &bulletin), 0);
  EXPECT_EQ(count_file.st_mode & 07777, 0604u);
  EXPECT_EQ(bulletin.st_mode & 07777, 0640u);
  EXPECT_NE(board.Read("tallo.dat"), kHeader);
  EXPECT_NE(board.Read("Tallo.txt"), "old");
  EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
}

// A group the run may give a file (root any; another user one of its
// own): the new count file and bulletin keep the groups of the old ones.
TEST(Run, NewFilesKeepTheGroupsOfTheFilesTheyReplace) {
  gid_t other =
      testing::GroupIdsWithoutAccount(61919, 1).front();  // of no one: root alone gives it
  if (::geteuid() != 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups.resize(
        static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    auto found =
        std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
    if (found == groups.end()) GTEST_SKIP() << "no group to give a file but the run's own";
    other = *found;
  }
  TempBoard board;
  board.Write("callers.log", SampleLog());
  board.Write("tallo.dat", kHeader);
  board.Write("Tallo.txt", "old");
  for (const char* name : {"tallo.dat", "Tallo.txt"}) {
    ASSERT_EQ(::chown(board.Path(name).c_str(), static_cast<uid_t>(-1), other), 0);
  }
  FixedClock clock("01-05-1989");
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  for (const char* name : {"tallo.dat", "Tallo.txt"}) {
    struct stat st;
    ASSERT_EQ(::stat(board.Path(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, other) << name;
  }
  EXPECT_NE(board.Read("tallo.dat"), kHeader);
  EXPECT_NE(board.Read("Tallo.txt"), "old");
}

// A bulletin that is a chain of links is written where the chain ends, in
// whatever directory that is, and the links stay; a chain that loops ends
// the run and changes no count.
TEST(Run, ABulletinThatIsAChainOfLinksIsReplacedWhereTheChainEnds) {
  TempBoard board;
  board.Write("callers.log", SampleLog());
  board.Write("tallo.dat", kHeader);
  ASSERT_EQ(::mkdir(board.Path("pub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(board.Path("pub/files").c_str(), 0755), 0);
  board.Write("pub/files/top.txt", "old");
  ASSERT_EQ(::symlink("pub/news.txt", board.Path("BLT3.TXT").c_str()), 0);
  ASSERT_EQ(::symlink("files/top.txt", board.Path("pub/news.txt").c_str()), 0);
  FixedClock clock("01-05-1989");
  ASSERT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock, "BLT3.TXT"), 0);
  EXPECT_EQ(board.Read("pub/files/top.txt").size(), 1690u);
  EXPECT_EQ(std::filesystem::read_symlink(board.Path("BLT3.TXT")), "pub/news.txt");
  EXPECT_EQ(std::filesystem::read_symlink(board.Path("pub/news.txt")), "files/top.txt");
  EXPECT_EQ(testing::NewFilesIn(board.Path("pub/files")), std::vector<std::string>{});

  ASSERT_EQ(::symlink("LOOP.TXT", board.Path("LOOP.TXT").c_str()), 0);
  const std::string counts = board.Read("tallo.dat");
  ::testing::internal::CaptureStderr();
  int status = testing::RunOnBoard(PosixFileSystem(), board, clock, "LOOP.TXT");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 51);
  EXPECT_NE(err.find("tallo: LOOP.TXT: Too many levels of symbolic links"), std::string::npos)
      << err;
  EXPECT_EQ(board.Read("tallo.dat"), counts);
}

// As many links as the system follows in one path, and no more: a chain of
// 40 links to the bulletin, or to its directory, or of both together, is
// followed; of 41 refused.
TEST(Run, LinksAreFollowedFortyDeepAsTheSystemFollowsThem) {
  TempBoard board;
  board.Write("callers.log", SampleLog());
  ASSERT_EQ(::mkdir(board.Path("pub").c_str(), 0755), 0);
  board.Write("pub/top.txt", "old");
  // f1 -> f2 -> ... -> f41 -> pub/top.txt, d1 -> ... -> d41 -> pub, and in
  // pub g1 -> ... -> g21 -> top.txt.
  for (int i = 1; i <= 41; ++i) {
    const std::string next = std::to_string(i + 1);
    ASSERT_EQ(::symlink(i == 41 ? "pub/top.txt" : ("f" + next).c_str(),
                        board.Path("f" + std::to_string(i)).c_str()),
              0);
    ASSERT_EQ(::symlink(i == 41 ? "pub" : ("d" + next).c_str(),
                        board.Path("d" + std::to_string(i)).c_str()),
              0);
    if (i <= 21) {
      ASSERT_EQ(::symlink(i == 21 ? "top.txt" : ("g" + next).c_str(),
                          board.Path("pub/g" + std::to_string(i)).c_str()),
                0);
    }
  }
  FixedClock clock("01-05-1989");
  const struct {
    const char* bulletin;
    int status;
  } cases[] = {{"f2", 0},     {"f1", 51},     {"d2/top.txt", 0}, {"d1/top.txt", 51},
               {"d22/g2", 0}, {"d22/g1", 51}, {"d21/g2", 51}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bulletin);
    board.Write("pub/top.txt", "old");
    ::testing::internal::CaptureStderr();
    int status = testing::RunOnBoard(PosixFileSystem(), board, clock, c.bulletin);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << err;
    if (c.status == 0) {
      EXPECT_EQ(board.Read("pub/top.txt").size(), 1690u);
    } else {
      EXPECT_NE(err.find("Too many levels of symbolic links"), std::string::npos) << err;
      EXPECT_EQ(board.Read("pub/top.txt"), "old");
    }
  }
}

}  // namespace
}  // namespace tallo
