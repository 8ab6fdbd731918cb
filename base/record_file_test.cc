// Record files: opening, their length, and the fields of a record.
#include "base/record_file.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "testing/board.h"
#include "testing/failure_of.h"

namespace tallo {
namespace {

using testing::TempBoard;

// Runs the record helpers against a real temporary file and in-memory records, checking the
// length, the refusal of a second open, and the field edges.
TEST(RecordFile, OpensOnceAndTellsItsLength) {
  TempBoard board;
  board.Write("f.dat", std::string(36, 'x'));
  FileSystem& fs = PosixFileSystem();
  RecordFile file;
  auto open = [&] {
    OpenOrFail(fs, file, kWorkingDirectory, board.Path("f.dat"), "f.dat", OpenMode::kRead, 1);
  };
  open();
  EXPECT_EQ(FileLength(fs, file, 1), 36);
  // The first open still holds its descriptor in `file`, so opening into it again fails with error
  // 55.
  EXPECT_EQ(testing::ErrorOf(open), 55);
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
    // The field covers bytes 2 to 13 of 16, so padding one byte too long would overwrite the '#'
    // at 14.
    std::vector<std::uint8_t> record(16, '#');
    SetField(record, {2, 12}, c.text);
    EXPECT_EQ(FieldBytes(record, {2, 12}), c.field);
    EXPECT_EQ(record[0], '#');
    EXPECT_EQ(record[14], '#');
  }
}

}  // namespace
}  // namespace tallo
