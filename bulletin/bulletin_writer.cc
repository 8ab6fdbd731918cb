// The bulletin's 21 lines, built from fixed line templates and the top 30
// entries of the ranked list.
#include "bulletin/bulletin_writer.h"

#include <array>
#include <string>
#include <string_view>

#include "base/control_bytes.h"
#include "base/program.h"
#include "bulletin/field_template.h"

namespace tallo {
namespace {

enum Location {
  kLocWriteBulletin = 5204,
  kLocFlushBulletin = 5205,
};

constexpr int kRowsPerHalf = 15;
constexpr int kRowsPerGroup = 5;
static_assert(kTopEntries == 2 * kRowsPerHalf);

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

void WriteLine(FileSystem& fs, TextWriter& bulletin, std::string_view text) {
  WriteText(fs, bulletin, text, kLocWriteBulletin);
  WriteLineEnd(fs, bulletin, kLocWriteBulletin);
}

// Fills a row template's fields with the entries of ranks k and k + 15.
std::string RowLine(const TopEntries& top, int k) {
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

// The start date as the count file holds it, but for its control bytes,
// which would act on a caller's terminal.
std::string ControlBytesShown(std::string_view date) {
  std::string shown(date);
  for (char& c : shown) {
    if (IsControlByte(static_cast<unsigned char>(c))) c = '?';
  }
  return shown;
}

}  // namespace

void WriteBulletin(FileSystem& fs, TextWriter& bulletin, const TopEntries& top,
                   std::string_view start_date, std::string_view today) {
  WriteLine(fs, bulletin, kBulletinControlLine);

  FieldTemplate period;
  SetTemplate(period, kPeriodTemplate);
  std::string line = FormatText(period, ControlBytesShown(start_date));
  line += FormatText(period, today);
  WriteLine(fs, bulletin, line);

  WriteLine(fs, bulletin, RuleLine(kTopLeft, kTopJoint, kTopRight));
  for (int k = 1; k <= kRowsPerHalf; ++k) {
    if (k > 1 && (k - 1) % kRowsPerGroup == 0) {
      WriteLine(fs, bulletin, RuleLine(kMiddleLeft, kMiddleCrossing, kMiddleRight));
    }
    WriteLine(fs, bulletin, RowLine(top, k));
  }
  WriteLine(fs, bulletin,
            RuleLine(kBottomLeft, kBottomJoint, kBottomRight) + std::string(kTitleLine));
  FlushText(fs, bulletin, kLocFlushBulletin);
}

}  // namespace tallo
