// The fault tests' board.
#include "testing/fault_board.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "testing/accounts.h"
#include "testing/fault_file_system.h"

namespace tallo::testing {

// Builds a board whose file modes and bulletin group a run has to keep, and records what a
// faultless run leaves there. RunWholeOnFaultBoard prepares a fresh board, sends the run through a
// FaultFileSystem with no fault set, and then reads the results straight from the disk. The group
// chosen here is asked for again by each preparation.
std::optional<gid_t> FaultBoardBulletinGroup() {
  if (::geteuid() == 0) {
    static const gid_t unused = GroupIdsWithoutAccount(4343, 1).front();
    return unused;
  }
  // The first call only asks for the number of groups, the second fills the list. Both are held at
  // 0 or more, since a failure's -1 would turn into a huge size.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(
      std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  for (gid_t group : groups) {
    if (group != ::getegid()) return group;
  }
  return std::nullopt;
}

std::string FaultBoardLog() {
  // "b.zip" and "B.ZIP" give one key, and the two new names have no record in either start.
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
  // The target is relative, so it is resolved from the directory that holds the link.
  std::filesystem::create_symlink(kBulletinFile, board.Path(kBulletinLink));
  if (!count_file.empty()) {
    board.Write("tallo.lck", "");
    ::chmod(board.Path("tallo.lck").c_str(), 0644);
  }
  ::chmod(board.Path("tallo.dat").c_str(), 0600);
  ::chmod(board.Path(kBulletinFile).c_str(), 0640);
  if (std::optional<gid_t> group = FaultBoardBulletinGroup()) {
    // An owner of -1 leaves the owner as it is and changes the group alone.
    if (::chown(board.Path(kBulletinFile).c_str(), static_cast<uid_t>(-1), *group) != 0) {
      throw std::runtime_error("chown of the fault board's bulletin");
    }
  }
}

WholeRun RunWholeOnFaultBoard(const std::string& count_file) {
  TempBoard board;
  PrepareFaultBoard(board, count_file);
  FaultFileSystem fs(PosixFileSystem());
  FixedClock clock(kFaultBoardDate);
  WholeRun whole;
  // "dnld.log" is deleted at the end: what it held is taken just before.
  fs.BeforeEachCall([&](Call call) {
    // The hook runs before the call is passed on, so the file can still be read. If several
    // removals find it there, the last reading stands.
    if (call == Call::kRemove && board.Exists("dnld.log"))
      whole.ranked_list = board.Read("dnld.log");
  });
  whole.status = RunOnBoard(fs, board, clock);
  whole.calls = fs.AllCalls();
  whole.directory_syncs = fs.Calls(Call::kSyncDirectory);
  whole.count_file = board.Read("tallo.dat");
  whole.bulletin = board.Read(kBulletinFile);
  struct stat st;
  if (::stat(board.Path(kBulletinFile).c_str(), &st) == 0) whole.bulletin_group = st.st_gid;
  return whole;
}

}  // namespace tallo::testing
