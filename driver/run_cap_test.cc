// A count past the 16-bit field's cap, as a sysop meets it: a busy board's
// top file downloaded 33,000 times in one night. The run says so once for
// that file, -v tells the downloads stored and those beyond the cap apart,
// and the list and the bulletin show the cap.
#include <gtest/gtest.h>

#include <string>

#include "testing/board.h"
#include "testing/tallo_process.h"

namespace tallo {
namespace {

using testing::Finished;
using testing::TempBoard;

// `n` download records of `name`, and nothing else.
std::string Downloads(const char* name, int n) {
  std::string log;
  for (int i = 0; i < n; ++i) log += testing::DownloadRecord(name);
  return log;
}

TEST(RunCap, ACountPastTheCapIsToldOnceAndVerboseTellsWhatWasNotStored) {
  TempBoard board;
  board.Write("callers.log", Downloads("top.zip", 33000) + Downloads("b.arc", 3));
  const std::string kWords =
      "tallo: TOP.ZIP: count at 32767, the count file's largest: it stays there, and ";

  Finished dry = testing::RunProgramIn(board.dir(), {"-nv", "BLT3.TXT"});
  EXPECT_EQ(dry.status, 0) << dry.errors;
  EXPECT_EQ(dry.errors, kWords + "233 downloads of it would not be stored\n");
  EXPECT_TRUE(dry.output.ends_with(
      "\n33003 records read, 32770 downloads would be counted, 233 downloads past the cap of "
      "32767 would not be stored, 2 new files, 2 files in all, bulletin would be written to "
      "BLT3.TXT\n"))
      << dry.output.substr(dry.output.size() - 200);

  Finished night = testing::RunProgramIn(board.dir(), {"-v", "BLT3.TXT"});
  EXPECT_EQ(night.status, 0) << night.errors;
  EXPECT_EQ(night.errors, kWords + "233 downloads of it are not stored\n");
  EXPECT_EQ(night.output,
            "33003 records read, 32770 downloads counted, 233 downloads past the cap of 32767 not "
            "stored, 2 new files, 2 files in all, bulletin written to BLT3.TXT\n");
  Finished list = testing::RunProgramIn(board.dir(), {"--list"});
  EXPECT_TRUE(list.output.starts_with("1\t32767\tTOP.ZIP\t")) << list.output;
  EXPECT_NE(list.output.find("\n2\t3\tB.ARC\t"), std::string::npos) << list.output;
  EXPECT_NE(board.Read("BLT3.TXT").find("%32767"), std::string::npos);

  // The next night, at the cap already: told again, with that night's own.
  board.Write("callers.log", Downloads("top.zip", 1) + Downloads("b.arc", 1));
  night = testing::RunProgramIn(board.dir(), {"-v", "BLT3.TXT"});
  EXPECT_EQ(night.status, 0) << night.errors;
  EXPECT_EQ(night.errors, kWords + "1 download of it is not stored\n");
  EXPECT_EQ(night.output,
            "2 records read, 1 download counted, 1 download past the cap of 32767 not stored, 0 "
            "new files, 2 files in all, bulletin written to BLT3.TXT\n");

  // A night without it says nothing of it.
  board.Write("callers.log", Downloads("b.arc", 1));
  night = testing::RunProgramIn(board.dir(), {"-v", "BLT3.TXT"});
  EXPECT_EQ(night.errors, "");
  EXPECT_EQ(night.output,
            "1 record read, 1 download counted, 0 new files, 2 files in all, bulletin written to "
            "BLT3.TXT\n");
}

// A capped file whose name holds bytes past ASCII, as a DOS board writes
// them: the warning names it as the list shows it, code page 437 in UTF-8
// (bytes that happen to form UTF-8 too), a control byte as "?", so that the
// sysop can find it there.
TEST(RunCap, ACappedNameIsShownAsTheListShowsIt) {
  const struct {
    std::string name;   // as the log and the count file hold it
    std::string shown;  // in the warning and the list
  } cases[] = {
      {"\xff\xfe.ZIP", "\xc2\xa0\xe2\x96\xa0.ZIP"},
      {"\xa0\xe9\x9b.ARC", "\xc3\xa1\xce\x98\xc2\xa2.ARC"},
      {"C\xc3\xa9.ZIP", "C\xe2\x94\x9c\xe2\x8c\x90.ZIP"},
      {"\x1b[2J.ZIP", "?[2J.ZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    TempBoard board;
    board.Write("tallo.dat", testing::CountRecordBytes(1, "tallo.$$$", "01-05-1989") +
                                 testing::CountRecordBytes(32767, c.name, "01-05-1989"));
    board.Write("callers.log", Downloads(c.name.c_str(), 1));
    const Finished night = testing::RunProgramIn(board.dir(), {"BLT3.TXT"});
    EXPECT_EQ(night.status, 0) << night.errors;
    EXPECT_EQ(night.errors, "tallo: " + c.shown +
                                ": count at 32767, the count file's largest: it stays there, and 1 "
                                "download of it is not stored\n");
    const Finished list = testing::RunProgramIn(board.dir(), {"--list"});
    EXPECT_TRUE(list.output.starts_with("1\t32767\t" + c.shown + "\t")) << list.output;
  }
}

}  // namespace
}  // namespace tallo
