// The scan of the caller log: every download record, in record order, hands
// its file's key to the place that counts it.
#pragma once

#include <functional>

#include "base/file_system.h"
#include "base/record_file.h"
#include "store/count_file_format.h"

namespace tallo {

// Where the scan puts each download it finds.
using DownloadSink = std::function<void(const FileKey&)>;

// Reads the caller log from its first record to its last whole one, in large
// blocks; the log's length is taken again whenever a block runs out, so a
// log that grows during the scan is read to its new end.
void ScanCallersLog(FileSystem& fs, const RecordFile& log, const DownloadSink& count_download);

}  // namespace tallo
