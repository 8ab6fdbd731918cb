// The caller-log scan.
#include "scan/callers_log_scan.h"

#include <algorithm>
#include <vector>

#include "base/failure.h"
#include "scan/download_record.h"

namespace tallo {
namespace {

enum Location {
  kLocLogLength = 3101,
  kLocLogRead = 3102,
  kLocOddLog = 3103,
};

// 128,000 bytes a read: few enough system calls, and small enough to stay in
// the processor's cache while copied and examined (larger blocks measured slower).
constexpr std::int64_t kBlockRecords = 1600;

// True when the record ends with CR LF, as each of a caller log's does.
bool EndsWithCrLf(const std::uint8_t* record) {
  return record[kCallerRecordLength - 2] == '\r' && record[kCallerRecordLength - 1] == '\n';
}

}  // namespace

CallersLogScan ScanCallersLog(FileSystem& fs, const RecordFile& log,
                              const DownloadSink& count_download) {
  CallersLogScan scan;
  std::vector<std::uint8_t> block(kBlockRecords * kCallerRecordLength);
  std::int64_t offset = 0;
  std::int64_t length = FileLength(fs, log, kLocLogLength);
  FileKey key;
  for (;;) {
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
    for (std::int64_t r = 0; r < records; ++r) {
      const std::uint8_t* record = block.data() + r * kCallerRecordLength;
      if (HasFileMarker(record) && MatchDownloadRecord(record, &key)) {
        count_download(key);
        ++scan.downloads;
      }
    }
    scan.records += records;
    offset += records * kCallerRecordLength;
  }
}

void RefuseOddCallersLog(const RecordFile& log, const CallersLogScan& scan) {
  if (scan.records == 0 || scan.some_record_ends_crlf) return;
  FailRun(kErrBadRecordLength, kLocOddLog,
          "tallo: " + log.name +
              ": no record ends with CR LF at bytes 79 and 80: not a caller log of 80-byte "
              "records, nothing counted; if its lines end with LF alone, restore the CRs "
              "(sed -i 's/$/\\r/' " +
              log.name + ", or unix2dos " + log.name + ") and run tallo again");
}

}  // namespace tallo
