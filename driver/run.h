// One run of tallo: open the board's files, count the caller log's downloads,
// rank, write the bulletin, close and clean up.
#pragma once

#include <cstdint>
#include <string>

#include "driver/run_state.h"

namespace tallo {

// Runs every step in order. Returns the exit status: 0 after a normal run,
// the error number after a failure (which has been reported).
int RunTallo(RunState& state);

// Opens the board's directory `board_dir`, unless the walk into it has left
// it open: a run then keeps that descriptor and resolves no path again.
void OpenBoardOnce(RunState& state, int location);

// Opens the board's file `entry` read only, where it must be a regular file;
// a missing one is stood in for by an empty file of the run's own, which no
// directory names: nothing is made before the commit. A symbolic link
// stands for it only where `links_followed_as` is given: its links are then
// followed by the guard's rules for that identity. Returns whether the file
// was missing.
bool OpenBoardFile(FileSystem& fs, const OpenFile& board, RecordFile& file,
                   const std::string& entry, std::int64_t record_length,
                   const RunIdentity* links_followed_as, int location);

// The names under which the run uses the board's files, as the directory
// spells them; two spellings of one of them end the run (error 64).
struct BoardNames {
  std::string callers_log, count_file, ranked_list, lock_file, night_record;
};
BoardNames MatchBoardNames(FileSystem& fs, const OpenFile& board, const std::string& board_dir,
                           int location);

// A directory named by -C that holds neither a caller log nor a count file,
// in any spelling, is refused (53): a board is made from nothing only by a
// run started in it, so a mistyped path makes nothing.
void RefuseDirectoryWithoutBoard(const RunState& state, const BoardNames& names, int location);

}  // namespace tallo
