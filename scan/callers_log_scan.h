// The scan of the caller log: every download record, in record order, hands
// its file's key to the place that counts it.
#pragma once

#include <cstdint>
#include <functional>

#include "base/file_system.h"
#include "base/record_file.h"
#include "store/count_file_format.h"

namespace tallo {

// Where the scan puts each download it finds.
using DownloadSink = std::function<void(const FileKey&)>;

// What the scan read, for telling a log of another shape from an empty one.
struct CallersLogScan {
  std::int64_t records = 0;            // whole 80-byte records read
  bool some_record_ends_crlf = false;  // as a caller log's records do
  bool some_line_feed = false;         // in a record, while none ends with CR LF
  std::int64_t downloads = 0;          // download records handed on
};

// Reads the caller log from the record at byte `from` (a multiple of the
// record length) to its last whole one, in large blocks; the log's length
// is taken again whenever the reading reaches it, so a log that grows
// during the scan is read to its new end. `records` counts the records read
// from `from` on.
CallersLogScan ScanCallersLog(FileSystem& fs, const RecordFile& log, std::int64_t from,
                              const DownloadSink& count_download);

// Ends the run when the log holds whole records, not one of them ending with
// CR LF at its 79th and 80th bytes, and line feeds among them: a log whose
// lines lost their CRs, which counted as 80-byte records would let the
// night's schedule set its downloads aside uncounted. Records with no line
// ends at all are a log of 80-byte records still, and are counted.
void RefuseOddCallersLog(const RecordFile& log, const CallersLogScan& scan);

}  // namespace tallo
