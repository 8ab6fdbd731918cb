// The header record and the count update, on count files read into memory.
#include "store/count_store.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "store/count_file.h"
#include "store/count_file_format.h"
#include "testing/board.h"

namespace tallo {
namespace {

using testing::CountRecordBytes;
using testing::TempBoard;

// Dated differently from kToday, so a header rewritten by mistake would show in the bytes.
const std::string kHeader = CountRecordBytes(1, "tallo.$$$", "01-05-1989");
constexpr char kToday[] = "02-02-1989";

// Blank-pads as the stored names are, but does not upper-case, so the case of a name given by a
// test counts. The name must be at most 12 characters, the size of the array.
FileKey Key(std::string_view name) {
  FileKey key;
  key.fill(' ');
  std::copy(name.begin(), name.end(), key.begin());
  return key;
}

// A count file holding `bytes`, read into its store and its header settled
// as the run does before the scan.
class CountFile {
 public:
  explicit CountFile(const std::string& bytes) : before_(bytes) {
    board_.Write("tallo.dat", bytes);
    OpenOrFail(PosixFileSystem(), file_, kWorkingDirectory, board_.Path("tallo.dat"), "tallo.dat",
               OpenMode::kRead, 1);
    file_.record_length = kCountRecordLength;
    store_.Load(PosixFileSystem(), file_);
    store_.SettleHeader(kToday);
  }
  // Runs after the test's downloads and while board_ still exists, so each test using this fixture
  // also checks that counting stayed in memory.
  ~CountFile() {
    EXPECT_EQ(board_.Read("tallo.dat"), before_) << "the store wrote into the count file";
    CloseQuietly(PosixFileSystem(), file_);
  }
  CountStore& store() { return store_; }
  // What the count file is to hold.
  std::string Bytes() const { return {store_.Bytes().begin(), store_.Bytes().end()}; }

