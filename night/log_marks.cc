// The fingerprint of a log's counted bytes, and the marks' tests.
#include "night/log_marks.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "scan/download_record.h"

namespace tallo {
namespace {

constexpr std::int64_t kFingerprintSpan = 4096;

// Hashes `size` bytes of `fd` from `offset` into `hash`. 0 or a negative
// errno; bytes missing there are -ERANGE.
int HashBytes(FileSystem& fs, int fd, std::int64_t offset, std::int64_t size, std::uint64_t* hash) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // ReadFully gives a negative errno or the bytes it got; fewer than asked means the file ends
  // early, and `hash` is left untouched.
  std::int64_t got = ReadFully(fs, fd, bytes.data(), bytes.size(), offset);
  if (got < 0) return static_cast<int>(got);
  if (got != size) return -ERANGE;
  *hash = ContinueFnv1aHash(*hash, bytes);
  return 0;
}

}  // namespace

int LogFingerprint(FileSystem& fs, int fd, std::int64_t counted, std::uint64_t* fingerprint) {
  *fingerprint = 0;
  if (counted == 0) return 0;
  const std::uint64_t length = static_cast<std::uint64_t>(counted);
  std::uint8_t length_bytes[8];
  // Lowest byte first by shifts, so the fingerprint does not depend on the machine's byte order.
  for (int i = 0; i < 8; ++i) length_bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
  std::uint64_t hash = Fnv1aHash(length_bytes);
  const std::int64_t span = std::min(counted, kFingerprintSpan);
  int rc = HashBytes(fs, fd, 0, span, &hash);
  // The two spans may overlap: with 5000 counted they are bytes 0-4095 and 904-4999, with 100
  // counted the same 100 bytes twice.
  if (rc == 0) rc = HashBytes(fs, fd, counted - span, span, &hash);
  if (rc < 0) return rc;
  // 0 stands for "nothing counted".
  *fingerprint = hash == 0 ? 1 : hash;
  return 0;
}

int HashLogUpTo(FileSystem& fs, int fd, ContentHasher& hasher, std::int64_t to) {
  constexpr std::int64_t kPiece = 1 << 20;
  std::vector<std::uint8_t> bytes;
  // Goes on from the hasher's own offset and reads at most 1 MiB at a time: from 0 to 2500000 it
  // takes 1048576, 1048576 and 402848 bytes. On a failure the pieces already added stay in
  // `hasher`.
  while (hasher.Offset() < to) {
    const std::int64_t size = std::min(kPiece, to - hasher.Offset());
    bytes.resize(static_cast<std::size_t>(size));
    const std::int64_t got = ReadFully(fs, fd, bytes.data(), bytes.size(), hasher.Offset());
    if (got < 0) return static_cast<int>(got);
    if (got != size) return -ERANGE;
    hasher.Add(bytes);
  }
  return 0;
}

int HoldsCountedPart(FileSystem& fs, int fd, std::int64_t size, const LogMark& mark,
                     ContentHasher& hasher, bool* holds) {
  *holds = false;
  if (!mark.hashed || mark.counted == 0 || size < mark.counted) return 0;
  // What the caller's hasher held is dropped only from here on; the return above leaves it as it
  // was.
  hasher = ContentHasher();
  int rc = HashLogUpTo(fs, fd, hasher, mark.counted);
  if (rc == -ERANGE) return 0;  // cut short meanwhile
  if (rc < 0) return rc;
  *holds = hasher.Digest() == mark.hash;
  return 0;
}

int MarkAtRecordEnd(FileSystem& fs, int fd, std::int64_t counted, bool* at_end) {
  *at_end = counted == 0 || counted % kCallerRecordLength == 0;
  // One counted byte cannot end in CR LF, and `counted - 2` would be a negative offset.
  if (*at_end || counted < 2) return 0;
  std::uint8_t end[2];
  const std::int64_t got = ReadFully(fs, fd, end, sizeof end, counted - 2);
  if (got < 0) return static_cast<int>(got);
  *at_end = got == 2 && end[0] == '\r' && end[1] == '\n';
  return 0;
}

bool IsFileOfMark(const LogMark& mark, const FileStatus& status,
                  std::optional<std::uint64_t> counted_fingerprint) {
  if (status.inode != mark.inode) return false;
  if (status.device == mark.device) return true;
  // With nothing counted every file's fingerprint is 0, so a match would prove nothing. An absent
  // fingerprint equals none.
  return mark.counted > 0 && counted_fingerprint == mark.fingerprint;
}

bool CountedPartIntact(const LogMark& mark, const FileStatus& status,
                       std::optional<std::uint64_t> counted_fingerprint) {
  if (mark.counted == 0) return true;
  // The size is tested too, since the fingerprint is absent or meaningless for a file shorter than
  // the mark.
  return status.size >= mark.counted && counted_fingerprint == mark.fingerprint;
}

}  // namespace tallo
