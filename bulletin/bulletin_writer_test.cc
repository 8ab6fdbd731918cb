// The bulletin: whole runs on small boards compared with a golden file byte
// for byte, the top 30 of longer lists, and the failures of its files.
#include "bulletin/bulletin_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/failure.h"
#include "store/count_file_format.h"
#include "testing/board.h"
#include "testing/failure_of.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::Call;
using testing::CountRecordBytes;
using testing::DownloadRecord;
using testing::FaultFileSystem;
using testing::FixedClock;
using testing::TempBoard;

constexpr char kToday[] = "04-15-1991";
constexpr char kStart[] = "03-01-1989";
// The count file's first record: its date field carries the start of counting, which the bulletin
// shows after "From:".
const std::string kHeader = CountRecordBytes(kHeaderCount, kHeaderName, kStart);

std::string ReadFixture(const std::string& name) {
  // Binary mode keeps the CR LF pairs as they are, since the comparison is byte for byte.
  std::ifstream in(std::string(TALLO_SOURCE_DIR) + "/bulletin/testdata/" + name, std::ios::binary);
  // A missing fixture does not stop the test here: the function goes on to return an empty string,
  // and the comparison then fails as well.
  EXPECT_TRUE(in) << "missing fixture " << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Splits at CR LF pairs only; a lone CR or LF stays inside its line.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(bytes.substr(at, end - at));
  }
  // After the loop `at` is just past the last pair, so an unfinished last line shows up:
  // "ab\r\ncd" leaves it at 4 with a size of 6.
  EXPECT_EQ(at, bytes.size()) << "bytes after the last line end";
  return lines;
}

// Runs tallo on the board; the bulletin it leaves.
std::string RunForBulletin(const TempBoard& board) {
  FixedClock clock(kToday);
  // A failed run is reported but not fatal, so the caller still gets whatever bulletin there is to
  // compare.
  EXPECT_EQ(testing::RunOnBoard(PosixFileSystem(), board, clock), 0);
  return board.Read("Tallo.txt");
}

// A board of 17 counted files, among them a count of 10000, ties, a negative
// count and a name holding double quotes, and a caller log that counts three
// more downloads, one of a new file.
TEST(Bulletin, OfASmallBoardMatchesTheGoldenFile) {
  const struct {
    int count;
    const char* name;
    const char* date;
  } files[] = {
      {37, "DEMO.ZIP", "03-14-1989"},     {10000, "BIG.ZIP", "02-28-1991"},
      {9999, "NINES.ARC", "12-31-1990"},  {256, "A256.ZIP", "01-02-1991"},
      {255, "A255.ZIP", "01-02-1991"},    {12, "AB.ZIP", "03-20-1990"},
      {12, "AB", "03-21-1990"},           {-3, "DAMAGED.DAT", "07-04-1990"},
      {5, "SAY\"HI\".TXT", "11-11-1990"}, {44, "CAVERNS.ZIP", "03-03-1991"},
      {300, "BLOCKS.ARC", "03-01-1991"},  {1, "README.1ST", "03-02-1989"},
      {7, "TERMPRO.ZIP", "08-08-1990"},   {7, "PACKER.EXE", "08-09-1990"},
      {2, "LIST.COM", "05-05-1989"},      {3, "CHESS.EXE", "06-06-1989"},
      {20, "FONTS.LZH", "09-09-1990"},
  };
  std::string records = kHeader;
  for (const auto& file : files) records += CountRecordBytes(file.count, file.name, file.date);
  // The same bytes as this file's record in `records`, kept to look for after the run.
  const std::string quoted = CountRecordBytes(5, "SAY\"HI\".TXT", "11-11-1990");
  TempBoard board;
  board.Write("tallo.dat", records);
  // Two of the records differ only in the case of the name, and the caller record between them is
  // no download.
  board.Write("callers.log", DownloadRecord("demo.zip") + testing::CallerRecord("Logoff") +
                                 DownloadRecord("DEMO.ZIP") + DownloadRecord("newfile.txt") +
                                 DownloadRecord("termpro.zip"));
  std::string bulletin = RunForBulletin(board);
  EXPECT_EQ(bulletin, ReadFixture("small_board.txt"));
  std::vector<std::string> lines = Lines(bulletin);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[3].size(), 82u) << "the row with the count of 10000";
  EXPECT_EQ(lines[3].back(), '\xBA');
  // The bottom border's 79 characters and the title line's 66.
  EXPECT_EQ(lines[20].size(), 145u);
  // The list showed the name with apostrophes; the count file keeps its quotes.
  EXPECT_NE(board.Read("tallo.dat").find(quoted), std::string::npos);
}

TEST(Bulletin, OfANewBoardHoldsOnlyFillers) {
  TempBoard board;
  std::string bulletin = RunForBulletin(board);
  // The control line's 2 bytes, 19 lines of 79 and the last line of 145 make 1648; 21 line ends
  // add 42.
  EXPECT_EQ(bulletin.size(), 1690u);
  std::vector<std::string> lines = Lines(bulletin);
  ASSERT_EQ(lines.size(), 21u);
  // With no count file, the start date is today's. The 49 blanks are the 2 that pad a
  // ten-character date to its 12-wide field and the template's 47.
  EXPECT_EQ(lines[1], "From: " + std::string(kToday) + std::string(49, ' ') + "To: " + kToday);
  // A filler entry has "." for its name and date and 0 for its count.
  const std::string filler = "\xBA .                0  .           \xBA";
  for (int row : {3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19}) {
    EXPECT_EQ(lines[row].size(), 79u);
    // Column 5 is the border after the first rank column and column 39 the one that closes the
    // half; the second half's pair is at 44 and 78.
    EXPECT_EQ(lines[row].substr(5, 35), filler) << "row line " << row;
    EXPECT_EQ(lines[row].substr(44, 35), filler) << "row line " << row;
  }
}

