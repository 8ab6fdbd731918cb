// The caller-log scan over a log that grows while it is read: the board
// appends its calls as they come, and the scan reads to the log's new end.
#include "scan/callers_log_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scan/download_record.h"
#include "testing/board.h"
#include "testing/fault_file_system.h"

namespace tallo {
namespace {

using testing::CallerRecord;
using testing::DownloadRecord;

std::string KeyText(const FileKey& key) { return std::string(key.begin(), key.end()); }

TEST(CallersLogScan, ALogGrownDuringTheScanIsReadToItsNewEnd) {
  // Each growth: two whole records, one a download, and the part of a third
  // that the next growth completes.
  const std::string third = DownloadRecord("c.zip");
  const std::string growths[] = {
      DownloadRecord("b.zip") + CallerRecord("  >  Logoff") + third.substr(0, 30),
      third.substr(30) + DownloadRecord("d.zip") + CallerRecord("  >  Logoff"),
  };
  const struct {
    int grown;  // how many of the reads append a growth before they run
    std::int64_t records;
    std::vector<std::string> downloads;
  } cases[] = {
      {0, 2, {"A.ZIP       "}},
      {1, 4, {"A.ZIP       ", "B.ZIP       "}},
      {2, 7, {"A.ZIP       ", "B.ZIP       ", "C.ZIP       ", "D.ZIP       "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("grown " + std::to_string(c.grown) + " times");
    testing::TempBoard board;
    board.Write("callers.log", DownloadRecord("a.zip") + CallerRecord("  >  Logoff"));
    int appender = ::open(board.Path("callers.log").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appender, 0);
    testing::FaultFileSystem fs(PosixFileSystem());
    fs.BeforeEachCall([&](testing::Call call) {
      int reads = fs.Calls(testing::Call::kRead);
      if (call != testing::Call::kRead || reads > c.grown) return;
      const std::string& growth = growths[reads - 1];
      ASSERT_EQ(::write(appender, growth.data(), growth.size()),
                static_cast<ssize_t>(growth.size()));
    });
    RecordFile log;
    log.name = "callers.log";
    log.record_length = kCallerRecordLength;
    log.fd = ::open(board.Path("callers.log").c_str(), O_RDONLY);
    ASSERT_GE(log.fd, 0);
    std::vector<std::string> downloads;
    CallersLogScan scan =
        ScanCallersLog(fs, log, 0, [&](const FileKey& key) { downloads.push_back(KeyText(key)); });
    EXPECT_EQ(scan.records, c.records);
    EXPECT_EQ(scan.downloads, static_cast<std::int64_t>(c.downloads.size()));
    EXPECT_EQ(downloads, c.downloads);
    EXPECT_TRUE(scan.some_record_ends_crlf);
    ::close(log.fd);
    ::close(appender);
  }
}

}  // namespace
}  // namespace tallo
