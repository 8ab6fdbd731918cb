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

// Which dated logs --keep removes, as a night chose them.
struct PruningChoice {
  std::vector<std::string> chosen;  // entries beyond the most recent, followed no more
  std::size_t held = 0;             // beyond the most recent, but followed: kept
  // Some were beyond the most recent, yet kept: the night started from no
  // night record it could trust, and cannot tell which the board writes.
  std::size_t withheld = 0;

  bool operator==(const PruningChoice&) const = default;
};

// --keep: how many dated logs a night leaves, and those it removes after
// its commit.
struct DatedLogPruning {
  std::int64_t keep = 0;  // 0: every dated log is kept
  PruningChoice choice;
  std::vector<std::string> removed;  // the entries of those removed so far
};

// Where --set-aside stands with the caller log, one step after another.
enum class SetAsideStep {
  kNotWanted,   // a run without --set-aside
  kWanted,      // ... with it, until the scan tells what the log holds
  kLogMissing,  // no log stood: nothing to set aside tonight
  kLogEmpty,    // the log holds nothing: left where it is
  kDue,         // the log holds bytes, and is set aside once the counts are in place
  kExchanged,   // the new log took its place at once; the counted log is under the new log's name
  kDone,        // ... and has its dated name
  // Where the file system cannot exchange two names, the log is renamed
  // first and the new log after it:
  kDatedWithoutNewLog,  // the log has its dated name, and no log stands in its place yet
  kBoardMadeLog,        // ... the board made one of its own meanwhile, and the new one went
};

// What --set-aside does with the caller log after the commit.
struct LogSetAside {
  SetAsideStep step = SetAsideStep::kNotWanted;
  std::string dated_entry;  // the name the log takes, "<its spelling>-YYYYMMDD"
  std::string dated_name;   // ... below the board's directory, where it is kept
  ReplacementFile new_log;  // the new empty log, under a name of its own until in place
  // Where no log stands tonight: whether the board's user may make one in
  // the board's directory (a run that stays root cannot tell).
  bool board_may_make_log = true;

  bool Wanted() const { return step != SetAsideStep::kNotWanted; }
  // The log holds bytes, to be set aside, whether or not it is yet.
  bool Due() const { return step >= SetAsideStep::kDue; }
  // The counted log has its dated name.
  bool Dated() const { return step >= SetAsideStep::kDone; }
};

// What the run counted of the live log, for the record it leaves.
struct LiveCounted {
  std::string entry;              // its name in the board
  bool missing = false;           // none stood; nothing of it is marked
  FileStatus status;              // the file counted
  std::int64_t counted = 0;       // bytes counted from its start
  std::int64_t records = 0;       // the whole records among them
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
  bool KeepsRecord() const { return record_found || aside.Wanted(); }
};

}  // namespace tallo
