// The ranked list file: one line per counted file in rank order, filler
// entries up to 30 lines, and names that cannot break a line.
#include "rank/ranked_list.h"

#include <gtest/gtest.h>

#include "rank/rank_keys.h"
#include "testing/test_records.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::CountRecords;
using testing::TempBoard;

// Checks the exact bytes of the ranked list for chosen count records. RankedListOf takes records
// through loading, sorting, writing and reading back, and returns the file's text; Line and
// Fillers build the text to compare it with. The cases cover the padding, the order of equal
// counts and the replaced bytes, and a last test puts each byte value through ShownAsText alone.
constexpr char kDate[] = "05-06-1990";
const std::string kFillerLine = "0,\".           \",\".         \"\r\n";

// The ranked list file written for these file records.
std::string RankedListOf(const std::vector<std::string>& file_records) {
  TempBoard board;
  TextWriter list;
  CreateTextFile(PosixFileSystem(), list, kWorkingDirectory, board.Path("dnld.log"), "dnld.log", 1);
  std::vector<RankKey> keys = LoadRankKeys(CountRecords(file_records));
  // WriteRankedList keeps the order it is given, so the sort has to come first.
  SortRankKeys(keys);
  WriteRankedList(PosixFileSystem(), list, keys);
  std::string written = board.Read("dnld.log");
  // Read back through its own descriptor, the list gives its top 30 entries.
  TextReader reader = ReadBack(list);
  TopEntries top = ReadTopEntries(PosixFileSystem(), reader);
  // This holds with no file records too: the first entry is then a filler, whose name is also 12
  // bytes wide.
  EXPECT_EQ(top[0].name.size(), kNameWidth);
  EXPECT_NE(written.find("\"" + top[0].name + "\""), std::string::npos);
  // The reader works through the list's own descriptor, so the list is closed only after the
  // entries are read.
  CloseQuietly(PosixFileSystem(), list);
  return written;
}

std::string Line(int count, std::string name, std::string date = kDate) {
  // Pads a short name with blanks to the key's width and would cut a longer one; the date is not
  // padded, so callers pass all 10 bytes.
  name.resize(kNameWidth, ' ');
  return std::to_string(count) + ",\"" + name + "\",\"" + date + "\"\r\n";
}

std::string Fillers(int lines) {
  std::string fillers;
  for (int i = 0; i < lines; ++i) fillers += kFillerLine;
  return fillers;
}

// Starting at 100 keeps the number at three digits, so the names stay equally long and within the
// 12 bytes.
std::string FileName(int i) { return "F" + std::to_string(100 + i) + ".ZIP"; }

TEST(RankedList, HoldsEveryFileAndFillersUpToThirtyLines) {
  // 29 and 30 lie on either side of the point where fillers stop, and 45 lies well past it.
  for (int files : {0, 1, 29, 30, 45}) {
    SCOPED_TRACE(std::to_string(files) + " files");
    std::vector<std::string> records;
    std::string expected;
    for (int i = 0; i < files; ++i) {
      records.push_back(CountRecordBytes(100 + i, FileName(i), kDate));
      // Counts rise with i while the list runs from the highest down, so each new line goes in
      // front: F101.ZIP with 101 stands above F100.ZIP with 100.
      expected = Line(100 + i, FileName(i)) + expected;
    }
    // For 45 files the difference is -15, which the maximum turns into no fillers.
    expected += Fillers(std::max(0, 30 - files));
    EXPECT_EQ(RankedListOf(records), expected);
  }
}

TEST(RankedList, EqualCountsFollowTheirNames) {
  // The three names with count 7 go in as C, A, B, so keeping the input order would fail here.
  EXPECT_EQ(RankedListOf({CountRecordBytes(9, "NINE", kDate), CountRecordBytes(7, "C.ZIP", kDate),
                          CountRecordBytes(7, "A.ZIP", kDate), CountRecordBytes(7, "B.ZIP", kDate),
                          CountRecordBytes(2, "TWO", kDate)}),
            Line(9, "NINE") + Line(7, "A.ZIP") + Line(7, "B.ZIP") + Line(7, "C.ZIP") +
                Line(2, "TWO") + Fillers(25));

  // Lines 29 to 32 share one count: the two names that order first make the top 30.
  std::vector<std::string> records;
  std::string expected;
  for (int i = 0; i < 28; ++i) {
    records.push_back(CountRecordBytes(100 + i, FileName(i), kDate));
    expected = Line(100 + i, FileName(i)) + expected;
  }
  for (const char* name : {"D.ZIP", "B.ZIP", "C.ZIP", "A.ZIP"}) {
    records.push_back(CountRecordBytes(5, name, kDate));
  }
  // 28 files and these four make 32 lines, so no filler follows.
  expected += Line(5, "A.ZIP") + Line(5, "B.ZIP") + Line(5, "C.ZIP") + Line(5, "D.ZIP");
  EXPECT_EQ(RankedListOf(records), expected);
}

TEST(RankedList, QuotesEndOfFileBytesAndControlBytesCannotCutAnEntryOrReachACaller) {
  // The literals are split after \x1A because a hex escape takes in every hex digit that follows,
  // here the 1 of "1990" and the B of "B.ZIP".
  EXPECT_EQ(RankedListOf({CountRecordBytes(3, "SAY\"HI\".ZIP",
                                           "01\"02\x1A"
                                           "1990"),
                          CountRecordBytes(2,
                                           "A\x1A"
                                           "B.ZIP",
                                           kDate)}),
            Line(3, "SAY'HI'.ZIP", "01'02 1990") + Line(2, "A B.ZIP") + Fillers(28));
  // An escape sequence, a line end, a NUL and a DEL in a name or a date.
  EXPECT_EQ(RankedListOf({CountRecordBytes(4, std::string("\x1B[2J\r\nX\0\x7F.Z", 11),
                                           std::string("12\x01"
                                                       "22-2026",
                                                       10))}),
            Line(4, "?[2J??X??.Z", "12?22-2026") + Fillers(29));
}

TEST(ShownAsText, EveryControlByteIsAQuestionMarkAndOtherBytesStay) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string shown = ShownAsText(std::string(1, static_cast<char>(byte)));
    char expected = static_cast<char>(byte);
    // 0x1A is also below 0x20, so it has to be singled out before the range test.
    if (byte == 0x1A) {
      expected = ' ';
    } else if (byte < 0x20 || byte == 0x7F) {
      expected = '?';
    } else if (byte == '"') {
      expected = '\'';
    }
    EXPECT_EQ(shown, std::string(1, expected)) << "byte " << byte;
  }
}

}  // namespace
}  // namespace tallo
