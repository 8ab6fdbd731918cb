// The header record and the count update, on real count files.
#include <gtest/gtest.h>

#include "driver/failure.h"
#include "store/count_file.h"
#include "store/count_file_format.h"
#include "store/count_update.h"
#include "testing/board.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::FixedClock;
using testing::TempBoard;

const std::string kHeader = CountRecordBytes(1, "tallo.$$$", "01-05-1989");

FileKey Key(std::string_view name) {
  FileKey key;
  key.fill(' ');
  std::copy(name.begin(), name.end(), key.begin());
  return key;
}

class CountStoreTest : public ::testing::Test {
 protected:
  // Opens a count file holding `bytes`, as the run does before the scan.
  void Open(const std::string& bytes) {
    board_.Write("tallo.dat", bytes);
    OpenRecordFile(PosixFileSystem(), state_.count_file, board_.Path("tallo.dat"), "tallo.dat",
                   kCountRecordLength, 1);
    if (CountFileNeedsHeader(state_)) InitCountFile(state_);
    LoadCountStore(state_);
  }
  void TearDown() override {
    ReleaseCountStore(state_);
    if (state_.count_file.fd >= 0) PosixFileSystem().Close(state_.count_file.fd);
  }
  std::string File() const { return board_.Read("tallo.dat"); }

  TempBoard board_;
  FixedClock clock_{"02-02-1989"};
  RunState state_{PosixFileSystem(), clock_};
};

TEST_F(CountStoreTest, HeaderIsWrittenOnlyWhenRecordOneCountsZero) {
  const std::string files = CountRecordBytes(3, "A.ZIP", "01-01-1989");
  const struct {
    std::string before, after;
  } cases[] = {
      {"", CountRecordBytes(1, "tallo.$$$", "02-02-1989")},
      {std::string(2, '\0'), CountRecordBytes(1, "tallo.$$$", "02-02-1989")},
      {std::string(2, '\0') + "junk" + std::string(20, 'j') + files,
       CountRecordBytes(1, "tallo.$$$", "02-02-1989") + files},
      {kHeader + files, kHeader + files},
      {CountRecordBytes(2, "x", "d") + files, CountRecordBytes(2, "x", "d") + files},
      {CountRecordBytes(-1, "x", "d"), CountRecordBytes(-1, "x", "d")},
      {CountRecordBytes(256, "x", "d"), CountRecordBytes(256, "x", "d")},
      // Shorter than a record: no count in it, whatever its first bytes.
      {"\x01", CountRecordBytes(1, "tallo.$$$", "02-02-1989")},
      {CountRecordBytes(5, "x", "d").substr(0, 25), CountRecordBytes(1, "tallo.$$$", "02-02-1989")},
  };
  for (const auto& c : cases) {
    Open(c.before);
    EXPECT_EQ(File(), c.after);
    TearDown();
    state_.count_file = {};
  }
}

TEST_F(CountStoreTest, NewFilesAreAppendedAndFoundAgainInTheSameRun) {
  Open(kHeader);
  CountDownload(state_, Key("DEMO.ZIP"));
  CountDownload(state_, Key("DEMO.ZIP"));
  CountDownload(state_, Key("OTHER.ARC"));
  EXPECT_EQ(File(), kHeader + CountRecordBytes(2, "DEMO.ZIP", "02-02-1989") +
                        CountRecordBytes(1, "OTHER.ARC", "02-02-1989"));
}

TEST_F(CountStoreTest, OnlyTheFirstOfTwoEqualNamesIsRaised) {
  std::string first = CountRecordBytes(5, "DUP.ZIP", "01-01-1989", 7);
  std::string second = CountRecordBytes(9, "DUP.ZIP", "01-01-1989");
  Open(kHeader + first + second);
  CountDownload(state_, Key("DUP.ZIP"));
  EXPECT_EQ(File(), kHeader + CountRecordBytes(6, "DUP.ZIP", "02-02-1989", 7) + second);
}

TEST_F(CountStoreTest, LastRecordIsUpdatedInPlaceAndSpareKept) {
  std::string a = CountRecordBytes(1, "A", "01-01-1989");
  Open(kHeader + a + CountRecordBytes(4, "LAST", "01-01-1989", 0x1234));
  CountDownload(state_, Key("LAST"));
  EXPECT_EQ(File(), kHeader + a + CountRecordBytes(5, "LAST", "02-02-1989", 0x1234));
}

TEST_F(CountStoreTest, NamesDifferingInCaseOrPaddingDoNotMatch) {
  std::string lower = CountRecordBytes(3, "demo.zip", "01-01-1989");
  std::string zero_padded = CountRecordBytes(3, std::string("DEMO.ZIP\0\0\0\0", 12), "01-01-1989");
  Open(kHeader + lower + zero_padded);
  CountDownload(state_, Key("DEMO.ZIP"));
  EXPECT_EQ(File(), kHeader + lower + zero_padded + CountRecordBytes(1, "DEMO.ZIP", "02-02-1989"));
}

TEST_F(CountStoreTest, CountsAtTheEdgesOfTheSixteenBits) {
  const struct {
    int before, after;
  } cases[] = {{0, 1}, {32766, 32767}, {32767, 32767}, {-32768, -32767}, {-1, 0}, {255, 256}};
  for (const auto& c : cases) {
    Open(kHeader + CountRecordBytes(c.before, "F", "01-01-1989"));
    CountDownload(state_, Key("F"));
    EXPECT_EQ(File(), kHeader + CountRecordBytes(c.after, "F", "02-02-1989")) << c.before;
    TearDown();
    state_.count_file = {};
  }
}

TEST_F(CountStoreTest, PartRecordAtTheEndIsNeverComparedAndIsWrittenOver) {
  std::string part = CountRecordBytes(9, "PART", "01-01-1989").substr(0, 20);
  Open(kHeader + part);
  CountDownload(state_, Key("PART"));
  EXPECT_EQ(File(), kHeader + CountRecordBytes(1, "PART", "02-02-1989"));
}

TEST_F(CountStoreTest, TheDateIsTakenAtEachUpdate) {
  Open(kHeader);
  CountDownload(state_, Key("F"));
  clock_.Set("02-03-1989");  // the run passed midnight
  CountDownload(state_, Key("F"));
  EXPECT_EQ(File(), kHeader + CountRecordBytes(2, "F", "02-03-1989"));
}

}  // namespace
}  // namespace tallo
