// Matching the board's file names without regard to letter case.
#include "base/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/board.h"

namespace tallo {
namespace {

using testing::TempBoard;

TEST(MatchBoardFileName, ExactThenCaseBlindThenAsSpelled) {
  TempBoard board;
  board.Write("TALLO.DAT", "");
  board.Write("Tallo.Dat", "");
  board.Write("callers.log", "");
  board.Write("CALLERS.LOG", "");
  std::filesystem::create_directory(board.Path("Bulletins"));
  board.Write("Bulletins/NEWS.TXT", "");
  const struct {
    std::string name, matched;
  } cases[] = {
      {"callers.log", "callers.log"},  // exact wins over a case-blind match
      {"tallo.dat", "TALLO.DAT"},      // first case-blind match in byte order
      {"dnld.log", "dnld.log"},        // none: as spelled
      {"Tallo.txt", "Tallo.txt"},         {"Bulletins/news.txt", "Bulletins/NEWS.TXT"},
      {"missing/x.txt", "missing/x.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchBoardFileName(PosixFileSystem(), board.dir(), c.name), c.matched) << c.name;
  }
}

}  // namespace
}  // namespace tallo