// 45 counted files, counts 1 to 45: the bulletin shows 45 down to 16.
TEST(Bulletin, ShowsOnlyTheTopThirtyOfALongerList) {
  std::string records = kHeader;
  for (int count = 1; count <= 45; ++count) {
    records += CountRecordBytes(count, "F" + std::to_string(count) + ".ZIP", "02-02-1990");
  }
  TempBoard board;
  board.Write("tallo.dat", records);
  std::string bulletin = RunForBulletin(board);
  // The same size as a bulletin of fillers, since every field keeps its width as long as no count
  // exceeds four digits.
  EXPECT_EQ(bulletin.size(), 1690u);
  std::vector<std::string> lines = Lines(bulletin);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[3].substr(0, 40), "\xBA 1  \xBA F45.ZIP         45  02-02-1990  \xBA");
  // Rank 30 is the last place shown, and 45 - 30 + 1 gives the count 16. The text starts at the
  // middle border, column 39.
  EXPECT_EQ(lines[19].substr(39), "\xBA 30 \xBA F16.ZIP         16  02-02-1990  \xBA");
  EXPECT_EQ(bulletin.find("F15.ZIP"), std::string::npos);
}

// The bulletin phase alone, on a board whose ranked list is given.
int WriteBulletinWithList(const TempBoard& board, const std::string& ranked_list) {
  FileSystem& fs = PosixFileSystem();
  TextWriter list_writer;
  TextReader list = board.WriteAndReadBack("dnld.log", ranked_list, list_writer);
  TextWriter bulletin;
  // Created before the entries are read, so a failed read leaves an empty file for the caller to
  // measure.
  CreateTextFile(fs, bulletin, kWorkingDirectory, board.Path("Tallo.txt"), "Tallo.txt", 1);
  // Reading and writing share one ErrorOf, so the number returned may come from either step.
  int error = testing::ErrorOf([&] {
    TopEntries top = ReadTopEntries(fs, list);
    WriteBulletin(fs, bulletin, top, kStart, kToday);
  });
  // Reached after a failure too, because ErrorOf has caught it by then.
  CloseQuietly(fs, list_writer);
  CloseQuietly(fs, bulletin);
  return error;
}

TEST(Bulletin, NeedsThirtyEntriesBeforeItWritesAByte) {
  // One ranked-list line: the count, then the name blank-padded to 12 and the date, both in
  // quotes.
  std::string line = "3,\"A.ZIP       \",\"01-02-1990\"\r\n";
  std::string lines_29;
  for (int i = 0; i < 29; ++i) lines_29 += line;
  std::string lines_30 = lines_29 + line;
  struct Case {
    const char* what;
    const std::string* ranked_list;
    int error;
  } cases[] = {{"29 entries", &lines_29, kErrInputPastEnd}, {"30 entries", &lines_30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    EXPECT_EQ(WriteBulletinWithList(board, *c.ranked_list), c.error);
    // Zero bytes for 29 entries shows that the reading failed before even the control line was
    // written.
    EXPECT_EQ(board.Read("Tallo.txt").size(), c.error == 0 ? 1690u : 0u);
  }
}

// A board whose run writes only two text files: "dnld.log" first, then the
// bulletin. A full disk at either ends the run with error 61.
TEST(Bulletin, AFullDiskWhileWritingTheListOrTheBulletinIsError61) {
  auto prepare = [](const TempBoard& board) {
    board.Write("tallo.dat", kHeader + CountRecordBytes(2, "A.ZIP", "01-02-1990"));
    board.Write("callers.log", "");
  };
  {
    TempBoard board;
    prepare(board);
    FixedClock clock(kToday);
    FaultFileSystem fs(PosixFileSystem());
    ASSERT_EQ(testing::RunOnBoard(fs, board, clock), 0);
    // Fatal on purpose: the loop below picks its target by write number, so with another number of
    // writes it would fail the wrong file.
    ASSERT_EQ(fs.Calls(Call::kWrite), 2) << "the writes this test counts on";
  }
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth == 1 ? "dnld.log" : "the bulletin");
    // Each case gets a fresh board, so files left by the first cannot affect the second.
    TempBoard board;
    prepare(board);
    FixedClock clock(kToday);
    FaultFileSystem fs(PosixFileSystem());
    fs.FailAt(Call::kWrite, nth, ENOSPC, /*persistent=*/true);
    EXPECT_EQ(testing::RunOnBoard(fs, board, clock), kErrDiskFull);
    // Only a failure of the first write leaves the list empty; when the second fails, the list has
    // already been written and stays.
    EXPECT_EQ(board.Read("dnld.log").empty(), nth == 1);
    // Holds in both cases: a failed run leaves no bulletin under its final name.
    EXPECT_FALSE(board.Exists("Tallo.txt"));
    EXPECT_EQ(testing::NewFilesIn(board.dir()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tallo
