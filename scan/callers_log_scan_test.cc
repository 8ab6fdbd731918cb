// The caller-log scan: a log that grows while it is read, read to its new
// end; broken places of a log of CR LF-ended records passed over to the
// next whole record; logs of another shape told apart.
#include "scan/callers_log_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <span>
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

// The download record of file `n`, and its key.
std::string Record(int n) { return DownloadRecord("F" + std::to_string(n) + ".ZIP"); }
std::string Key(int n) {
  std::string key = "F" + std::to_string(n) + ".ZIP";
  key.resize(12, ' ');
  return key;
}

struct Scanned {
  CallersLogScan scan;
  std::vector<std::string> downloads;
  std::uint64_t hash = 0;  // of the bytes to counted_to, as the scan continued it
};

std::span<const std::uint8_t> BytesOf(const std::string& text, std::size_t size) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), std::min(size, text.size())};
}

// The scan of a log of `bytes` from the byte `from` on, continuing the hash
// of the bytes before it as a run that keeps a record does. Given a hole,
// the log is that many bytes of a hole and then `bytes`.
Scanned ScanOf(const std::string& bytes, std::int64_t from = 0, off_t hole = 0) {
  testing::TempBoard board;
  board.Write("callers.log", "");
  const int out = ::open(board.Path("callers.log").c_str(), O_WRONLY);
  EXPECT_EQ(::pwrite(out, bytes.data(), bytes.size(), hole), static_cast<ssize_t>(bytes.size()));
  ::close(out);
  const std::string whole = std::string(static_cast<std::size_t>(hole), '\0') + bytes;
  ContentHasher before;
  before.Add(BytesOf(whole, static_cast<std::size_t>(from)));
  ContentHasher hasher(before.State());
  RecordFile log;
  log.name = "callers.log";
  log.record_length = kCallerRecordLength;
  log.fd = ::open(board.Path("callers.log").c_str(), O_RDONLY);
  EXPECT_GE(log.fd, 0);
  Scanned scanned;
  scanned.scan = ScanCallersLog(
      PosixFileSystem(), log, from,
      [&](const FileKey& key) { scanned.downloads.push_back(KeyText(key)); }, &hasher);
  ::close(log.fd);
  EXPECT_EQ(hasher.Offset(), scanned.scan.counted_to);
  scanned.hash = hasher.Digest();
  EXPECT_EQ(scanned.hash,
            ContentHash(BytesOf(whole, static_cast<std::size_t>(scanned.scan.counted_to))));
  return scanned;
}

std::vector<std::string> Keys(std::initializer_list<int> files) {
  std::vector<std::string> keys;
  for (int n : files) keys.push_back(Key(n));
  return keys;
}

std::string Skips(const CallersLogScan& scan) {
  std::string text;
  for (const SkippedBytes& skip : scan.skips) {
    text += std::to_string(skip.bytes) + "@" + std::to_string(skip.offset) + " ";
  }
  return text;
}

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
    EXPECT_EQ(scan.counted_to, c.records * 80);
    EXPECT_EQ(scan.skip_count, 0);
    ::close(log.fd);
    ::close(appender);
  }
}

// Records with no line ends, as a board that never ends its records writes
// them; and lines that lost their CRs.
std::string WithoutLineEnds(const std::string& log) {
  std::string records = log;
  for (std::size_t at = 78; at + 2 <= records.size(); at += 80) records.replace(at, 2, "  ");
  return records;
}
std::string LfAlone(const std::string& log) {
  std::string lines;
  for (std::size_t at = 0; at + 80 <= log.size(); at += 80) lines += log.substr(at, 78) + "\n";
  return lines;
}

