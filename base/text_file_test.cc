// Text files: gathered writes reach the file, reading ends at 0x1A.
#include "base/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>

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
  CreateTextFile(PosixFileSystem(), out, kWorkingDirectory, board.Path("t.txt"), "t.txt", 1);
  std::string big(100000, 'z');
  WriteText(PosixFileSystem(), out, "ab", 1);
  WriteLineEnd(PosixFileSystem(), out, 1);
  WriteText(PosixFileSystem(), out, big, 1);
  WriteText(PosixFileSystem(), out, std::string_view("\0\x1A", 2), 1);
  CloseFile(PosixFileSystem(), out, 1);
  EXPECT_EQ(board.Read("t.txt"), "ab\r\n" + big + std::string("\0\x1A", 2));
  CloseFile(PosixFileSystem(), out, 1);  // closing a closed file does nothing
}

// A link or a file planted under the name is taken away, not written
// through; and what is read back is the file written, whatever the name
// has come to mean meanwhile.
TEST(TextFile, CreatesANewFileAndReadsBackThroughItsOwnDescriptor) {
  TempBoard board;
  board.Write("secret", "the secret");
  FileSystem& fs = PosixFileSystem();
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link planted" : "a file planted");
    if (link) {
      std::filesystem::create_symlink(board.Path("secret"), board.Path("list"));
    } else {
      board.Write("list", "old list");
    }
    TextWriter out;
    CreateTextFile(fs, out, kWorkingDirectory, board.Path("list"), "list", 1);
    WriteText(fs, out, "ours", 1);
    FlushText(fs, out, 1);
    EXPECT_EQ(board.Read("secret"), "the secret");
    EXPECT_FALSE(std::filesystem::is_symlink(board.Path("list")));
    // The name swapped for a link to the secret before the list is read back.
    std::filesystem::remove(board.Path("list"));
    std::filesystem::create_symlink(board.Path("secret"), board.Path("list"));
    TextReader in = ReadBack(out);
    std::string read;
    for (int byte; (byte = ReadByte(fs, in, 1)) >= 0;) read += static_cast<char>(byte);
    EXPECT_EQ(read, "ours");
    CloseFile(fs, out, 1);
    std::filesystem::remove(board.Path("list"));
  }
}

TEST(TextFile, ReadingStopsAtTheFirstEndOfFileByte) {
  TempBoard board;
  TextWriter out;
  TextReader in = board.WriteAndReadBack("t.txt", std::string("ab\0c\x1A", 5) + "never", out);
  std::string read;
  for (int byte; (byte = ReadByte(PosixFileSystem(), in, 1)) >= 0;) read += static_cast<char>(byte);
  EXPECT_EQ(read, std::string("ab\0c", 4));
  EXPECT_EQ(PeekByte(PosixFileSystem(), in, 1), -1);
  CloseFile(PosixFileSystem(), out, 1);
}

TEST(TextFile, WritingAClosedFileIsErrorFiftyFour) {
  TextWriter out;
  EXPECT_EQ(testing::ErrorOf([&] { WriteText(PosixFileSystem(), out, "x", 1); }), 54);
}

}  // namespace
}  // namespace tallo