 private:
  std::string before_;
  TempBoard board_;
  RecordFile file_;
  CountStore store_;
};

// The count must be read as a whole 16-bit value: 256 is stored as the bytes 0 and 1, so a check
// of the low byte alone would wrongly replace that header. Negative counts are not zero either,
// and keep their record.
TEST(CountFile, HeaderIsWrittenOnlyWhenRecordOneCountsZero) {
  const std::string files = CountRecordBytes(3, "A.ZIP", "01-01-1989");
  const std::string fresh = CountRecordBytes(1, "tallo.$$$", kToday);
  const struct {
    std::string before, after;
  } cases[] = {
      {"", fresh},
      {std::string(2, '\0'), fresh},
      {std::string(2, '\0') + "junk" + std::string(20, 'j') + files, fresh + files},
      {kHeader + files, kHeader + files},
      {CountRecordBytes(2, "x", "d") + files, CountRecordBytes(2, "x", "d") + files},
      {CountRecordBytes(-1, "x", "d"), CountRecordBytes(-1, "x", "d")},
      {CountRecordBytes(256, "x", "d"), CountRecordBytes(256, "x", "d")},
      // Shorter than a record: no count in it, whatever its first bytes.
      {"\x01", fresh},
      {CountRecordBytes(5, "x", "d").substr(0, 25), fresh},
  };
  for (const auto& c : cases) {
    CountFile count_file(c.before);
    EXPECT_EQ(count_file.Bytes(), c.after);
    // A header left alone must not mark the store as changed; a file that gets one must.
    EXPECT_EQ(count_file.store().Changed(), c.after != c.before);
    // Bytes 14 to 23 of record 1 are its date: today's for a fresh header, otherwise whatever the
    // kept record holds, even if it is no date.
    EXPECT_EQ(count_file.store().StartDate(), c.after.substr(14, 10));
  }
}

TEST(CountStore, RaisesTheFirstRecordOfANameOrAppendsOne) {
  using Download = std::pair<std::string, std::string>;  // name, date
  const std::string a = CountRecordBytes(1, "A", "01-01-1989");
  // The spare of 7, unlike the usual 0, shows that raising a count leaves that field alone.
  const std::string first = CountRecordBytes(5, "DUP.ZIP", "01-01-1989", 7);
  const std::string second = CountRecordBytes(9, "DUP.ZIP", "01-01-1989");
  const std::string lower = CountRecordBytes(3, "demo.zip", "01-01-1989");
  // The length 12 is given because the text holds zero bytes, at which a plain literal would be
  // cut off. Zero padding differs from the key's blanks, so this record must not match.
  const std::string zero_padded =
      CountRecordBytes(3, std::string("DEMO.ZIP\0\0\0\0", 12), "01-01-1989");
  // In the part-record case the 20 bytes kept include the whole name PART and a count of 9. The
  // expected count of 1, not 10, proves that the fragment was not taken for a record.
  const struct {
    const char* what;
    std::string before;
    std::vector<Download> downloads;
    std::string after;
  } cases[] = {
      {"new files appended and found again in the same run",
       kHeader,
       {{"DEMO.ZIP", kToday}, {"DEMO.ZIP", kToday}, {"OTHER.ARC", kToday}},
       kHeader + CountRecordBytes(2, "DEMO.ZIP", kToday) +
           CountRecordBytes(1, "OTHER.ARC", kToday)},
      {"only the first of two equal names raised, its spare kept",
       kHeader + first + second,
       {{"DUP.ZIP", kToday}},
       kHeader + CountRecordBytes(6, "DUP.ZIP", kToday, 7) + second},
      {"the last record updated in place",
       kHeader + a + CountRecordBytes(4, "LAST", "01-01-1989", 0x1234),
       {{"LAST", kToday}},
       kHeader + a + CountRecordBytes(5, "LAST", kToday, 0x1234)},
      {"names differing in case or padding do not match",
       kHeader + lower + zero_padded,
       {{"DEMO.ZIP", kToday}},
       kHeader + lower + zero_padded + CountRecordBytes(1, "DEMO.ZIP", kToday)},
      {"a part-record at the end never compared and written over",
       kHeader + CountRecordBytes(9, "PART", "01-01-1989").substr(0, 20),
       {{"PART", kToday}},
       kHeader + CountRecordBytes(1, "PART", kToday)},
      {"the date taken at each update, as a run passes midnight",
       kHeader,
       {{"F", kToday}, {"F", "02-03-1989"}},
       kHeader + CountRecordBytes(2, "F", "02-03-1989")},
  };
  for (const auto& c : cases) {
    CountFile count_file(c.before);
    for (const Download& download : c.downloads) {
      // Each download brings its own date, so the midnight case ends with a count of 2 and the
      // later date.
      count_file.store().CountDownload(Key(download.first), download.second);
    }
    EXPECT_EQ(count_file.Bytes(), c.after) << c.what;
    // The division drops any part-record from the expected bytes, as Records() does.
    EXPECT_EQ(std::string(count_file.store().Records().begin(), count_file.store().Records().end()),
              c.after.substr(0, c.after.size() / 26 * 26))
        << c.what << ": the records are the whole records of the bytes";
    EXPECT_TRUE(count_file.store().Changed()) << c.what;
  }
}

// A count that reaches the cap, or stands at it, is told once, with the
// downloads not stored; no other count is.
TEST(CountStore, CountsAtTheEdgesOfTheSixteenBits) {
  // Going from 255 to 256 carries into the high byte, and from -1 to 0 crosses the sign. 32766
  // reaches the cap with nothing lost, while 32767 stays and loses one.
  const struct {
    int before, after;
    int not_stored;  // -1: not told as capped
  } cases[] = {{0, 1, -1},           {32766, 32767, 0}, {32767, 32767, 1},
               {-32768, -32767, -1}, {-1, 0, -1},       {255, 256, -1}};
  for (const auto& c : cases) {
    CountFile count_file(kHeader + CountRecordBytes(c.before, "F", "01-01-1989"));
    count_file.store().CountDownload(Key("F"), kToday);
    // The date is expected to be today's in every case, including the one whose count cannot rise.
    EXPECT_EQ(count_file.Bytes(), kHeader + CountRecordBytes(c.after, "F", kToday)) << c.before;
    std::vector<CountStore::CappedCount> capped = count_file.store().CappedCounts();
    if (c.not_stored < 0) {
      EXPECT_TRUE(capped.empty()) << c.before;
    } else {
      // An ASSERT, so that a wrong size ends the test before capped[0] is read.
      ASSERT_EQ(capped.size(), 1u) << c.before;
      // The name comes back as stored, with its blanks up to 12 characters.
      EXPECT_EQ(capped[0].name, "F           ");
      EXPECT_EQ(capped[0].not_stored, c.not_stored);
    }
  }
  // Downloads past the cap of two files, each told once with its own.
  CountFile count_file(kHeader + CountRecordBytes(32767, "A", "01-01-1989") +
                       CountRecordBytes(32765, "B", "01-01-1989") +
                       CountRecordBytes(5, "C", "01-01-1989"));
  // B goes from 32765 to 32767 in its first two downloads and loses the other two. A starts at the
  // cap and loses both of its own. C only rises from 5 to 6, so it is not told.
  for (const char* name : {"B", "A", "B", "C", "A", "B", "B"}) {
    count_file.store().CountDownload(Key(name), kToday);
  }
  std::vector<CountStore::CappedCount> capped = count_file.store().CappedCounts();
  ASSERT_EQ(capped.size(), 2u);
  // A comes first because its record does, although B was downloaded first.
  EXPECT_EQ(capped[0].name, "A           ");
  EXPECT_EQ(capped[0].not_stored, 2);
  EXPECT_EQ(capped[1].name, "B           ");
  EXPECT_EQ(capped[1].not_stored, 2);
}

}  // namespace
}  // namespace tallo