TEST(CallersLogScan, ABrokenPlaceIsSkippedAndTheWholeRecordsAroundItCounted) {
  const std::string a = Record(8);      // another writer's, split in two around Record(2)
  const std::string junk(200000, 'j');  // its next CR LF beyond the first block read
  const struct {
    const char* what;
    std::string log;
    std::int64_t from;
    std::vector<std::string> downloads;
    std::int64_t counted_to;
    std::string skips;
  } cases[] = {
      {"a whole log", Record(1) + Record(2) + Record(3), 0, Keys({1, 2, 3}), 240, ""},
      {"a piece in the middle", Record(1) + Record(9).substr(0, 30) + Record(2) + Record(3), 0,
       Keys({1, 2, 3}), 270, "30@80 "},
      {"a piece at the start", Record(9).substr(0, 45) + Record(1) + Record(2), 0, Keys({1, 2}),
       205, "45@0 "},
      {"a piece at the end, awaiting the rest", Record(1) + Record(2) + Record(9).substr(0, 30), 0,
       Keys({1, 2}), 160, ""},
      {"a piece, then a record not yet ended",
       Record(1) + Record(9).substr(0, 50) + Record(2).substr(0, 78), 0, Keys({1}), 80, ""},
      {"the same, counted on from a mark",
       Record(1) + Record(9).substr(0, 50) + Record(2).substr(0, 78), 80, Keys({}), 80, ""},
      {"two writers, one record split around the other's",
       Record(1) + a.substr(0, 40) + Record(2) + a.substr(40) + Record(3), 0, Keys({1, 2, 3}), 320,
       "40@80 40@200 "},
      {"a piece that ends CR LF", Record(1) + a.substr(40) + Record(2), 0, Keys({1, 2}), 200,
       "40@80 "},
      {"a long stretch without CR LF", junk + Record(1) + Record(2), 0, Keys({1, 2}), 200000 + 160,
       "200000@0 "},
      {"a CR LF split across two reads", std::string(127921, 'j') + Record(1), 0, Keys({1}), 128001,
       "127921@0 "},
      {"a mark before a broken place", Record(1) + Record(9).substr(0, 10) + Record(2), 80,
       Keys({2}), 170, "10@80 "},
      {"a mark inside a record, as a slot-by-slot reading left it",
       Record(9).substr(0, 20) + Record(1) + Record(2), 80, Keys({2}), 180, "20@80 "},
      {"zeros, as a sparse log's hole reads", std::string(160, '\0') + Record(1), 0, Keys({1}), 240,
       ""},
      {"a piece, then zeros beyond the first block read",
       Record(1) + Record(9).substr(0, 30) + std::string(300000, '\0') + Record(2), 0, Keys({1, 2}),
       300190, "300030@80 "},
      {"zeros short of a record", std::string(100, '\0') + Record(1), 0, Keys({1}), 180, "20@80 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scanned scanned = ScanOf(c.log, c.from);
    EXPECT_EQ(scanned.downloads, c.downloads);
    EXPECT_EQ(scanned.scan.downloads, static_cast<std::int64_t>(c.downloads.size()));
    EXPECT_EQ(scanned.scan.counted_to, c.counted_to);
    EXPECT_EQ(Skips(scanned.scan), c.skips);
    EXPECT_EQ(scanned.scan.shape, LogShape::kRecords);
  }
}

// Every length a broken piece can have, in the middle and at the start.
TEST(CallersLogScan, APieceOfEveryLengthIsSkippedAlone) {
  for (int bytes = 1; bytes < 80; ++bytes) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes");
    const std::string piece = Record(9).substr(0, bytes);
    Scanned middle = ScanOf(Record(1) + piece + Record(2) + Record(3));
    EXPECT_EQ(middle.downloads, Keys({1, 2, 3}));
    EXPECT_EQ(middle.scan.counted_to, 240 + bytes);
    EXPECT_EQ(Skips(middle.scan), std::to_string(bytes) + "@80 ");
    Scanned start = ScanOf(piece + Record(1));
    EXPECT_EQ(start.downloads, Keys({1}));
    EXPECT_EQ(Skips(start.scan), std::to_string(bytes) + "@0 ");
  }
}

// A sparse log's hole is passed over unread, and hashed as the zeros it
// reads; ScanOf checks the hash, from the start and from a mark past it.
TEST(CallersLogScan, AHoleOfASparseLogIsHashedAsItsZeros) {
  const off_t hole = 16384 * kCallerRecordLength;
  for (std::int64_t from : {std::int64_t{0}, std::int64_t{hole} + 80}) {
    Scanned scanned = ScanOf(Record(1) + Record(2) + Record(3), from, hole);
    EXPECT_EQ(scanned.downloads.size(), from == 0 ? 3u : 2u);
    EXPECT_EQ(scanned.scan.counted_to, hole + 240);
  }
}

TEST(CallersLogScan, TheFirstBrokenPlacesAreListedAndTheRestSummed) {
  std::string log;
  for (int n = 1; n <= 7; ++n) log += Record(n) + std::string(static_cast<std::size_t>(n), 'x');
  Scanned scanned = ScanOf(log + Record(8));
  EXPECT_EQ(scanned.downloads, Keys({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Skips(scanned.scan), "1@80 2@161 3@243 4@326 5@410 ");
  EXPECT_EQ(scanned.scan.skip_count, 7);
  EXPECT_EQ(scanned.scan.skipped_bytes, 28);
}

TEST(CallersLogScan, LogsWithoutCrLfRecordsAreToldApart) {
  const std::string night = Record(1) + Record(2) + Record(3);
  std::string short_lines;
  for (int n = 1; n <= 3; ++n) short_lines += Record(n).substr(0, 40) + "\r\n";
  const struct {
    const char* what;
    std::string log;
    std::int64_t from;
    LogShape shape;
    std::int64_t records;
  } cases[] = {
      {"records with no line ends, read by slots", WithoutLineEnds(night), 0, LogShape::kRecords,
       3},
      {"the same from a mark", WithoutLineEnds(night), 80, LogShape::kRecords, 2},
      {"lines ending LF alone", LfAlone(night), 0, LogShape::kLinesEndLfAlone, 2},
      {"one record ending LF alone", std::string(79, 'x') + "\n", 0, LogShape::kLinesEndLfAlone, 1},
      {"lines ending CR LF, shorter than records", short_lines, 0, LogShape::kLinesShortOfCrLf, 0},
      {"shorter than a record", std::string(79, 'x'), 0, LogShape::kRecords, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scanned scanned = ScanOf(c.log, c.from);
    EXPECT_EQ(scanned.scan.shape, c.shape);
    EXPECT_EQ(scanned.scan.records, c.records);
  }
  // Read by slots, records without line ends count as they stand.
  EXPECT_EQ(ScanOf(WithoutLineEnds(night)).downloads, Keys({1, 2, 3}));
  EXPECT_EQ(ScanOf(WithoutLineEnds(night)).scan.counted_to, 240);
}

}  // namespace
}  // namespace tallo
