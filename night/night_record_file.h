// The night record a run leaves: its marks worked out from what the run
// counted, written whole as a new file and put on stable storage before
// the commit, and renamed into place just before the count file, so that
// at every instant the record beside the count file names how far the
// counts in it reach.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/file_system.h"
#include "base/new_file_rights.h"
#include "base/open_file.h"
#include "night/night_state.h"

namespace tallo {

// The record the run leaves with the count file of `counts_hash` and
// `counts_length` it writes: the followed logs and the live log at the
// marks the run counted them to; on a night (`night_run`, --set-aside) a
// followed log that is as long as the night before saw it is followed no
// more, and a log set aside is marked under its dated name (its path below
// the board's directory, where the dated logs are kept) beside the new
// log `new_log` (its status; none when the log is not set aside). The
// marks the run started from are kept as those before.
NightRecord RecordAfterCounting(const NightState& night, bool night_run, std::uint64_t counts_hash,
                                std::int64_t counts_length,
                                const std::optional<FileStatus>& new_log);

// Writes `night.written` as a new file beside the record, given `rights`,
// and puts it on stable storage.
void WriteNightRecord(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                      const NewFileRights& rights, NightState& night);

// Renames the new record over the old one. The board's directory is synced
// by the caller.
void PutNightRecordInPlace(FileSystem& fs, NightState& night);

// Once the log is set aside, `length_at_rename` its length then: a board
// that wrote into it by its name between the count and the rename makes
// the record, which says how long the night saw it, anew with that length,
// so that only what the board writes there later, through a descriptor it
// opened before the rename, is told of. Nothing is done when the length is
// the one the record has.
void BringNightRecordUpToDate(FileSystem& fs, const OpenFile& board, const std::string& board_path,
                              const NewFileRights& rights, std::int64_t length_at_rename,
                              NightState& night);

}  // namespace tallo
