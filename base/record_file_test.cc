// Record files: reads past the end, writes that extend, fields.
#include "base/record_file.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "testing/board.h"
#include "testing/failure_of.h"

namespace tallo {
namespace {

using testing::TempBoard;

class RecordFileTest : public ::testing::Test {
 protected:
  void Open(std::string_view bytes, std::int64_t length = 26) {
    board_.Write("f.dat", bytes);
    OpenRecordFile(PosixFileSystem(), file_, board_.Path("f.dat"), "f.dat", length, 1);
  }
  void TearDown() override {
    if (file_.fd >= 0) PosixFileSystem().Close(file_.fd);
  }
  std::string Buffer() const { return {file_.buffer.begin(), file_.buffer.end()}; }

  TempBoard board_;
  RecordFile file_;
};

TEST_F(RecordFileTest, ReadsBeyondTheEndAsZeros) {
  Open(std::string(26, 'a') + std::string(10, 'b'));  // 36 bytes
  ReadRecord(PosixFileSystem(), file_, 2, 1);
  EXPECT_EQ(Buffer(), std::string(10, 'b') + std::string(16, '\0'));
  ReadRecord(PosixFileSystem(), file_, 3, 1);
  EXPECT_EQ(Buffer(), std::string(26, '\0'));
}

TEST_F(RecordFileTest, EmptyFileReadsRecordOneAsZeros) {
  Open("");
  ReadRecord(PosixFileSystem(), file_, 1, 1);
  EXPECT_EQ(Buffer(), std::string(26, '\0'));
}

TEST_F(RecordFileTest, WriteAfterTheLastRecordExtendsByOneRecord) {
  Open(std::string(52, 'x'));
  SetField(file_.buffer, {0, 26}, "new");
  WriteRecord(PosixFileSystem(), file_, 3, 1);
  EXPECT_EQ(FileLength(PosixFileSystem(), file_, 1), 78);
  EXPECT_EQ(board_.Read("f.dat").substr(52), "new" + std::string(23, ' '));
}

TEST_F(RecordFileTest, RecordNumberBelowOneIsErrorSixtyThree) {
  Open("");
  for (std::int64_t k : {0, -1}) {
    EXPECT_EQ(testing::ErrorOf([&] { ReadRecord(PosixFileSystem(), file_, k, 7); }), 63) << k;
  }
}

TEST_F(RecordFileTest, OpeningTwiceOrWithBadLengthFails) {
  Open("");
  EXPECT_EQ(testing::ErrorOf([&] {
              OpenRecordFile(PosixFileSystem(), file_, board_.Path("f.dat"), "f.dat", 26, 1);
            }),
            55);
  for (std::int64_t length : {0, 32736}) {
    RecordFile other;
    EXPECT_EQ(testing::ErrorOf([&] {
                OpenRecordFile(PosixFileSystem(), other, board_.Path("g.dat"), "g.dat", length, 1);
              }),
              5)
        << length;
  }
}

TEST(SetField, PadsWithBlanksAndCutsAtTheWidth) {
  const struct {
    std::string text;
    std::string field;
  } cases[] = {{"tallo.$$$", "tallo.$$$   "},
               {"ABCDEFGHIJKLM", "ABCDEFGHIJKL"},
               {"", "            "},
               {std::string("a\0b", 3), std::string("a\0b         ", 12)}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> record(16, '#');
    SetField(record, {2, 12}, c.text);
    EXPECT_EQ(FieldBytes(record, {2, 12}), c.field);
    EXPECT_EQ(record[0], '#');
    EXPECT_EQ(record[14], '#');
  }
}

}  // namespace
}  // namespace tallo
