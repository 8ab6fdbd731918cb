// The night record: for each caller log a run has counted, which file it is
// and how far it is counted, kept beside the count file so that no record of
// a log is counted twice however nights, runs by hand and kills follow each
// other. The record names the count file it goes with by a hash of its
// bytes, and keeps the marks it replaced beside its own: while the count
// file of those marks still stands (the new one never landed), they are the
// ones in force.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/content_hash.h"

namespace tallo {

// What the record knows of one caller log.
struct LogMark {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t counted = 0;       // bytes from its start counted, whole records only
  std::int64_t night_seen = 0;    // its length when a night last looked at it
  std::uint64_t fingerprint = 0;  // of the counted bytes (LogFingerprint); 0 while none are
  // The hash of the whole counted part (ContentHash), by which a copy of
  // the log is known, and the chain it is continued from; a mark of the
  // release before has none until a run counts its log again.
  bool hashed = false;
  std::uint64_t hash_chain = 0;
  std::uint64_t hash = 0;
  std::string name;  // where it lies: its path below the board's directory

  bool operator==(const LogMark&) const = default;
};

// The marks that go with one count file, known by the hash and the length
// of its bytes.
struct NightMarks {
  std::uint64_t counts_hash = 0;
  std::int64_t counts_length = 0;
  // The night the marks are of ("YYYYMMDD", the date the last night's
  // dated log took); empty where no night is known (a record of the
  // release before, or one made anew by a run by hand).
  std::string night;
  std::vector<LogMark> logs;

  bool operator==(const NightMarks&) const = default;
};

struct NightRecord {
  NightMarks current;  // the marks of the count file the run wrote
  NightMarks before;   // ... and of the one it found, in force until the new one lands

  bool operator==(const NightRecord&) const = default;
};

// Whether `name` is a path a mark may hold: below the board's directory,
// name by name ("callers.log-20270101", "old/callers.log-20270101"), never
// absolute, empty, "." or "..", so that no record leads out of the board.
bool IsNameBelowBoard(std::string_view name);

// The record as its file holds it: text lines, the last a check of the
// others, so that a record damaged or cut short is told from one that is
// whole.
std::string NightRecordText(const NightRecord& record);

// The record a file's bytes hold; none when they are not a whole record.
std::optional<NightRecord> ParseNightRecord(std::string_view text);

// The marks in force with the count file of bytes `counts`, whose
// ContentHash is `counts_hash`: the record's own, or those it replaced when
// its count file never landed; none when the count file is neither
// (replaced by another since). A record of the release before names its
// count file by the bytes' FNV-1a hash, worked out only for marks of the
// count file's length.
const NightMarks* MarksInForce(const NightRecord& record, std::span<const std::uint8_t> counts,
                               std::uint64_t counts_hash);

}  // namespace tallo
