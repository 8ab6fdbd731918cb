// The bulletin's 21 lines, built from fixed line templates and the top 30
// entries of the ranked list.
#include "bulletin/bulletin_writer.h"

#include <array>
#include <string>
#include <string_view>

#include "bulletin/field_template.h"
#include "bulletin/title_line.h"
#include "driver/csv_values.h"
#include "rank/ranked_list.h"
#include "store/count_file_format.h"

namespace tallo {
namespace {

enum Location {
  kLocOpenRankedList = 5201,
  kLocReadEntry = 5202,
  kLocReadHeader = 5203,
  kLocWriteBulletin = 5204,
  kLocFlushBulletin = 5205,
};

constexpr std::size_t kTopEntries = 30;
constexpr int kRowsPerHalf = 15;
constexpr int kRowsPerGroup = 5;
static_assert(kTopEntries == 2 * kRowsPerHalf);
static_assert(kTopEntries <= kRankedListMinimum, "the ranked list always holds the top 30");

// Box-drawing characters of code page 437.
constexpr char kTopLeft = '\xD6';
constexpr char kTopJoint = '\xD2';
constexpr char kTopRight = '\xB7';
constexpr char kMiddleLeft = '\xC7';
constexpr char kMiddleCrossing = '\xD7';
constexpr char kMiddleRight = '\xB6';
constexpr char kBottomLeft = '\xD3';
constexpr char kBottomJoint = '\xD0';
constexpr char kBottomRight = '\xBD';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xBA';

constexpr std::string_view kControlLine = "\x02\x04";

// "From: ", a 12-wide text field, 47 blanks, "To: ", a 10-wide text field.
constexpr std::string_view kPeriodTemplate =
    "From: \\          \\                                               To: \\        \\";

// One half of a row after its rank column: name (13 wide), count (4 wide),
// date (12 wide), with the blanks between them.
constexpr std::string_view kHalfRowFields = " \\           \\ ####  \\          \\";

constexpr std::size_t kRankColumnWidth = 4;
constexpr std::size_t kFileColumnWidth = kHalfRowFields.size();
static_assert(kPeriodTemplate.size() == 79);
static_assert(kFileColumnWidth == 33);

// A border or separator: the two halves' rank and file columns in lines.
std::string RuleLine(char left, char joint, char right) {
  std::string line(1, left);
  const std::size_t widths[] = {kRankColumnWidth, kFileColumnWidth, kRankColumnWidth,
                                kFileColumnWidth};
  const char ends[] = {joint, joint, joint, right};
  for (int i = 0; i < 4; ++i) {
    line.append(widths[i], kHorizontal);
    line.push_back(ends[i]);
  }
  return line;
}

// The rank column: a blank, the rank left-aligned in two columns, a blank.
std::string RankColumn(int rank) {
  std::string digits = std::to_string(rank);
  digits.resize(2, ' ');
  return " " + digits + " ";
}

// The template of the row for ranks k and k + 15; the ranks are its literal text.
std::string RowTemplate(int k) {
  std::string line(1, kVertical);
  for (int rank : {k, k + kRowsPerHalf}) {
    line += RankColumn(rank);
    line += kVertical;
    line += kHalfRowFields;
    line += kVertical;
  }
  return line;
}

void WriteLine(RunState& state, std::string_view text) {
  WriteText(state.fs, state.bulletin, text, kLocWriteBulletin);
  WriteLineEnd(state.fs, state.bulletin, kLocWriteBulletin);
}

std::array<RankedEntry, kTopEntries> ReadTopEntries(RunState& state) {
  TextReader& list = state.ranked_list_in;
  OpenTextFile(state.fs, list, state.ranked_list_path, state.ranked_list_out.name,
               kLocOpenRankedList);
  std::array<RankedEntry, kTopEntries> top;
  for (RankedEntry& entry : top) {
    entry.count = ReadNumberValue(state.fs, list, kLocReadEntry);
    entry.name = ReadStringValue(state.fs, list, kLocReadEntry);
    entry.date = ReadStringValue(state.fs, list, kLocReadEntry);
  }
  return top;
}

// Fills a row template's fields with the entries of ranks k and k + 15.
std::string RowLine(const std::array<RankedEntry, kTopEntries>& top, int k) {
  FieldTemplate row;
  SetTemplate(row, RowTemplate(k));
  std::string line;
  for (const RankedEntry* entry : {&top[k - 1], &top[k - 1 + kRowsPerHalf]}) {
    line += FormatText(row, entry->name);
    line += FormatNumber(row, entry->count);
    line += FormatText(row, entry->date);
  }
  return line;
}

}  // namespace

void WriteBulletin(RunState& state) {
  std::array<RankedEntry, kTopEntries> top = ReadTopEntries(state);

  WriteLine(state, kControlLine);

  ReadRecord(state.fs, state.count_file, kHeaderRecordNumber, kLocReadHeader);
  std::string start(FieldBytes(state.count_file.buffer, kDateField));
  FieldTemplate period;
  SetTemplate(period, kPeriodTemplate);
  std::string line = FormatText(period, start);
  line += FormatText(period, state.clock.TodayText());
  WriteLine(state, line);

  WriteLine(state, RuleLine(kTopLeft, kTopJoint, kTopRight));
  for (int k = 1; k <= kRowsPerHalf; ++k) {
    if (k > 1 && (k - 1) % kRowsPerGroup == 0) {
      WriteLine(state, RuleLine(kMiddleLeft, kMiddleCrossing, kMiddleRight));
    }
    WriteLine(state, RowLine(top, k));
  }
  WriteLine(state, RuleLine(kBottomLeft, kBottomJoint, kBottomRight) + std::string(kTitleLine));
  FlushText(state.fs, state.bulletin, kLocFlushBulletin);
}

}  // namespace tallo
