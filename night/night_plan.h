// The night's decisions as plain functions of what a run has gathered: how
// a mark's file is judged, which dated logs come of a night after the
// record's, when the board is said to write into a dated log still, and
// which dated logs --keep must spare. The stages gather the facts and carry
// the answers out; the tables of night_plan_test hold one rule a row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_system.h"
#include "night/night_record.h"
#include "night/night_state.h"

namespace tallo {

// What a run does with the file a mark names, by its name or as the live
// log, once its status and the fingerprint of its first `mark.counted`
// bytes are known. A dated log as its mark left it (AsTheMarkLeftIt) is
// kUnchanged without them; the live log, written by its name, is always
// judged by its bytes.
enum class MarkedFile {
  kUnchanged,     // the mark's file, no byte since: followed on, not read
  kCountedOn,     // the mark's file, grown or renumbered: counted on from the mark
  kCountedAgain,  // the mark's file, changed within what was counted: counted from its start
  kSoughtByHash,  // perhaps not the mark's file: the logs are searched by the mark's hash
  kNotTheMarks,   // another file: the mark's log is sought where the mark's hash leads
};

// `fingerprint` is the one of the file's first `mark.counted` bytes, none
// when it is shorter.
MarkedFile JudgeMarkedFile(const LogMark& mark, const FileStatus& status,
                           std::optional<std::uint64_t> fingerprint);

// Whether the file of `status` stands as `mark` left it: the same file, no
// byte since, and a hash the mark keeps (a mark of the release before is
// read once more, for its hash). Nothing of it need be read.
bool AsTheMarkLeftIt(const LogMark& mark, const FileStatus& status);

// Whether the dated log `name` ("…-YYYYMMDD", below the board's directory)
// is of a night after `record_night`, the night the marks in force are of;
// none is where that night is not known.
bool OfALaterNight(std::string_view name, const std::string& record_night);

// Whether a run that counted `log` says the board still writes into it:
// whole records counted from a log the record knew, from its mark, added
// since the last night measured it.
bool BoardStillWritesInto(const FollowedLog& log);

// Whether --keep spares `log` tonight: the board wrote into it since the
// night before.
bool WrittenSinceTheNightBefore(const FollowedLog& log);

}  // namespace tallo
