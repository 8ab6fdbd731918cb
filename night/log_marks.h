// Telling again the caller logs the night record knows: which file a mark
// names (its inode, and its device or the fingerprint of what was counted,
// since some file systems number their devices anew at each mount), and
// whether what was counted of it is still as it was.
#pragma once

#include <cstdint>
#include <optional>

#include "base/file_system.h"
#include "night/night_record.h"

namespace tallo {

// The fingerprint of a caller log's first `counted` bytes: a hash of that
// length, of its first 4 KiB and of its last 4 KiB. What a board appends
// after them never changes it; another file on the inode a removed log
// freed has another. 0 when `counted` is 0. 0 or a negative errno; a file
// shorter than `counted` is -ERANGE.
int LogFingerprint(FileSystem& fs, int fd, std::int64_t counted, std::uint64_t* fingerprint);

// Whether the file of `status`, whose first `mark.counted` bytes have the
// fingerprint `counted_fingerprint` (none when it is shorter), is the file
// that `mark` names.
bool IsFileOfMark(const LogMark& mark, const FileStatus& status,
                  std::optional<std::uint64_t> counted_fingerprint);

// Whether what `mark` counted of that file is as it was: the file is no
// shorter, and its counted bytes have the fingerprint the mark keeps.
bool CountedPartIntact(const LogMark& mark, const FileStatus& status,
                       std::optional<std::uint64_t> counted_fingerprint);

}  // namespace tallo
