// Where a run's counting starts: the night record read, the marks in force
// with the count file found, and each caller log they know told again, so
// that every log is counted from where the last run that counted it left
// it. What cannot be trusted is said in one line, and the log concerned
// counted from its start: a record counted twice can be seen and mended, a
// record skipped cannot.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/open_file.h"
#include "base/path_guard.h"
#include "base/record_file.h"
#include "night/night_state.h"

namespace tallo {

// Reads the night record `night.record_entry` of the board, in force with
// the count file of bytes `counts` (of ContentHash `night.counts_hash`): its marks
// go to `night.in_force`. A record that is not whole, or that belongs to
// another count file, is said in `warnings`; so is a missing one beside
// dated logs of the live log `live_entry` (in the board's directory or the
// archive). A link or anything but a regular file under its name ends the
// run (64).
void ReadNightRecord(FileSystem& fs, const OpenFile& board, const std::string& live_entry,
                     std::span<const std::uint8_t> counts, NightState& night,
                     std::vector<std::string>& warnings);

// Tells the logs of the marks in force again: the live log `live` (open; a
// stand-in when `live_missing`) starts where its mark left it, and every
// other log a mark names, still the file it names, is opened in
// `night.followed` to be counted on from its mark, its path below the board
// walked by the guard as `identity`. A mark's file that is gone is no
// longer followed; one replaced by another, or changed within what was
// counted, is said in `warnings`.
void FindWhereCountingStarts(FileSystem& fs, const OpenFile& board, const RunIdentity& identity,
                             const RecordFile& live, bool live_missing, NightState& night,
                             std::vector<std::string>& warnings);

// How a message names the record `n` of a log (the one at byte
// `offset`): "its start", or "record N".
std::string RecordShown(std::int64_t offset);

}  // namespace tallo
