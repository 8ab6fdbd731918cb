// A bulletin (or a web page) is never a caller log: not a dated log of the
// board's log, beside it or in the archive, not tonight's dated name, and
// not a log the night record follows. Its new file would take the log's
// name, and what the board writes there after would be counted by no run;
// refused (64) before anything is made, by a dry run too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/open_file.h"
#include "base/path_guard.h"
#include "night/night_record.h"
#include "night/night_state.h"

namespace tallo {

// Refuses the bulletin (`what`: or the web page) `bulletin_name`, found as
// `entry` of the open
// directory `dir`, where that is the board's directory or the archive of
// `place` and `entry` is, letter case aside, a dated log's name of the log
// `log_entry`: a dated log standing there, or to come, or `tonight`, the
// name the log takes tonight where it is set aside (empty without one).
void RefuseBulletinNamedAsDatedLog(FileSystem& fs, const OpenFile& board,
                                   const DatedLogPlace& place, const OpenFile& dir,
                                   const std::string& entry, const std::string& log_entry,
                                   const std::string& tonight, const std::string& bulletin_name,
                                   const char* what);

// Refuses the bulletin (`what`: or the web page) `bulletin_name`, the file
// of `bulletin` (none where nothing stands under its name), where it is the
// log that stands under the name of one of `followed`, the marks of the
// logs the night record follows, each reached as `identity` walks.
void RefuseBulletinThatIsAFollowedLog(FileSystem& fs, const OpenFile& board,
                                      const RunIdentity& identity,
                                      const std::vector<LogMark>& followed,
                                      const std::string& bulletin_name,
                                      const std::optional<FileStatus>& bulletin, const char* what);

}  // namespace tallo
