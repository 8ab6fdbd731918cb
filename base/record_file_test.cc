// Record files: opening, their length, and the fields of a record.
#include "base/record_file.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "testing/board.h"
#include "testing/failure_of.h"

namespace tallo {
namespace {

using testing::TempBoard;

TEST(RecordFile, OpensOnceWithALengthInRangeAndTellsItsLength) {
  TempBoard board;
  board.Write("f.dat", std::string(36, 'x'));
  FileSystem& fs = PosixFileSystem();
  RecordFile file;
  OpenRecordFile(fs, file, kWorkingDirectory, board.Path("f.dat"), "f.dat", 26, OpenMode::kRead, 1);
  EXPECT_EQ(FileLength(fs, file, 1), 36);
  EXPECT_EQ(testing::ErrorOf([&] {
              OpenRecordFile(fs, file, kWorkingDirectory, board.Path("f.dat"), "f.dat", 26,
                             OpenMode::kRead, 1);
            }),
            55);
  for (std::int64_t length : {0, 32736}) {
    RecordFile other;
    EXPECT_EQ(testing::ErrorOf([&] {
                OpenRecordFile(fs, other, kWorkingDirectory, board.Path("f.dat"), "f.dat", length,
                               OpenMode::kRead, 1);
              }),
              5)
        << length;
  }
  CloseQuietly(fs, file);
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
