// The scan of the caller log: every download record, in record order, hands
// its file's key to the place that counts it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/content_hash.h"
#include "base/file_system.h"
#include "base/record_file.h"
#include "store/count_file_format.h"

namespace tallo {

// Where the scan puts each download it finds.
using DownloadSink = std::function<void(const FileKey&)>;

// A broken place of a log of CR LF-ended records: bytes that belong to no
// whole record (a record cut short, or a piece of one another writer split),
// passed over to the next whole record.
struct SkippedBytes {
  std::int64_t offset = 0;  // from the log's first byte
  std::int64_t bytes = 0;
};

// What a log's bytes say it is, as far as the scan read it.
enum class LogShape {
  kRecords,           // 80-byte records, ending CR LF or without line ends
  kLinesEndLfAlone,   // no CR LF anywhere, line feeds among the records
  kLinesShortOfCrLf,  // lines ending CR LF, none of them 80 bytes long
};

// The broken places a scan lists one by one; the rest are only summed.
inline constexpr std::size_t kSkipsListed = 5;

// What the scan read.
struct CallersLogScan {
  std::int64_t records = 0;    // whole 80-byte records read
  std::int64_t downloads = 0;  // download records handed on
  // Where the next scan starts: just past the last record read (past its
  // CR LF in a log of CR LF-ended records), or where the scan started. A
  // record still without its end is left for a later scan.
  std::int64_t counted_to = 0;
  std::vector<SkippedBytes> skips;  // the first kSkipsListed
  std::int64_t skip_count = 0;      // every broken place passed over
  std::int64_t skipped_bytes = 0;
  LogShape shape = LogShape::kRecords;
};

// Reads the caller log from the byte `from` (where an earlier scan ended,
// or 0) to its last whole record, in large blocks; the log's length is
// taken again whenever the reading reaches it, so a log that grows during
// the scan is read to its new end. A log of CR LF-ended records is read in
// 80-byte slots while each ends with CR LF; a slot that does not is where a
// record broke, and the reading goes on with the 80 bytes that end at the
// next CR LF (or, nearer than 80 bytes, just past it). A log that holds no
// CR LF at all is read in slots from end to end, as its records stand.
// Given `hasher` (at `from`, or before it), every byte from the hasher's
// offset to the scan's end is handed to it as the scan passes it, while
// in the processor's cache: it ends at `counted_to`.
CallersLogScan ScanCallersLog(FileSystem& fs, const RecordFile& log, std::int64_t from,
                              const DownloadSink& count_download, ContentHasher* hasher = nullptr);

// Ends the run when the log is not one of 80-byte records (its lines end
// with LF alone, or with CR LF but short of 80 bytes), which counted anyway
// would let the night's schedule set its downloads aside uncounted.
void RefuseOddCallersLog(const RecordFile& log, const CallersLogScan& scan);

}  // namespace tallo
