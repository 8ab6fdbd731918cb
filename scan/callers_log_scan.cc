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
};

// 128,000 bytes a read: few enough system calls, and small enough to stay in
// the processor's cache while copied and examined (larger blocks measured slower).
constexpr std::int64_t kBlockRecords = 1600;

}  // namespace

void ScanCallersLog(FileSystem& fs, const RecordFile& log, const DownloadSink& count_download) {
  std::vector<std::uint8_t> block(kBlockRecords * kCallerRecordLength);
  std::int64_t offset = 0;
  FileKey key;
  for (;;) {
    std::int64_t length = FileLength(fs, log, kLocLogLength);
    std::int64_t whole = (length - offset) / kCallerRecordLength;
    if (whole <= 0) return;
    std::int64_t want = std::min(whole, kBlockRecords) * kCallerRecordLength;
    std::int64_t got = ReadFully(fs, log.fd, block.data(), static_cast<std::size_t>(want), offset);
    if (got < 0) FailRunForErrno(static_cast<int>(-got), kLocLogRead, log.name);
    std::int64_t records = got / kCallerRecordLength;
    if (records == 0) return;  // the log was cut short while being read
    for (std::int64_t r = 0; r < records; ++r) {
      const std::uint8_t* record = block.data() + r * kCallerRecordLength;
      if (HasFileMarker(record) && MatchDownloadRecord(record, &key)) {
        count_download(key);
      }
    }
    offset += records * kCallerRecordLength;
  }
}

}  // namespace tallo
