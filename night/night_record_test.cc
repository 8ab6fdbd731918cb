// The night record's text: what is written reads back the same, any damage
// is told from a whole record, the marks in force follow the count file,
// and a log's mark tells its file from a new one on a freed inode.
#include "night/night_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "night/log_marks.h"
#include "testing/board.h"

namespace tallo {
namespace {

LogMark Mark(std::uint64_t device, std::uint64_t inode, std::int64_t counted,
             std::int64_t night_seen, std::uint64_t fingerprint, const std::string& name) {
  LogMark mark;
  mark.device = device;
  mark.inode = inode;
  mark.counted = counted;
  mark.night_seen = night_seen;
  mark.fingerprint = fingerprint;
  mark.name = name;
  return mark;
}

LogMark Hashed(LogMark mark, std::uint64_t chain, std::uint64_t hash) {
  mark.hashed = true;
  mark.hash_chain = chain;
  mark.hash = hash;
  return mark;
}

NightRecord Sample() {
  NightRecord record;
  record.current = {
      0x0123456789abcdefULL,
      52,
      "20261229",
      {Hashed(Mark(2049, 131074, 720, 750, 0xfedcba9876543210ULL, "CALLERS.LOG-20261229"), 0x12,
              0x34),
       Mark(2049, 131090, 0, 0, 0, "CALLERS.LOG"),
       // A name of any bytes stays one word of one line.
       Mark(7, 9, 80, 80, 1, "a b%c\n\x01\xe9")}};
  // The marks of a record of the release before: no night, no hash.
  record.before = {0x1111, 26, "", {Mark(2049, 131074, 0, 0, 0, "CALLERS.LOG")}};
  return record;
}

TEST(NightRecord, WhatIsWrittenReadsBackTheSame) {
  const NightRecord record = Sample();
  const std::string text = NightRecordText(record);
  EXPECT_TRUE(
      text.starts_with("tallo night record\ncounts 0123456789abcdef 52 20261229\n"
                       "log 2049 131074 720 750 fedcba9876543210 0000000000000012 "
                       "0000000000000034 CALLERS.LOG-20261229\n"))
      << text;
  EXPECT_NE(text.find(" a%20b%25c%0A%01%E9\n"), std::string::npos) << text;
  EXPECT_NE(
      text.find("before 0000000000001111 26\nlog 2049 131074 0 0 0000000000000000 CALLERS.LOG\n"),
      std::string::npos)
      << text;
  EXPECT_EQ(ParseNightRecord(text), record);
  NightRecord empty;
  EXPECT_EQ(ParseNightRecord(NightRecordText(empty)), empty);
}

TEST(NightRecord, ARecordNotWholeIsNone) {
  const std::string text = NightRecordText(Sample());
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut short by a byte", text.substr(0, text.size() - 1)},
      {"cut at a line", text.substr(0, text.find("before"))},
      {"a byte changed",
       [&] {
         std::string t = text;
         t[t.find("720")] = '8';
         return t;
       }()},
      {"a byte more", text + "x"},
      {"another first line", "tallo night record 2" + text.substr(18)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseNightRecord(c.text).has_value()) << c.what;
  }
}

// A mark names a log below the board's directory, name by name: a dated
// log kept in a directory of the board's reads back, and a name that would
// lead out of the board makes the record none.
TEST(NightRecord, AMarkNamesALogBelowTheBoardAndNothingElse) {
  const struct {
    std::string name;
    bool below;
  } names[] = {
      {"callers.log-20270101", true},
      {"old/callers.log-20270101", true},
      {"logs/2027/CALLERS.LOG-20270101", true},
      {"..", false},
      {"../callers.log-20270101", false},
      {"old/../../srv/other/callers.log", false},
      {"/srv/other/callers.log", false},
      {"old//callers.log", false},
      {"./callers.log", false},
      {"old/", false},
      {"", false},
      {std::string("old\0x", 5), false},
  };
  for (const auto& [name, below] : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(IsNameBelowBoard(name), below);
    NightRecord record = Sample();
    record.current.logs[0].name = name;
    const std::optional<NightRecord> read = ParseNightRecord(NightRecordText(record));
    EXPECT_EQ(read.has_value(), below);
    if (read) {
      EXPECT_EQ(read->current.logs[0].name, name);
    }
  }
}

TEST(NightRecord, TheMarksInForceAreThoseOfTheCountFileThatStands) {
  const NightRecord record = Sample();
  const std::vector<std::uint8_t> of_52(52, 'x');
  const std::vector<std::uint8_t> of_26(26, 'x');
  EXPECT_EQ(MarksInForce(record, of_52, 0x0123456789abcdefULL), &record.current);
  EXPECT_EQ(MarksInForce(record, of_26, 0x1111), &record.before);
  EXPECT_EQ(MarksInForce(record, of_52, 0x1111), nullptr);  // the length too
  EXPECT_EQ(MarksInForce(record, of_26, 0x2222), nullptr);
}

// The release before named the count file by the FNV-1a hash of its bytes:
// a record it wrote (night/testdata/previous-release, a night of it on 50
// records of the sample log) is still of the count file beside it, and of
// no other of the same length.
TEST(NightRecord, ARecordOfThePreviousReleaseIsOfItsCountFile) {
  const std::string dir = std::string(TALLO_SOURCE_DIR) + "/night/testdata/previous-release/";
  std::optional<NightRecord> record = ParseNightRecord(testing::ReadFileBytes(dir + "tallo.ngt"));
  ASSERT_TRUE(record.has_value());
  const std::string text = testing::ReadFileBytes(dir + "tallo.dat");
  std::vector<std::uint8_t> counts(text.begin(), text.end());
  ASSERT_NE(record->current.counts_hash, ContentHash(counts));
  EXPECT_EQ(MarksInForce(*record, counts, ContentHash(counts)), &record->current);
  ASSERT_EQ(record->current.logs.size(), 2u);
  EXPECT_EQ(record->current.logs[0].counted, 4000);
  // Its before: the count file it found, none.
  EXPECT_EQ(MarksInForce(*record, {}, ContentHash({})), &record->before);
  counts.back() ^= 1;
  EXPECT_EQ(MarksInForce(*record, counts, ContentHash(counts)), nullptr);
}

// A mark names its file by inode, and by device or, where devices are
// numbered anew, by what was counted; what was counted is intact while the
// file is no shorter and its counted bytes keep their fingerprint.
TEST(NightRecord, AMarkTellsItsFileAndWhetherWhatWasCountedIsIntact) {
  const LogMark mark = Mark(1, 100, 160, 160, 0xabc, "callers.log");
  auto status = [](std::uint64_t device, std::uint64_t inode, std::int64_t size) {
    FileStatus s;
    s.device = device;
    s.inode = inode;
    s.size = size;
    return s;
  };
  const struct {
    const char* what;
    FileStatus found;
    std::optional<std::uint64_t> fingerprint;
    bool file_of_mark, intact;
  } cases[] = {
      {"the same file, grown", status(1, 100, 240), 0xabc, true, true},
      {"another inode", status(1, 101, 240), 0xabc, false, true},
      {"its device numbered anew", status(2, 100, 240), 0xabc, true, true},
      {"another device, other bytes", status(2, 100, 240), 0xdef, false, false},
      {"a new file on the freed inode", status(1, 100, 240), 0xdef, true, false},
      {"cut shorter", status(1, 100, 80), std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsFileOfMark(mark, c.found, c.fingerprint), c.file_of_mark);
    EXPECT_EQ(CountedPartIntact(mark, c.found, c.fingerprint), c.intact);
  }
  const LogMark nothing_counted = Mark(1, 100, 0, 0, 0, "callers.log");
  EXPECT_TRUE(CountedPartIntact(nothing_counted, status(1, 100, 0), std::nullopt));
  EXPECT_FALSE(IsFileOfMark(nothing_counted, status(2, 100, 0), 0));
}

// The fingerprint changes with the counted bytes' start, end and length,
// and not with what follows them.
TEST(NightRecord, TheFingerprintIsOfTheCountedBytesAlone) {
  testing::TempBoard board;
  auto fingerprint = [&](const std::string& bytes, std::int64_t counted) {
    board.Write("log", bytes);
    int fd = PosixFileSystem().OpenAt(-100, board.Path("log"), OpenMode::kRead);
    EXPECT_GE(fd, 0);
    std::uint64_t value = 0;
    int rc = LogFingerprint(PosixFileSystem(), fd, counted, &value);
    EXPECT_EQ(PosixFileSystem().Close(fd), 0);
    return rc == 0 ? std::optional(value) : std::nullopt;
  };
  const std::string log(10000, 'x');
  std::string other_start = log, other_end = log;
  other_start[0] = 'y';
  other_end[7999] = 'y';
  const std::optional<std::uint64_t> counted = fingerprint(log, 8000);
  ASSERT_TRUE(counted.has_value());
  EXPECT_NE(*counted, 0u);
  EXPECT_EQ(fingerprint(log + "more", 8000), counted);
  EXPECT_NE(fingerprint(other_start, 8000), counted);
  EXPECT_NE(fingerprint(other_end, 8000), counted);
  EXPECT_NE(fingerprint(log, 7920), counted);
  EXPECT_EQ(fingerprint(log, 0), 0u);
  EXPECT_EQ(fingerprint(log.substr(0, 100), 8000), std::nullopt);  // shorter: -ERANGE
}

}  // namespace
}  // namespace tallo
