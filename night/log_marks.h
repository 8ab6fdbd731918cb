// Telling again the caller logs the night record knows: which file a mark
// names (its inode, and its device or the fingerprint of what was counted,
// since some file systems number their devices anew at each mount; or,
// whatever its inode, the hash of its whole counted part, as a copy or a
// restore keeps it), and whether what was counted of it is still as it was.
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

// Hands `hasher` the bytes of `fd` from its offset to `to`. 0 or a
// negative errno; a file shorter than `to` is -ERANGE.
int HashLogUpTo(FileSystem& fs, int fd, ContentHasher& hasher, std::int64_t to);

// What a mark keeps to continue its hash, as ContentHasher takes it.
inline ContentHashState HashStateOf(const LogMark& mark) { return {mark.hash_chain, mark.counted}; }

// Whether the file `fd`, `size` bytes long, holds at its start the bytes
// `mark` counted, by the hash of them all (a mark with a hash and bytes
// counted); `hasher` then holds that hash's state. 0 or a negative errno.
int HoldsCountedPart(FileSystem& fs, int fd, std::int64_t size, const LogMark& mark,
                     ContentHasher& hasher, bool* holds);

// Whether a mark at `counted` stands where tallo leaves one: at a log's
// start, at a slot's end, or after the CR LF that ends a record. 0 or a
// negative errno.
int MarkAtRecordEnd(FileSystem& fs, int fd, std::int64_t counted, bool* at_end);

}  // namespace tallo
