// The caller-log scan.
#include "scan/callers_log_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/failure.h"
#include "scan/download_record.h"

namespace tallo {
namespace {

enum Location {
  kLocLogLength = 3101,
  kLocLogRead = 3102,
  kLocOddLog = 3103,
  kLocLogData = 3104,
  kLocShortLines = 3201,
};

constexpr std::int64_t kRecord = kCallerRecordLength;

// 128,000 bytes a read: few enough system calls, and small enough to stay in
// the processor's cache while copied and examined (larger blocks measured slower).
constexpr std::int64_t kBlockBytes = 1600 * kRecord;

// True when the record ends with CR LF, as each of a caller log's does: one
// load and one compare, which keep a whole log's scan at the speed of reading.
bool EndsWithCrLf(const std::uint8_t* record) {
  static constexpr char kLineEnd[] = "\r\n";
  std::uint16_t end, expected;
  std::memcpy(&end, record + kRecord - 2, 2);
  std::memcpy(&expected, kLineEnd, 2);
  return end == expected;
}

// True when the record holds zeros only, as a hole of a sparse log reads.
bool IsZeros(const std::uint8_t* record) {
  return std::all_of(record, record + kRecord, [](std::uint8_t b) { return b == 0; });
}

// The position just past the first CR LF of bytes[at, size), or -1.
std::int64_t LineEndIn(const std::uint8_t* bytes, std::int64_t at, std::int64_t size) {
  while (size - at >= 2) {
    const void* cr = std::memchr(bytes + at, '\r', static_cast<std::size_t>(size - 1 - at));
    if (cr == nullptr) return -1;
    at = static_cast<const std::uint8_t*>(cr) - bytes;
    if (bytes[at + 1] == '\n') return at + 2;
    ++at;
  }
  return -1;
}

// Hands on the downloads among the records of bytes[at, size) and gives the
// position where they end: at the first slot that does not end CR LF (any
// slot is a record where `kAnySlot`), or the first that is not whole. The
// loop that sets the scan's pace.
template <bool kAnySlot>
std::int64_t ReadRecords(const std::uint8_t* bytes, std::int64_t at, std::int64_t size,
                         const DownloadSink& count_download, std::int64_t& downloads) {
  FileKey key;
  for (; at + kRecord <= size; at += kRecord) {
    const std::uint8_t* record = bytes + at;
    if (!kAnySlot && !EndsWithCrLf(record)) break;
    if (HasFileMarker(record) && MatchDownloadRecord(record, &key)) {
      count_download(key);
      ++downloads;
    }
  }
  return at;
}

// One scan of one log: where it stands and what it has found so far.
class LogScanner {
 public:
  LogScanner(FileSystem& fs, const RecordFile& log, std::int64_t from,
             const DownloadSink& count_download, ContentHasher* hasher)
      : fs_(fs),
        log_(log),
        from_(from),
        count_download_(count_download),
        hasher_(hasher != nullptr && hasher->Offset() <= from ? hasher : nullptr),
        block_(kBlockBytes) {}

  CallersLogScan Scan();

 private:
  // The first data at or after `offset`, or the log's end: the offset past
  // a hole of a sparse log.
  std::int64_t DataFrom(std::int64_t offset);
  // The offset just past the first CR LF at or after `at` in the log, or -1
  // when none is there yet.
  std::int64_t NextLineEnd(std::int64_t at);
  // The bytes from the broken place `at` to the CR LF that ends at `end`
  // are passed over: the offset of the whole record that ends there, or of
  // `end` itself where fewer than 80 bytes lie between.
  std::int64_t SkipTo(std::int64_t at, std::int64_t end);
  // True when the record before `from_` ends with CR LF.
  bool EndsLineBeforeStart();
  // Hands the hasher the log's bytes from its offset to `to`, read again:
  // those before `from_`, and those of a broken place past a block.
  void HashReadTo(std::int64_t to);
  // ... the `size` bytes at `bytes`, which are the log's at the hasher's
  // offset, and `size` zeros of a hole.
  void Hash(const std::uint8_t* bytes, std::int64_t size) {
    if (hasher_ != nullptr) hasher_->Add({bytes, static_cast<std::size_t>(size)});
  }
  void HashZeros(std::int64_t size);
  // True when the log is one of CR LF-ended records: the scan found a CR LF,
  // or the record before `from_` ends with one.
  bool HoldsLineEnds() {
    return took_crlf_record_ || scan_.skip_count > 0 || EndsLineBeforeStart();
  }

