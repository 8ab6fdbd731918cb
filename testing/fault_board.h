// The board that the fault tests start every run from, and what a whole run
// leaves on it, for comparing what a stopped run left.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/board.h"

namespace tallo::testing {

inline constexpr char kFaultBoardDate[] = "04-01-1990";
inline constexpr char kOldBulletin[] = "the bulletin of the night before";
// The bulletin as the run is told it, a link, and the file it points to:
// its directory, its name there, and its path in the board.
inline constexpr char kBulletinLink[] = "Tallo.txt";
inline constexpr char kBulletinDirectory[] = "bulletins";
inline constexpr char kBulletinFileName[] = "Tallo.txt";
inline constexpr char kBulletinFile[] = "bulletins/Tallo.txt";

// Downloads of counted files, of a name in other case and of new files.
std::string FaultBoardLog();

// The count files a fault test starts from: one with records, and an empty one.
struct CountFileStart {
  const char* name;
  std::string count_file;
};
std::vector<CountFileStart> FaultBoardStarts();

// The group the fault board's bulletin is given, one that a new file does
// not get by itself: for root a group of no account, for another user one
// of its groups other than its own (none when it has no other), so that
// keeping the group is part of the run.
std::optional<gid_t> FaultBoardBulletinGroup();

// The caller log, `count_file`, and an old bulletin that the bulletin's name
// links to, in a directory of its own: following the link and syncing that
// directory are then part of every run. The files' modes, and the
// bulletin's group, are ones a new file does not get by itself, so that
// keeping them is too. A board with counts has a lock file that others may
// open, so that replacing it is part of the run; one with an empty count
// file has none yet, so that making it is.
void PrepareFaultBoard(const TempBoard& board, const std::string& count_file);

// A whole run on a fault board, through the fault-injecting file system
// with no fault: its status, its calls and the files it leaves.
struct WholeRun {
  int status = 0;
  int calls = 0;
  int directory_syncs = 0;  // the last of them puts the new counts on stable storage
  std::string count_file, ranked_list, bulletin;
  gid_t bulletin_group = 0;
};
WholeRun RunWholeOnFaultBoard(const std::string& count_file);

}  // namespace tallo::testing
