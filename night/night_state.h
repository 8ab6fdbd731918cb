// What a run holds of the night: the lock on the board, the night record it
// found and the one it writes, the dated logs it follows, and what
// --set-aside does with the counted log. The run driver holds it and hands
// it to the night's steps, which see nothing else of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/content_hash.h"
#include "base/file_system.h"
#include "base/open_file.h"
#include "base/record_file.h"
#include "base/replacement_file.h"
#include "night/night_record.h"

namespace tallo {

// A log the night record follows besides the live log (a dated log the
// board may still write through a descriptor it opened before the log was
// set aside): counted on from where the record left it.
struct FollowedLog {
  RecordFile file;  // open for reading while it is counted
  LogMark mark;     // as the record in force holds it, where the file is now
  // As its mark left it (no byte since): not kept open, nothing to count.
  bool unchanged = false;
  std::int64_t from = 0;                      // where its counting starts
  std::optional<ContentHashState> from_hash;  // ... the hash of its bytes before, where known
  std::int64_t counted = 0;                   // ... and where it ended
  std::int64_t length = 0;                    // its length once counted
  std::uint64_t fingerprint = 0;              // of its bytes counted by then
  ContentHashState hash_state;                // ... and their hash, to continue
  std::uint64_t hash = 0;
  std::int64_t records = 0;    // whole records counted from it
  std::int64_t downloads = 0;  // downloads counted from it
};

// Where the dated logs are kept: the board's own directory, or the
// directory inside it that --archive names.
struct DatedLogPlace {
  std::string named;  // --archive as given; empty for the board's own directory
  OpenFile dir;       // the archive, open from before the counting
  std::string path;   // ... its path below the board's directory, name by name ("old")
  std::string shown;  // ... as messages name it

  bool IsArchive() const { return !named.empty(); }
  // The directory the dated logs lie in.
  const OpenFile& Dir(const OpenFile& board) const { return IsArchive() ? dir : board; }
  // The entry `entry` of that directory by its name below the board's
  // directory, as the night record and messages give it.
  std::string NameOf(const std::string& entry) const {
    return IsArchive() ? path + "/" + entry : entry;
  }
};

// --keep: how many dated logs a night leaves, and those it removes after
// its commit.
struct DatedLogPruning {
  std::int64_t keep = 0;            // 0: every dated log is kept
  std::vector<std::string> chosen;  // entries beyond the most recent, followed no more
  std::size_t removed = 0;          // ... of which removed so far
  std::size_t held = 0;             // beyond the most recent, but followed: kept
  // Some were beyond the most recent, yet kept: the night started from no
  // night record it could trust, and cannot tell which the board writes.
  std::size_t withheld = 0;
};

// What --set-aside does with the caller log after the commit.
struct LogSetAside {
  bool wanted = false;
  std::string dated_entry;        // the name the log takes, "<its spelling>-YYYYMMDD"
  std::string dated_name;         // ... below the board's directory, where it is kept
  bool log_missing = false;       // no log stood: the board makes its own
  bool due = false;               // the log holds bytes, and is set aside
  ReplacementFile new_log;        // the new empty log, under a name of its own until renamed
  bool renamed = false;           // the log has its dated name
  bool new_log_in_place = false;  // ... and the new log has the log's
  bool board_made_log = false;    // ... or the board made one of its own meanwhile
};

// What the run counted of the live log, for the record it leaves.
struct LiveCounted {
  std::string entry;              // its name in the board
  bool missing = false;           // none stood; nothing of it is marked
  FileStatus status;              // the file counted
  std::int64_t counted = 0;       // bytes counted from its start
  std::int64_t length = 0;        // its length once counted
  std::uint64_t fingerprint = 0;  // of the bytes counted
  ContentHashState hash_state;    // ... and their hash, to continue
  std::uint64_t hash = 0;
};

struct NightState {
  // The lock, held while the run lives, and a lock file that replaces one
  // others may open.
  OpenFile lock;
  ReplacementFile new_lock;

  // The night record, by the name the board's directory spells it.
  std::string record_entry;
  bool record_found = false;                // a record stood, readable or not
  std::optional<FileStatus> record_status;  // ... as the run opened it
  // The count file as the run read it, which the marks in force go with.
  std::uint64_t counts_hash = 0;
  std::int64_t counts_length = 0;
  // The marks the run starts from: none without a record, or with one that
  // could not be trusted.
  std::optional<NightMarks> in_force;

  // Where the live log's counting starts, and the dated logs followed.
  std::int64_t live_from = 0;
  std::optional<ContentHashState> live_from_hash;  // of the live log's bytes before, where known
  std::vector<FollowedLog> followed;
  // ... and where the counting ended.
  LiveCounted live;

  // The record the run leaves, and its new file until its rename.
  NightRecord written;
  ReplacementFile new_record;

  // The night a night run is of ("YYYYMMDD"); the record it leaves says so.
  std::string tonight;

  DatedLogPlace place;
  LogSetAside aside;
  DatedLogPruning pruning;

  // Whether the run keeps a record: one stood, or the night begins one.
  bool KeepsRecord() const { return record_found || aside.wanted; }
};

}  // namespace tallo