  FileSystem& fs_;
  const RecordFile& log_;
  const std::int64_t from_;
  const DownloadSink& count_download_;
  ContentHasher* const hasher_;  // none where the run keeps no hash
  std::vector<std::uint8_t> block_;
  std::int64_t length_ = 0;
  CallersLogScan scan_;
  bool took_crlf_record_ = false;
  bool by_slots_ = false;          // the log holds no CR LF: every slot is a record
  bool line_feed_ = false;         // among the records read by slots
  std::int64_t short_pieces_ = 0;  // pieces skipped that end CR LF short of a record
};

std::int64_t LogScanner::DataFrom(std::int64_t offset) {
  std::int64_t data = fs_.NextData(log_.fd, offset);
  if (data == -ENXIO) data = length_;  // nothing but a hole to the end
  if (data < 0) FailRunForErrno(static_cast<int>(-data), kLocLogData, log_.name);
  return std::max(std::min(data, length_), offset);
}

std::int64_t LogScanner::NextLineEnd(std::int64_t at) {
  for (;;) {
    while (length_ - at >= 2) {
      const std::size_t want = static_cast<std::size_t>(std::min(length_ - at, kBlockBytes));
      const std::int64_t got = ReadFully(fs_, log_.fd, block_.data(), want, at);
      if (got < 0) FailRunForErrno(static_cast<int>(-got), kLocLogRead, log_.name);
      if (got < 2) return -1;  // the log was cut short while being read
      const std::int64_t end = LineEndIn(block_.data(), 0, got);
      if (end >= 0) return at + end;
      // A CR at the block's last byte is looked at again with the next.
      at += got - 1;
      if (block_[static_cast<std::size_t>(got - 1)] == 0) at = DataFrom(at);
    }
    const std::int64_t length = FileLength(fs_, log_, kLocLogLength);
    if (length <= length_) return -1;
    length_ = length;
  }
}

std::int64_t LogScanner::SkipTo(std::int64_t at, std::int64_t end) {
  const std::int64_t next = end - at > kRecord ? end - kRecord : end;
  if (end - at < kRecord) ++short_pieces_;
  if (scan_.skips.size() < kSkipsListed) scan_.skips.push_back({at, next - at});
  ++scan_.skip_count;
  scan_.skipped_bytes += next - at;
  return next;
}

void LogScanner::HashReadTo(std::int64_t to) {
  while (hasher_ != nullptr && hasher_->Offset() < to) {
    const std::int64_t at = hasher_->Offset();
    const std::size_t want = static_cast<std::size_t>(std::min(to - at, kBlockBytes));
    const std::int64_t got = ReadFully(fs_, log_.fd, block_.data(), want, at);
    if (got < 0) FailRunForErrno(static_cast<int>(-got), kLocLogRead, log_.name);
    if (got == 0) return;  // cut short: the caller's hash finds it so
    Hash(block_.data(), got);
  }
}

void LogScanner::HashZeros(std::int64_t size) {
  static constexpr std::uint8_t kZeros[4096] = {};
  for (; hasher_ != nullptr && size > 0; size -= std::min<std::int64_t>(size, sizeof kZeros)) {
    Hash(kZeros, std::min<std::int64_t>(size, sizeof kZeros));
  }
}

bool LogScanner::EndsLineBeforeStart() {
  if (from_ < 2) return false;
  std::uint8_t before[2];
  const std::int64_t got = ReadFully(fs_, log_.fd, before, sizeof before, from_ - 2);
  if (got < 0) FailRunForErrno(static_cast<int>(-got), kLocLogRead, log_.name);
  return got == 2 && before[0] == '\r' && before[1] == '\n';
}

CallersLogScan LogScanner::Scan() {
  std::int64_t offset = from_;
  HashReadTo(from_);
  length_ = FileLength(fs_, log_, kLocLogLength);
  // Holes are looked for at the start and after a block that ends in zeros,
  // so that a log without holes costs no more calls.
  bool maybe_hole = true;
  for (;;) {
    if (maybe_hole) {
      const std::int64_t data = offset + (DataFrom(offset) - offset) / kRecord * kRecord;
      scan_.records += (data - offset) / kRecord;
      HashZeros(data - offset);
      offset = data;
    }
    if (length_ - offset < kRecord) {
      // At the end as last seen: the log may have grown since.
      length_ = FileLength(fs_, log_, kLocLogLength);
      if (length_ - offset < kRecord) break;
    }
    const std::size_t want = static_cast<std::size_t>(std::min(length_ - offset, kBlockBytes));
    const std::int64_t got = ReadFully(fs_, log_.fd, block_.data(), want, offset);
    if (got < 0) FailRunForErrno(static_cast<int>(-got), kLocLogRead, log_.name);
    if (got < kRecord) break;  // the log was cut short while being read
    const std::uint8_t* block = block_.data();
    std::int64_t at = 0;
    bool unended = false;  // a broken place whose next CR LF lies beyond the block
    std::int64_t records = 0;
    while (at + kRecord <= got) {
      const std::int64_t start = at;
      at = by_slots_ ? ReadRecords<true>(block, at, got, count_download_, scan_.downloads)
                     : ReadRecords<false>(block, at, got, count_download_, scan_.downloads);
      records += (at - start) / kRecord;
      took_crlf_record_ = took_crlf_record_ || (at > start && !by_slots_);
      if (at + kRecord > got) break;
      if (IsZeros(block + at)) {  // a hole's record, which holds no download
        ++records;
        at += kRecord;
        continue;
      }
      const std::int64_t end = LineEndIn(block, at, got);
      if (end < 0) {
        unended = true;
        break;
      }
      at = SkipTo(offset + at, offset + end) - offset;
    }
    if (by_slots_ && !line_feed_) {
      line_feed_ = std::memchr(block, '\n', static_cast<std::size_t>(at)) != nullptr;
    }
    maybe_hole = records > 0 && at >= kRecord && IsZeros(block + at - kRecord);
    scan_.records += records;
    // Passed, counted or skipped: hashed while the block holds them.
    Hash(block, at);
    if (!unended) {
      offset += at;
      continue;
    }
    const std::int64_t end = NextLineEnd(offset + got - 1);
    offset += at;
    if (end >= 0) {
      offset = SkipTo(offset, end);
      HashReadTo(offset);
    } else if (HoldsLineEnds()) {
      break;  // a record without its end yet: a later scan reads it whole
    } else {
      by_slots_ = true;  // no CR LF at all: the log's records are its slots
    }
  }
  scan_.counted_to = offset;
  if (by_slots_ && line_feed_ && !took_crlf_record_) {
    scan_.shape = LogShape::kLinesEndLfAlone;
  } else if (!took_crlf_record_ && short_pieces_ >= 2 && !EndsLineBeforeStart()) {
    scan_.shape = LogShape::kLinesShortOfCrLf;
  }
  return scan_;
}

}  // namespace

CallersLogScan ScanCallersLog(FileSystem& fs, const RecordFile& log, std::int64_t from,
                              const DownloadSink& count_download, ContentHasher* hasher) {
  return LogScanner(fs, log, from, count_download, hasher).Scan();
}

void RefuseOddCallersLog(const RecordFile& log, const CallersLogScan& scan) {
  switch (scan.shape) {
    case LogShape::kRecords:
      return;
    case LogShape::kLinesEndLfAlone:
      FailRun(kErrBadRecordLength, kLocOddLog,
              "tallo: " + log.name +
                  ": its lines end with LF alone, not CR LF: not a caller log of 80-byte "
                  "records, nothing counted; restore the CRs (sed -i 's/$/\\r/' " +
                  log.name + ", or unix2dos " + log.name + ") and run tallo again");
    case LogShape::kLinesShortOfCrLf:
      FailRun(kErrBadRecordLength, kLocShortLines,
              "tallo: " + log.name +
                  ": its lines end with CR LF but none is 80 bytes long: not a caller log of "
                  "80-byte records, nothing counted; have the board write each record in 80 "
                  "bytes, CR LF its last two");
  }
}

}  // namespace tallo
