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
};

// 128,000 bytes a read: few enough system calls, and small enough to stay in
// the processor's cache while copied and examined (larger blocks measured slower).
constexpr std::int64_t kBlockRecords = 1600;

// True when the record ends with CR LF, as each of a caller log's does.
bool EndsWithCrLf(const std::uint8_t* record) {
  return record[kCallerRecordLength - 2] == '\r' && record[kCallerRecordLength - 1] == '\n';
}

// True when the record holds zeros only, as a hole of a sparse log reads.
bool IsZeros(const std::uint8_t* record) {
  return std::all_of(record, record + kCallerRecordLength, [](std::uint8_t b) { return b == 0; });
}

// The offset of the first record from `offset` on that holds data, the
// records of a hole passed over (they hold zeros and so no download).
std::int64_t PastHoles(FileSystem& fs, const RecordFile& log, std::int64_t offset,
                       std::int64_t length) {
  std::int64_t data = fs.NextData(log.fd, offset);
  if (data == -ENXIO) data = length;  // nothing but a hole to the end
  if (data < 0) FailRunForErrno(static_cast<int>(-data), kLocLogData, log.name);
  std::int64_t record = std::min(data, length) / kCallerRecordLength * kCallerRecordLength;
  return std::max(record, offset);
}

}  // namespace

CallersLogScan ScanCallersLog(FileSystem& fs, const RecordFile& log, std::int64_t from,
                              const DownloadSink& count_download) {
  CallersLogScan scan;
  std::vector<std::uint8_t> block(kBlockRecords * kCallerRecordLength);
  std::int64_t offset = from;
  std::int64_t length = FileLength(fs, log, kLocLogLength);
  FileKey key;
  // Holes are looked for at the start and after a block that ends in zeros,
  // so that a log without holes costs no more calls.
  bool maybe_hole = true;
  for (;;) {
    if (maybe_hole) {
      std::int64_t data = PastHoles(fs, log, offset, length);
      scan.records += (data - offset) / kCallerRecordLength;
      offset = data;
    }
    std::int64_t whole = (length - offset) / kCallerRecordLength;
    if (whole <= 0) {
      // At the end as last seen: the log may have grown since.
      length = FileLength(fs, log, kLocLogLength);
      whole = (length - offset) / kCallerRecordLength;
      if (whole <= 0) return scan;
    }
    std::int64_t want = std::min(whole, kBlockRecords) * kCallerRecordLength;
    std::int64_t got = ReadFully(fs, log.fd, block.data(), static_cast<std::size_t>(want), offset);
    if (got < 0) FailRunForErrno(static_cast<int>(-got), kLocLogRead, log.name);
    std::int64_t records = got / kCallerRecordLength;
    if (records == 0) return scan;  // the log was cut short while being read
    // Looked for until one is found, so that the scan keeps its speed.
    for (std::int64_t r = 0; r < records && !scan.some_record_ends_crlf; ++r) {
      scan.some_record_ends_crlf = EndsWithCrLf(block.data() + r * kCallerRecordLength);
    }
    if (!scan.some_record_ends_crlf && !scan.some_line_feed) {
      scan.some_line_feed =
          std::memchr(block.data(), '\n',
                      static_cast<std::size_t>(records * kCallerRecordLength)) != nullptr;
    }
    for (std::int64_t r = 0; r < records; ++r) {
      const std::uint8_t* record = block.data() + r * kCallerRecordLength;
      if (HasFileMarker(record) && MatchDownloadRecord(record, &key)) {
        count_download(key);
        ++scan.downloads;
      }
    }
    scan.records += records;
    offset += records * kCallerRecordLength;
    maybe_hole = IsZeros(block.data() + (records - 1) * kCallerRecordLength);
  }
}

void RefuseOddCallersLog(const RecordFile& log, const CallersLogScan& scan) {
  if (scan.records == 0 || scan.some_record_ends_crlf || !scan.some_line_feed) return;
  FailRun(kErrBadRecordLength, kLocOddLog,
          "tallo: " + log.name +
              ": no record ends with CR LF at bytes 79 and 80: not a caller log of 80-byte "
              "records, nothing counted; if its lines end with LF alone, restore the CRs "
              "(sed -i 's/$/\\r/' " +
              log.name + ", or unix2dos " + log.name + ") and run tallo again");
}

}  // namespace tallo
