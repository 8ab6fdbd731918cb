// Text files: gathered writes reach the file, reading ends at 0x1A.
#include "base/text_file.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "testing/board.h"
#include "testing/failure_of.h"

namespace tallo {
namespace {

using testing::TempBoard;

TEST(TextFile, WritesReachTheFileByCloseAndCreateEmpties) {
  TempBoard board;
  board.Write("t.txt", "old contents");
  TextWriter out;
  CreateTextFile(PosixFileSystem(), out, board.Path("t.txt"), "t.txt", 1);
  std::string big(100000, 'z');
  WriteText(PosixFileSystem(), out, "ab", 1);
  WriteLineEnd(PosixFileSystem(), out, 1);
  WriteText(PosixFileSystem(), out, big, 1);
  WriteText(PosixFileSystem(), out, std::string_view("\0\x1A", 2), 1);
  CloseFile(PosixFileSystem(), out, 1);
  EXPECT_EQ(board.Read("t.txt"), "ab\r\n" + big + std::string("\0\x1A", 2));
  CloseFile(PosixFileSystem(), out, 1);  // closing a closed file does nothing
}

TEST(TextFile, ReadingStopsAtTheFirstEndOfFileByte) {
  TempBoard board;
  board.Write("t.txt", std::string("ab\0c\x1A", 5) + "never");
  TextReader in;
  OpenTextFile(PosixFileSystem(), in, board.Path("t.txt"), "t.txt", 1);
  std::string read;
  for (int byte; (byte = ReadByte(PosixFileSystem(), in, 1)) >= 0;) read += static_cast<char>(byte);
  EXPECT_EQ(read, std::string("ab\0c", 4));
  EXPECT_EQ(PeekByte(PosixFileSystem(), in, 1), -1);
  CloseFile(PosixFileSystem(), in, 1);
}

TEST(TextFile, OpeningAMissingFileIsErrorFiftyThree) {
  TempBoard board;
  TextReader in;
  RunFailure failure = testing::FailureOf(
      [&] { OpenTextFile(PosixFileSystem(), in, board.Path("none.txt"), "none.txt", 1); });
  EXPECT_EQ(failure.error, 53);
  EXPECT_EQ(failure.words, "tallo: none.txt: No such file or directory");
}

TEST(TextFile, WritingAClosedFileIsErrorFiftyFour) {
  TextWriter out;
  EXPECT_EQ(testing::ErrorOf([&] { WriteText(PosixFileSystem(), out, "x", 1); }), 54);
}

}  // namespace
}  // namespace tallo
