// The verbose line's words: numbers, their singulars, a dry run's "would be",
// no bulletin for the list.
#include "driver/night_numbers.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallo {
namespace {

TEST(NightNumbersLine, SaysEachNumberWithItsWordAndADryRunsWouldBe) {
  const struct {
    NightNumbers night;
    bool dry_run;
    const char* bulletin;
    const char* line;
  } cases[] = {
      {{70, 19, 0, 9},
       false,
       "B.TXT",
       "70 records read, 19 downloads counted, 9 new files, 9 files in all, bulletin written to "
       "B.TXT\n"},
      {{1, 1, 4, 5},
       false,
       "B.TXT",
       "1 record read, 1 download counted, 1 new file, 5 files in all, bulletin written to "
       "B.TXT\n"},
      {{2, 2, 1, 1},
       false,
       "B.TXT",
       "2 records read, 2 downloads counted, 0 new files, 1 file in all, bulletin written to "
       "B.TXT\n"},
      {{0, 0, 0, 0},
       true,
       "B.TXT",
       "0 records read, 0 downloads would be counted, 0 new files, 0 files in all, bulletin would "
       "be written to B.TXT\n"},
      // Downloads beyond the cap told apart from those counted.
      {{3, 1, 1, 1, 2},
       false,
       "B.TXT",
       "3 records read, 1 download counted, 2 downloads past the cap of 32767 not stored, 0 new "
       "files, 1 file in all, bulletin written to B.TXT\n"},
      // The list after a dry run's counting writes no bulletin.
      {{3, 1, 2, 3},
       true,
       "",
       "3 records read, 1 download would be counted, 1 new file, 3 files in all\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NightNumbersLine(c.night, c.dry_run, c.bulletin), c.line);
  }
  // The bulletin's name is the sysop's bytes: none of them acts on a terminal.
  EXPECT_EQ(NightNumbersLine({1, 1, 0, 1}, false, "B\x1b]0;x\a\n.TXT"),
            "1 record read, 1 download counted, 1 new file, 1 file in all, bulletin written to "
            "B?]0;x??.TXT\n");
  // With --html, the web page too.
  EXPECT_EQ(NightNumbersLine({1, 1, 0, 1}, true, "BLT3.TXT", "www/top30.html"),
            "1 record read, 1 download would be counted, 1 new file, 1 file in all, bulletin "
            "would be written to BLT3.TXT, web page would be written to www/top30.html\n");
}

TEST(CountedFiles, EveryWholeRecordButTheHeader) {
  for (auto [bytes, files] : {std::pair{0, 0}, {25, 0}, {26, 0}, {51, 0}, {52, 1}, {90, 2}}) {
    std::vector<std::uint8_t> records(static_cast<std::size_t>(bytes));
    EXPECT_EQ(CountedFiles(records), files) << bytes << " bytes";
  }
}

}  // namespace
}  // namespace tallo
