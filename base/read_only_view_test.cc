// The read-only view: each call that could change a named file is refused
// without reaching the file system beneath; reading, and writing the view's
// own files and its output, pass through.
#include "base/read_only_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "testing/board.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::TempBoard;

// Three things are checked of the refusals: what each call returns, that the layer beneath saw
// none of them, and that the files on disk are as they were. The second half then shows what the
// view must still let through.
TEST(ReadOnlyView, EveryWritingCallIsRefusedBeforeItReachesTheFileSystem) {
  TempBoard board;
  board.Write("tallo.dat", "counts");
  testing::FaultFileSystem beneath(PosixFileSystem());
  // Opened past the view, as a run's output is: the view knows this descriptor only from its
  // constructor.
  int output = ::open(board.Path("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(output, 0);
  ReadOnlyView view(beneath, output);
  int dir = view.OpenDirectory(kWorkingDirectory, board.dir());
  ASSERT_GE(dir, 0);
  int file = view.OpenAt(dir, "tallo.dat", OpenMode::kRead);
  ASSERT_GE(file, 0);
  // Taken after the two opens above, which do reach the layer beneath, so that any later rise
  // comes from the table's calls alone.
  const int calls_before = beneath.AllCalls();
  // Building the table calls nothing: the lambdas run in the loop below. They return 64 bits
  // because WriteAt does, and the int results of the others widen without loss, sign included.
  const struct {
    const char* what;
    std::function<std::int64_t()> call;
  } writing[] = {
      {"create", [&] { return view.OpenAt(dir, "new", OpenMode::kCreateNew); }},
      {"open to write", [&] { return view.OpenAt(dir, "tallo.dat", OpenMode::kWriteExisting); }},
      {"open to append", [&] { return view.OpenAt(dir, "tallo.dat", OpenMode::kAppendNoFollow); }},
      {"create a private file", [&] { return view.OpenAt(dir, "l", OpenMode::kCreatePrivate); }},
      {"open to read and write",
       [&] { return view.OpenAt(dir, "tallo.dat", OpenMode::kReadWriteNoFollow); }},
      {"write a board file", [&] { return view.WriteAt(file, "x", 1, 0); }},
      {"wait to write a board file", [&] { return view.WaitWritable(file); }},
      {"lock", [&] { return view.Lock(file); }},
      {"mark a live run's file", [&] { return view.MarkLiveRunsFile(file); }},
      {"sync", [&] { return view.Sync(file); }},
      {"sync a directory", [&] { return view.SyncDirectory(dir); }},
      {"change mode", [&] { return view.ChangeMode(file, 0600); }},
      {"change group", [&] { return view.ChangeGroup(file, 0); }},
      {"change owner", [&] { return view.ChangeOwner(file, 0, 0); }},
      {"cut", [&] { return view.Truncate(file, 0); }},
      {"remove", [&] { return view.RemoveAt(dir, "tallo.dat"); }},
      {"rename", [&] { return view.RenameAt(dir, "tallo.dat", dir, "moved"); }},
      {"rename to a new name", [&] { return view.RenameNoReplaceAt(dir, "tallo.dat", dir, "m"); }},
      {"exchange", [&] { return view.ExchangeAt(dir, "tallo.dat", "out"); }},
      {"give an access ACL", [&] { return view.WriteAccessAcl(file, ""); }},
      {"take a handed descriptor", [&] { return view.DuplicateDescriptor(1); }},
  };
  for (const auto& c : writing) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), -EROFS);
  }
  // Stricter than looking at the files: a call passed on by mistake would show here even if it
  // failed beneath and changed nothing.
  EXPECT_EQ(beneath.AllCalls(), calls_before);
  // Each row must be refused exactly once, 21 for the 21 rows; the size is taken from the table,
  // so a new row needs no change here.
  EXPECT_EQ(view.Refused(), static_cast<int>(std::size(writing)));
  EXPECT_EQ(board.Read("tallo.dat"), "counts");
  EXPECT_FALSE(board.Exists("new"));

  // Its own file and its output it writes; a board file it reads.
  int own = view.CreateUnnamed("dnld.log");
  // CreateUnnamed makes a file, yet it must succeed: no directory entry comes of it.
  ASSERT_GE(own, 0);
  EXPECT_EQ(WriteFully(view, own, "list", 4, 0), 4);
  EXPECT_EQ(WriteFully(view, output, "shown", 5, -1), 5);
  char bytes[8];
  // The buffer holds 8 bytes and both files are shorter, so each read stops at the file's end: 6
  // for "counts", 4 for "list".
  EXPECT_EQ(ReadFully(view, file, bytes, sizeof bytes, 0), 6);
  EXPECT_EQ(ReadFully(view, own, bytes, sizeof bytes, 0), 4);
  EXPECT_EQ(board.Read("out"), "shown");
  // Once closed, its number may be a board file's: no longer its own.
  EXPECT_EQ(view.Close(own), 0);
  // An open takes the lowest free number, so this one most likely gets the number `own` just gave
  // up. If Close had left it in the view's set, the write below would be passed on instead of
  // refused.
  int again = view.OpenAt(dir, "tallo.dat", OpenMode::kReadNoFollow);
  ASSERT_GE(again, 0);
  EXPECT_EQ(view.WriteAt(again, "x", 1, 0), -EROFS);
  // Close is passed on for the view's own descriptors and all others alike, the output among them.
  for (int fd : {again, file, dir, output}) EXPECT_EQ(view.Close(fd), 0);
}

}  // namespace
}  // namespace tallo
