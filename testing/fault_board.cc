// The fault tests' board.
#include "testing/fault_board.h"

#include <sys/stat.h>

#include <filesystem>

#include "testing/fault_file_system.h"

namespace tallo::testing {

std::string FaultBoardLog() {
  return DownloadRounds({"a.zip", "b.zip", "a.zip", "c.arc", "new1.zip", "B.ZIP", "new2.lzh"}, 5);
}

std::vector<CountFileStart> FaultBoardStarts() {
  std::string records =
      CountRecordBytes(1, "tallo.$$$", "01-01-1990") + CountRecordBytes(10, "A.ZIP", "02-01-1990") +
      CountRecordBytes(20, "B.ZIP", "02-01-1990") + CountRecordBytes(3, "C.ARC", "03-01-1990");
  return {{"a count file with records", records}, {"an empty count file", ""}};
}

void PrepareFaultBoard(const TempBoard& board, const std::string& count_file) {
  board.Write("callers.log", FaultBoardLog());
  board.Write("tallo.dat", count_file);
  std::filesystem::create_directory(board.Path(kBulletinDirectory));
  board.Write(kBulletinFile, kOldBulletin);
  std::filesystem::create_symlink(kBulletinFile, board.Path(kBulletinLink));
  ::chmod(board.Path("tallo.dat").c_str(), 0600);
  ::chmod(board.Path(kBulletinFile).c_str(), 0640);
}

WholeRun RunWholeOnFaultBoard(const std::string& count_file) {
  TempBoard board;
  PrepareFaultBoard(board, count_file);
  FaultFileSystem fs(PosixFileSystem());
  FixedClock clock(kFaultBoardDate);
  WholeRun whole;
  // "dnld.log" is deleted at the end: what it held is taken just before.
  fs.BeforeEachCall([&](Call call) {
    if (call == Call::kRemove && board.Exists("dnld.log"))
      whole.ranked_list = board.Read("dnld.log");
  });
  whole.status = RunOnBoard(fs, board, clock);
  whole.calls = fs.AllCalls();
  whole.count_file = board.Read("tallo.dat");
  whole.bulletin = board.Read(kBulletinFile);
  return whole;
}

}  // namespace tallo::testing
