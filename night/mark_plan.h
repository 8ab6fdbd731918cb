// Where each caller log is counted from, as a plain plan of the facts a run
// gathers of the files the marks in force may be in: the live log, the file
// each mark names, and the dated logs standing. The plan asks for a fact
// only when a rule needs it, so that a run reads no more than it must; the
// run answers by reading the files, a table test by its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/content_hash.h"
#include "base/file_system.h"
#include "night/night_record.h"

namespace tallo {

// What the plan may ask of a file, by its name below the board's directory
// (the live log by its entry, or as messages name it: the name a failure to
// read it gives).
class MarkFacts {
 public:
  virtual ~MarkFacts() = default;
  // The status of the regular file `name`, opened; none where no regular
  // file stands there.
  virtual std::optional<FileStatus> Open(const std::string& name) = 0;
  // The fingerprint of the first `mark.counted` bytes of the open file
  // `name`; none when it is shorter.
  virtual std::optional<std::uint64_t> Fingerprint(const std::string& name,
                                                   const LogMark& mark) = 0;
  // Whether the open file `name` holds at its start what `mark` counted,
  // by the hash of it all.
  virtual bool HoldsByHash(const std::string& name, const LogMark& mark) = 0;
  // Whether `mark.counted` stands at a record's end in the open file `name`.
  virtual bool AtRecordEnd(const std::string& name, const LogMark& mark) = 0;
  // The dated logs standing where they are kept, oldest first.
  virtual std::vector<std::string> Standing() = 0;
  // The open file `name` holds no mark's bytes: it may be closed, and is
  // opened anew where the plan asks for it again.
  virtual void Unneeded(const std::string& name) = 0;
  // Nothing more is read of the open file `name`, followed as its mark
  // left it: it may be closed.
  virtual void Done(const std::string& name) = 0;
};

// A dated log the run follows, and where its counting starts.
struct PlannedLog {
  std::string name;  // below the board's directory, as Open took it
  LogMark mark;      // as the record holds it, where the file is now
  std::int64_t from = 0;
  std::optional<ContentHashState> from_hash;
  bool unchanged = false;  // as its mark left it: nothing to count

  bool operator==(const PlannedLog&) const = default;
};

struct MarkPlan {
  // The record could not have been written by tallo: nothing of it holds.
  bool damaged = false;
  std::int64_t live_from = 0;
  std::optional<ContentHashState> live_from_hash;
  std::vector<PlannedLog> followed;
};

// The live log as the run found it.
struct LiveLogFacts {
  std::string entry;                 // its name in the board's directory
  std::string shown;                 // ... as messages name it
  std::optional<FileStatus> status;  // none where no live log stands
};

// Plans the counting of the logs `marks` knows; what is said goes to
// `words` as the plan finds it, so that a fact the run fails to gather
// leaves the words before it said. `record_entry` names the night record.
MarkPlan PlanMarks(const NightMarks& marks, const LiveLogFacts& live,
                   const std::string& record_entry, MarkFacts& facts,
                   std::vector<std::string>& words);

// The words for a record tallo could not have written; `made_anew` ends
// them where the run makes the record anew.
std::string DamagedRecordWords(const std::string& name, const std::string& made_anew);

}  // namespace tallo
